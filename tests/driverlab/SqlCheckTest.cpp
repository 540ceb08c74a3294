// The narrow SQL of the driver lab, statement by statement: every statement
// the program sends today, and what the narrow driver must refuse.
#include <gtest/gtest.h>

#include <string>

#include "harness/driverlab/sqlcheck.h"

namespace {

// One statement with its expected verdict at each of the two levels; the same text is checked at
// both, so each case pins down the narrow level and the aggregates level together. In every case
// listed here, a statement allowed at level 1 is also allowed at level 2.
struct Case {
    // The statement exactly as the program would send it, passed unchanged to lab_sql_allowed.
    const char* sql;
    bool narrow;      // allowed at level 1
    bool aggregates;  // allowed at level 2
};

// Found by gtest through argument-dependent lookup, so a failing case and its listing show the SQL
// text instead of the struct's raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.sql;
}

// Each INSTANTIATE_TEST_SUITE_P below runs the one test over its own array, with the array's name
// as the prefix of the test names.
class NarrowSql : public ::testing::TestWithParam<Case> {};

// Checks the two levels as separate expectations, so a case wrong at one level still reports the
// other.
TEST_P(NarrowSql, AllowsOnlyTheListedForms) {
    // The current case of whichever array instantiated this run.
    const Case& c = GetParam();
    // Starts null so that a verdict that gives no reason adds nothing to the failure message;
    // lab_sql_allowed may point it at a reason.
    const char* why = nullptr;
    // Only a return of exactly 1 counts as allowed, so any other value is read as a refusal. On
    // failure, the reason is appended on its own line in parentheses after the statement.
    EXPECT_EQ(lab_sql_allowed(c.sql, LAB_SQL_NARROW, &why) == 1, c.narrow)
        << c.sql << (why ? std::string("\n(") + why + ")" : "");
    // Cleared again so that the narrow level's reason is not shown as the aggregates level's when
    // the second call leaves it unset.
    why = nullptr;
    // The same statement at LAB_SQL_AGGREGATES, the level that adds single-row aggregates to the
    // narrow list.
    EXPECT_EQ(lab_sql_allowed(c.sql, LAB_SQL_AGGREGATES, &why) == 1, c.aggregates)
        << c.sql << (why ? std::string("\n(") + why + ")" : "");
}

// The exports' own statements, as the program sends them (the sort column in
// place), and the chart's.
const Case ProgramStatements[] = {
    {"SELECT s.* FROM sales_ledger s INNER JOIN currency c ON s.currency = c.number ORDER BY "
     "ACCOUNT_REF",
     true, true},
    {"SELECT s.* FROM purchase_ledger s INNER JOIN currency c ON s.currency = c.number ORDER BY "
     "ACCOUNT_REF",
     true, true},
    {"SELECT account_ref, name, account_type, balance from nominal_ledger ORDER BY ACCOUNT_REF",
     true, true},
    {"SELECT a.tran_number, a.type, a.date, a.account_ref,a.inv_ref, b.nominal_code, a.details, "
     "a.date + 30 as due_date, a.paid_flag,a.paid_status, b.amount, a.net_amount,a.tax_amount, "
     "a.gross_amount,a.amount_paid, a.payment, a.outstanding, a.date_entered FROM audit_split a "
     "INNER JOIN audit_journal b on a.tran_number = b.tran_number WHERE a.deleted_flag = 0 AND "
     "type IN ('SI', 'SC', 'SA') ORDER BY TRAN_NUMBER",
     true, true},
    {"SELECT a.tran_number, a.type, a.date, a.account_ref,a.inv_ref, b.nominal_code, a.details, "
     "a.date + 30 as due_date, a.paid_flag,a.paid_status, b.amount, a.net_amount,a.tax_amount, "
     "a.gross_amount,a.amount_paid, a.payment, a.outstanding, a.date_entered FROM audit_split a "
     "INNER JOIN audit_journal b on a.tran_number = b.tran_number WHERE a.deleted_flag = 0 AND "
     "type IN ('PI', 'PC', 'PA', 'PR') ORDER BY TRAN_NUMBER",
     true, true},
    {"SELECT a.tran_number, a.type, a.date, a.account_ref,a.inv_ref, b.nominal_code, a.details, "
     "a.date + 30 as due_date, a.paid_flag,a.paid_status, b.amount, a.net_amount,a.tax_amount, "
     "a.gross_amount,a.amount_paid, a.payment, a.outstanding, a.date_entered FROM audit_split a "
     "INNER JOIN audit_journal b on a.tran_number = b.tran_number WHERE a.deleted_flag = 0 AND "
     "type NOT IN ('PI', 'PC','PP','PA', 'PR', 'SI', 'SC', 'SR', 'SA') ORDER BY TRAN_NUMBER",
     true, true},
    {"SELECT a.tran_number, a.date, a.bank_code, b.reference, b.details, b.amount FROM audit_split "
     "a INNER JOIN audit_usage b on a.split_number = b.split_number WHERE a.type IN ('PP', 'PA') "
     "AND a.deleted_flag = 0 ORDER BY tran_number",
     true, true},
    {"SELECT a.tran_number, a.date, a.bank_code, b.reference, b.details, b.amount FROM audit_split "
     "a INNER JOIN audit_usage b on a.split_number = b.split_number WHERE a.type IN ('SR', 'SA') "
     "AND a.deleted_flag = 0 ORDER BY tran_number",
     true, true},
    {"SELECT * FROM chart_list ORDER BY chart", true, true},
    {"SELECT a.title, b.category, b.flag_asset_liability, b.name, b.low, b.high FROM cat_title a "
     "INNER JOIN category b ON a.category = b.category WHERE a.chart=1",
     true, true},
};
// Every statement the program sends must pass at both levels: a refusal here means the narrow
// driver would turn away a real export.
INSTANTIATE_TEST_SUITE_P(ProgramExports, NarrowSql, ::testing::ValuesIn(ProgramStatements));

// The statements the program derives from an export's today: the record
// count and the control totals over a derived table (refused at both levels),
// the sums with CASE.
const Case DerivedStatements[] = {
    {"SELECT COUNT(*) FROM (SELECT * FROM chart_list ) AS counted_records", false, false},
    {"SELECT COUNT(*) FROM (SELECT a.tran_number, a.date, a.bank_code, b.reference, b.details, "
     "b.amount FROM audit_split a INNER JOIN audit_usage b on a.split_number = b.split_number "
     "WHERE a.type IN ('PP', 'PA') AND a.deleted_flag = 0 ) AS exported WHERE amount <> 0",
     false, false},
    {"SELECT COUNT(*) FROM (SELECT s.* FROM sales_ledger s INNER JOIN currency c ON s.currency = "
     "c.number) AS counted_records",
     false, false},
    {"SELECT COUNT(*), SUM(exported.CREDIT_LIMIT), SUM(exported.BALANCE) FROM (SELECT s.* FROM "
     "sales_ledger s INNER JOIN currency c ON s.currency = c.number) AS exported",
     false, false},
    {"SELECT COUNT(*), SUM(exported.AMOUNT) FROM (SELECT a.tran_number, b.amount FROM audit_split "
     "a INNER JOIN audit_journal b on a.tran_number = b.tran_number WHERE a.deleted_flag = 0) AS "
     "exported WHERE exported.TYPE <> 'SA' OR exported.PAID_FLAG = 'N'",
     false, false},
    {"SELECT COUNT(*), SUM(CASE WHEN x.type = 'SA' THEN 1 ELSE 0 END) FROM audit_split x", false,
     false},
};
// The derived-table and CASE forms are refused at both levels, so a driver limited to either level
// cannot run the program's count or totals as written. Those must instead take the shape of the
// LevelTwo aggregates: COUNT and SUM over the export's own FROM and WHERE.
INSTANTIATE_TEST_SUITE_P(DerivedToday, NarrowSql, ::testing::ValuesIn(DerivedStatements));

// The aggregates of level 2: over the export's own FROM and WHERE.
const Case Aggregates[] = {
    {"SELECT COUNT(*) FROM sales_ledger s INNER JOIN currency c ON s.currency = c.number", false,
     true},
    {"SELECT COUNT(*), SUM(s.credit_limit), SUM(s.balance) FROM sales_ledger s INNER JOIN "
     "currency c ON s.currency = c.number",
     false, true},
    {"SELECT COUNT(*), SUM(b.amount), MIN(a.tran_number), MAX(a.tran_number) FROM audit_split a "
     "INNER JOIN audit_journal b on a.tran_number = b.tran_number WHERE a.deleted_flag = 0 AND "
     "type IN ('SI', 'SC', 'SA')",
     false, true},
    {"SELECT COUNT(a.tran_number) AS n FROM audit_split a WHERE a.deleted_flag = 0", false, true},
    {"select count(*) from nominal_ledger", false, true},
    // An aggregate's argument is a column, nothing more.
    {"SELECT SUM(a.net_amount + a.tax_amount) FROM audit_split a", false, false},
    {"SELECT SUM(*) FROM audit_split", false, false},
    {"SELECT AVG(a.net_amount) FROM audit_split a", false, false},
    {"SELECT COUNT(DISTINCT a.type) FROM audit_split a", false, false},
    // No mixing, no grouping, no order of a single row.
    {"SELECT a.type, COUNT(*) FROM audit_split a GROUP BY a.type", false, false},
    {"SELECT COUNT(*), a.type FROM audit_split a", false, false},
    {"SELECT COUNT(*) FROM audit_split a ORDER BY a.type", false, false},
};
// Level 1 refuses every aggregate here. Level 2 takes COUNT(*), or COUNT, SUM, MIN and MAX of a
// bare column, optionally aliased, alone in the select list. It refuses AVG, DISTINCT inside an
// aggregate, expressions or * as a SUM argument, plain columns beside an aggregate, GROUP BY, and
// ORDER BY.
INSTANTIATE_TEST_SUITE_P(LevelTwo, NarrowSql, ::testing::ValuesIn(Aggregates));

// What lies beyond the list, and the edges of what is on it.
const Case Forms[] = {
    {"SELECT * FROM chart_list", true, true},
    {"select * from chart_list order by chart;", true, true},
    {"SELECT a.*, b.amount FROM audit_split a INNER JOIN audit_usage b ON a.split_number = "
     "b.split_number",
     true, true},
    {"SELECT name AS title FROM nominal_ledger", true, true},
    {"SELECT a.date + 30 AS due FROM audit_split a", true, true},
    {"SELECT * FROM audit_split a WHERE a.type NOT IN ('SI')", true, true},
    {"SELECT * FROM a x INNER JOIN b y ON x.k = y.k INNER JOIN c z ON y.k = z.k", true, true},
    // Not a SELECT, or more than one statement.
    {"", false, false},
    {"UPDATE audit_split SET deleted_flag = 1", false, false},
    {"SELECT * FROM chart_list; SELECT * FROM chart_list", false, false},
    // Derived tables and subqueries anywhere.
    {"SELECT * FROM (SELECT * FROM chart_list) x", false, false},
    {"SELECT * FROM audit_split a WHERE a.split_number IN (SELECT b.split_number FROM "
     "audit_usage b)",
     false, false},
    // Operators and clauses beyond the list.
    {"SELECT * FROM audit_split a WHERE a.deleted_flag = 0 OR a.type IN ('SI')", false, false},
    {"SELECT * FROM audit_split a WHERE a.deleted_flag <> 0", false, false},
    {"SELECT * FROM audit_split a WHERE a.deleted_flag > 0", false, false},
    {"SELECT * FROM audit_split a WHERE a.type = 'SI'", false, false},
    {"SELECT * FROM audit_split a WHERE a.tran_number = a.split_number", false, false},
    {"SELECT * FROM audit_split a WHERE a.type IN ('SIX')", false, false},
    {"SELECT * FROM audit_split a WHERE a.type IN ()", false, false},
    {"SELECT * FROM audit_split a WHERE a.type IN (1, 2)", false, false},
    {"SELECT * FROM audit_split a WHERE a.deleted_flag = -1", false, false},
    {"SELECT * FROM audit_split a WHERE a.deleted_flag = 0.5", false, false},
    {"SELECT * FROM chart_list LIMIT 1", false, false},
    {"SELECT * FROM chart_list ORDER BY chart LIMIT 1", false, false},
    {"SELECT TOP 1 * FROM chart_list", false, false},
    {"SELECT * FROM chart_list ORDER BY chart, name", false, false},
    {"SELECT * FROM chart_list ORDER BY chart DESC", false, false},
    {"SELECT * FROM chart_list ORDER BY 1", false, false},
    {"SELECT DISTINCT name FROM chart_list", false, false},
    {"SELECT CASE WHEN chart = 1 THEN 1 ELSE 0 END FROM chart_list", false, false},
    {"SELECT UPPER(name) FROM chart_list", false, false},
    {"SELECT a.date + 30 FROM audit_split a", false, false},
    {"SELECT a.date + a.tran_number AS d FROM audit_split a", false, false},
    {"SELECT a.date - 30 AS d FROM audit_split a", false, false},
    {"SELECT * FROM a x LEFT JOIN b y ON x.k = y.k", false, false},
    {"SELECT * FROM a x INNER JOIN b y ON x.k = 1", false, false},
    {"SELECT * FROM a x, b y", false, false},
    {"SELECT * FROM chart_list UNION SELECT * FROM chart_list", false, false},
    {"SELECT \"name\" FROM chart_list", false, false},
    {"SELECT * FROM chart_list WHERE name IN ('it''s')", false, false},
    {"SELECT * FROM chart_list WHERE name IN ('ab", false, false},
    {"SELECT from FROM chart_list", false, false},
};
// The edges of the list, checked in both directions. A trailing semicolon passes, but a second
// statement does not. IN lists pass only with quoted codes such as 'SI', so 'SIX', an empty list,
// numbers and a doubled quote are refused. Comparisons pass only as a column equal to 0, so <>, >,
// -1 and 0.5 are refused. The only arithmetic accepted is a date column plus 30 given an alias.
// ORDER BY takes one column, ascending, by name. Joins pass only as INNER JOIN on an equality of
// two columns.
INSTANTIATE_TEST_SUITE_P(Forms, NarrowSql, ::testing::ValuesIn(Forms));

}  // namespace
