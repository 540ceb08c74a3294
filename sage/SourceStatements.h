#pragma once
// The statements the program derives from an export's own query, beside the
// exports' SQL: the count of its records, the count and sums of the records
// it keeps (the control totals). Each is built from the query's own FROM and
// WHERE, never from a query nested in another, and uses only plain
// aggregates (COUNT, SUM) and conditions joined by AND, so a data source with
// a narrow SQL dialect can run them. Each may still be refused: the caller
// then goes on without it (the record count is unknown until the walk ends;
// the totals compare with the values as the driver delivered them).
#include <string>
#include <vector>

#include "sage/ExportWalk.h"

namespace quillmere {

// A SELECT statement cut at its top-level keywords: "SELECT <select list>
// <from> <order by>" (<from>: from FROM up to ORDER BY, WHERE included).
struct SelectParts {
    std::string selectList;
    std::string from;  // "FROM ... WHERE ...", without its trailing blanks
    std::string orderBy;
};
// Raises an Exception when the text has no top-level SELECT ... FROM.
SelectParts SplitSelect(const std::string& sql);

// The statement that counts the records of `sql`: SELECT COUNT(*) over its
// own FROM and WHERE, without its order.
std::string CountStatement(const std::string& sql);

// The expression of the select list that yields the result column `column`
// (matched without regard to case): an item named by AS, an item whose
// column is so named ("b.amount" for AMOUNT), or a column of an "alias.*"
// item ("s.BALANCE"). Empty when the list has none.
std::string ResultColumnExpression(const std::string& selectList, const std::string& column);

// One statement of a table's totals: its first value counts records, the
// others add up the money columns in order; `sign` says whether its figures
// add to the table's totals or are taken from them.
struct TotalsStatement {
    std::string sql;
    int sign = 1;
};

// The statements whose figures, added with their signs, give the count of
// the records the export keeps and the sums of its money columns (in the
// order of ExportDefinition::money), over the export's query with "%s"
// replaced by `sortColumn`.
std::vector<TotalsStatement> TotalsStatements(const ExportDefinition& definition,
                                              const std::string& sortColumn);

}  // namespace quillmere
