/*
 * Cuts a SELECT statement into its select list, FROM part and ORDER BY with a small scanner, and
 * builds from those parts the count and totals statements. Each scan skips text inside single or
 * double quotes and inside parentheses, so a keyword or comma of a string or nested query is never
 * taken as a top-level one. SplitSelect runs first in each public function. ResultColumnExpression
 * then finds the select-list expression behind each money column, and TotalsStatements appends the
 * kept parts' conditions to the query's own FROM and WHERE.
 */
#include "sage/SourceStatements.h"

#include <cctype>

#include "platform/Exceptions.h"

namespace quillmere {

namespace {

// Letters, digits and underscore make a word; the cast keeps chars above 127 from reaching isalnum
// as negative values.
bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Whether `sql` holds `word` at `at` as a whole keyword, ignoring case.
bool KeywordAt(const std::string& sql, std::size_t at, std::string_view word) {
    // A match must not touch a word character on either side, so FROM inside "FROMAGE" or "XFROM"
    // fails; npos from a failed find and a word that would run past the end also fail.
    if (at == std::string::npos || at + word.size() > sql.size() ||
        (at > 0 && IsWordChar(sql[at - 1])) ||
        (at + word.size() < sql.size() && IsWordChar(sql[at + word.size()]))) {
        return false;
    }
    return SameIgnoringCase(std::string_view(sql).substr(at, word.size()), word);
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The items of a select list, split at its top-level commas, trimmed.
std::vector<std::string> SelectItems(const std::string& list) {
    std::vector<std::string> items;
    int depth = 0;
    char quote = 0;
    std::size_t start = 0;
    // Running one past the end with a sentinel comma pushes the last item the same way as the
    // others, so "a, f(b, c), 'x,y'" gives three items. A doubled quote inside a string closes and
    // reopens it, which leaves the state right.
    for (std::size_t i = 0; i <= list.size(); ++i) {
        const char c = i < list.size() ? list[i] : ',';
        if (quote) {
            quote = c == quote ? 0 : quote;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == ',' && depth == 0) {
            items.push_back(Trimmed(list.substr(start, i - start)));
            start = i + 1;
        }
    }
    return items;
}

// The last word of an item ("a.date + 30 as due_date" -> "due_date",
// "b.amount" -> "amount") and whether an AS names it.
std::string ItemName(const std::string& item, bool& named) {
    // Only trailing word characters count, so an item ending in ")" has an empty name; only
    // blanks, not tabs, are skipped before looking for AS. For "x AS due", start stops at "d",
    // before skips the blank, and the two characters before it are checked for "AS".
    std::size_t end = item.size();
    std::size_t start = end;
    while (start > 0 && IsWordChar(item[start - 1])) {
        --start;
    }
    const std::string name = item.substr(start, end - start);
    std::size_t before = start;
    while (before > 0 && item[before - 1] == ' ') {
        --before;
    }
    named = before >= 2 && KeywordAt(item, before - 2, "AS");
    return name;
}

}  // namespace

SelectParts SplitSelect(const std::string& sql) {
    std::string text = sql;
    // Trailing semicolons and blanks are dropped so that the last part ends at the statement's
    // real end.
    while (!text.empty() &&
           (text.back() == ';' || std::isspace(static_cast<unsigned char>(text.back())))) {
        text.pop_back();
    }
    const std::size_t select = text.find_first_not_of(" \t\r\n");
    if (!KeywordAt(text, select, "SELECT")) {
        throw Exception("The query is no SELECT statement: " + sql);
    }
    std::size_t from = std::string::npos;
    std::size_t orderBy = std::string::npos;
    int depth = 0;
    char quote = 0;
    // Scanning starts right after SELECT. The first top-level FROM ends the select list. An ORDER
    // followed, after blanks, by BY is taken only after FROM, and a later one replaces an earlier
    // one.
    for (std::size_t i = select + 6; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            quote = c == quote ? 0 : quote;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (depth == 0) {
            if (from == std::string::npos && KeywordAt(text, i, "FROM")) {
                from = i;
            } else if (from != std::string::npos && KeywordAt(text, i, "ORDER") &&
                       KeywordAt(text, text.find_first_not_of(" \t\r\n", i + 5), "BY")) {
                orderBy = i;
            }
        }
    }
    if (from == std::string::npos) {
        throw Exception("The query has no FROM: " + sql);
    }
    SelectParts parts;
    // select + 6 skips the six letters of SELECT; the FROM part keeps its keyword and runs to
    // ORDER BY or to the end.
    parts.selectList = Trimmed(text.substr(select + 6, from - select - 6));
    parts.from = Trimmed(
        text.substr(from, orderBy == std::string::npos ? std::string::npos : orderBy - from));
    if (orderBy != std::string::npos) {
        parts.orderBy = Trimmed(text.substr(orderBy));
    }
    return parts;
}

std::string CountStatement(const std::string& sql) {
    return "SELECT COUNT(*) " + SplitSelect(sql).from;
}

std::string ResultColumnExpression(const std::string& selectList, const std::string& column) {
    std::string star;
    for (const std::string& item : SelectItems(selectList)) {
        // A star item is only a fallback: the first "alias.*" or "*" is remembered and used when
        // no item names the column. So "s.*, x AS balance" yields "x" for BALANCE, while "s.*,
        // b.amount" yields "s.BALANCE".
        if (item.size() >= 2 && item.compare(item.size() - 2, 2, ".*") == 0) {
            if (star.empty()) {
                star = item.substr(0, item.size() - 1) + column;
            }
            continue;
        }
        if (item == "*") {
            if (star.empty()) {
                star = column;
            }
            continue;
        }
        bool named = false;
        const std::string name = ItemName(item, named);
        if (!SameIgnoringCase(name, column)) {
            continue;
        }
        // Without AS the whole item is the expression, e.g. "b.amount" for AMOUNT.
        if (!named) {
            return item;
        }
        // The expression before " AS name".
        std::string expression = item.substr(0, item.size() - name.size());
        expression = Trimmed(expression);
        return Trimmed(expression.substr(0, expression.size() - 2));
    }
    return star;
}

std::vector<TotalsStatement> TotalsStatements(const ExportDefinition& definition,
                                              const std::string& sortColumn) {
    // The sort column is filled in first, so the totals run over the same text the export runs.
    const SelectParts parts = SplitSelect(WithSortColumn(definition.sql, sortColumn));
    std::string sums;
    // Money columns are summed in definition order; one that the select list cannot yield stops
    // the whole build.
    for (const std::string& money : definition.money) {
        const std::string expression = ResultColumnExpression(parts.selectList, money);
        if (expression.empty()) {
            throw Exception("The query has no column " + money);
        }
        sums += ", SUM(" + expression + ")";
    }
    // A WHERE inside a nested query or a string must not count, so only a top-level one decides
    // whether the kept conditions start with WHERE or AND.
    const bool hasWhere = [&] {
        int depth = 0;
        char quote = 0;
        for (std::size_t i = 0; i < parts.from.size(); ++i) {
            const char c = parts.from[i];
            if (quote) {
                quote = c == quote ? 0 : quote;
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')') {
                --depth;
            } else if (depth == 0 && KeywordAt(parts.from, i, "WHERE")) {
                return true;
            }
        }
        return false;
    }();
    // With no kept parts, one statement counts and sums every record, with sign 1.
    if (definition.kept.empty()) {
        return {{"SELECT COUNT(*)" + sums + " " + parts.from, 1}};
    }
    std::vector<TotalsStatement> statements;
    for (const KeptPart& part : definition.kept) {
        // Each kept part supplies its own count expression; e.g. "FROM T WHERE x=1" with
        // conditions "a>0" and "b<1" ends as "FROM T WHERE x=1 AND a>0 AND b<1".
        std::string sql = "SELECT " + part.count + sums + " " + parts.from;
        bool where = hasWhere;
        for (const std::string& condition : part.conditions) {
            sql += (where ? " AND " : " WHERE ") + condition;
            where = true;
        }
        statements.push_back({std::move(sql), part.sign});
    }
    return statements;
}

}  // namespace quillmere
