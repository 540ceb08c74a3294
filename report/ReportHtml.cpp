/*
 * Turns a MigrationReport into one printable HTML page with its style sheet inline. The sections
 * come in a fixed order: header, findings, control totals, trial balance, aged debtors, aged
 * creditors, bank and history. WriteReportHtml builds each section into one string and hands it to
 * the sink before it builds the next; ReportHtml collects the same output into a string. Names and
 * free text from the report pass through Escaped, and table cells come from Cell, HeadCell and
 * MoneyCell. Money is rounded to the penny by ShowMoney and marked, with a legend under its table,
 * when the exact figure has more places; control totals show every place.
 */
#include "report/ReportHtml.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace quillmere {

namespace {

// The first items of a finding the page lists; the JSON holds them all.
constexpr std::size_t ItemsShown = 10;

// Print rules for the page. Each section after the first starts a new page, and thead repeats on
// every page a table spans. Rows, tbody.group and .keep blocks resist a page break inside them,
// and headings resist one after them. The n class right-aligns numbers in tabular figures.
constexpr const char* Style = R"(
@page { size: A4; margin: 14mm 12mm; }
body { font-family: "Segoe UI", "DejaVu Sans", Arial, "Microsoft YaHei", "Noto Sans CJK SC",
       "WenQuanYi Micro Hei", sans-serif; font-size: 10pt; color: #1d2530; margin: 0 auto;
       max-width: 190mm; }
@media screen { body { padding: 8mm 6mm; } }
h1 { font-size: 17pt; margin: 0 0 2mm; }
h2 { font-size: 13pt; border-bottom: 2px solid #2f5d8a; padding-bottom: 1mm; margin: 0 0 3mm; }
h3 { font-size: 11pt; margin: 4mm 0 1mm; }
h1, h2, h3, .head { break-after: avoid; page-break-after: avoid; }
section { margin-bottom: 10mm; }
section + section { break-before: page; page-break-before: always; }
table { border-collapse: collapse; width: 100%; margin: 1mm 0 3mm; }
th, td { padding: 0.6mm 1.5mm; border-bottom: 1px solid #d6dce3; text-align: left;
         vertical-align: top; overflow-wrap: break-word; hyphens: manual; }
th { background: #eef2f6; font-weight: 600; overflow-wrap: normal; }
td.free { overflow-wrap: anywhere; }
td.n, th.n { text-align: right; white-space: nowrap; font-variant-numeric: tabular-nums; }
tr.sub td { font-weight: 600; background: #f6f8fa; }
tr.total td { font-weight: 700; border-top: 2px solid #1d2530; }
tr.why td { font-size: 8.5pt; color: #4a6375; font-style: italic; }
thead { display: table-header-group; }
tr, tbody.group, .keep { break-inside: avoid; page-break-inside: avoid; }
dl { display: grid; grid-template-columns: 38mm 1fr; gap: 0.8mm 3mm; margin: 0 0 3mm; }
dt { font-weight: 600; } dd { margin: 0; overflow-wrap: anywhere; }
.mono { font-family: "DejaVu Sans Mono", Consolas, monospace; font-size: 8.5pt; }
.badge { display: inline-block; border-radius: 2mm; padding: 0 2mm; color: #fff;
         font-weight: 600; font-size: 9pt; }
.error { background: #b3261e; } .warning { background: #a35a00; } .note { background: #4a6375; }
.finding { border-left: 3px solid #c3ccd6; padding-left: 3mm; margin: 0 0 4mm;
           break-inside: avoid-page; }
.finding p { margin: 0.5mm 0 1mm; }
.summary { font-size: 11pt; margin: 2mm 0 4mm; }
.more { color: #4a6375; font-style: italic; }
.mark { color: #a35a00; font-weight: 700; padding-left: 0.3mm; }
p.legend { font-size: 8.5pt; color: #4a6375; margin: 0 0 3mm; }
svg { display: block; margin: 2mm 0 3mm; }
)";

// Makes text safe for both element content and the double-quoted attribute values this file
// writes, such as a money cell's title.
std::string Escaped(const std::string& text) {
    // Reserve is only a lower bound; each replaced character grows the output past it.
    std::string out;
    out.reserve(text.size());
    // A single pass over the input, so the ampersands that the replacements add are never escaped
    // a second time.
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Commas between the thousands of a plain decimal text ("-1234.5" gives
// "-1,234.5").
std::string Grouped(const std::string& text) {
    // A leading minus is held apart so it never counts as a digit of a group.
    const bool negative = !text.empty() && text.front() == '-';
    const std::size_t digitsStart = negative ? 1 : 0;
    // With no point, the whole text is the integer part and the tail appended at the end is empty.
    std::size_t point = text.find('.');
    if (point == std::string::npos) {
        point = text.size();
    }
    std::string grouped;
    for (std::size_t i = digitsStart; i < point; ++i) {
        grouped += text[i];
        // The number of integer digits still to come after this one. A comma follows when that is
        // a nonzero multiple of three: "1234567" gets commas after its first and fourth digits,
        // giving "1,234,567".
        const std::size_t left = point - i - 1;
        if (left > 0 && left % 3 == 0) {
            grouped += ',';
        }
    }
    // The point and every decimal after it are copied unchanged, so decimals are never grouped.
    return (negative ? "-" : "") + grouped + text.substr(point);
}

// An exact sum as it stands, every decimal place, thousands separated: for
// the control totals, which compare to the last place.
std::string Amount(const DecimalSum& sum) {
    return Grouped(sum.Text());
}

// A decimal text as Amount writes it; a text that is no number as it stands.
std::string AmountText(const std::string& text) {
    // A fresh sum plus the text is the text's own value. When Add rejects the text, it is returned
    // unchanged rather than shown as zero.
    DecimalSum sum;
    return sum.Add(text) ? Amount(sum) : text;
}

// Only exactly one takes the singular, so zero reads "0 errors".
std::string Plural(long long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// How a cell's text may wrap: names (of accounts, codes, columns, tables)
// between words, inside one only when it cannot fit the page's width; the
// texts that a finding quotes from the books (a value as the data source
// gave it and as written, a date that cannot be read, a driver's reason)
// anywhere, so that a long one cannot crowd the names out.
enum class Wrap { Words, Anywhere };

// A number cell is always right-aligned, whatever wrap is passed; wrap only chooses between the
// two text classes.
std::string Cell(const std::string& text, bool number = false, Wrap wrap = Wrap::Words) {
    return std::string(number                   ? "<td class=\"n\">"
                       : wrap == Wrap::Anywhere ? "<td class=\"free\">"
                                                : "<td>") +
           Escaped(text) + "</td>";
}

std::string HeadCell(const std::string& text, bool number = false) {
    return std::string(number ? "<th class=\"n\">" : "<th>") + Escaped(text) + "</th>";
}

// An account code: a blank one says so.
std::string AccountCell(const std::string& code) {
    return Cell(code.empty() ? "(blank)" : code);
}

// The mark on a figure shown to the penny whose exact value has more places.
constexpr const char* Mark = "<span class=\"mark\">*</span>";

// A money cell to the penny, marked (with the exact figure as its title)
// when the exact one has more places; `marked` learns that it was. A zero
// shows as an empty cell with `blankZero`.
std::string MoneyCell(const DecimalSum& sum, bool& marked, bool blankZero = false) {
    // The blank form applies only when the caller asks for it. Totals pass no blankZero, so a zero
    // total still shows its figure.
    if (blankZero && sum.IsZero()) {
        return "<td class=\"n m\"></td>";
    }
    const ShownMoney shown = ShowMoney(sum);
    if (!shown.more) {
        return "<td class=\"n m\">" + shown.text + "</td>";
    }
    // `marked` is only ever set, never cleared. The caller starts it false and shares it across
    // one table, so a single legend covers every cell of that table.
    marked = true;
    // The title holds the exact text, escaped, while the cell shows the rounded text with the mark
    // after it.
    return "<td class=\"n m\" title=\"" + Escaped(sum.Text()) + "\">" + shown.text + Mark + "</td>";
}

// What the mark means, under a table that has one.
std::string Legend(bool marked) {
    // An empty string when nothing in the table was marked, so unmarked tables get no legend.
    return marked ? std::string("<p class=\"legend\">") + Mark +
                        " Shown to the penny: the exact figure has more decimal places. The JSON "
                        "file holds it exact; on the screen it shows when the pointer rests on "
                        "the figure.</p>\n"
                  : std::string();
}

// Writes the company heading, a one-line verdict, the export facts as a definition list and a
// table of the archive's tables.
void HeaderSection(std::string& out, const MigrationReport& report) {
    const ReportHeader& h = report.header;
    out += "<section id=\"header\">\n<h1>Migration report: " + Escaped(h.company) + "</h1>\n";
    const int errors = report.Count(Severity::Error);
    const int warnings = report.Count(Severity::Warning);
    const int notes = report.Count(Severity::Note);
    out += "<p class=\"summary\">";
    // Notes alone never change the verdict. One error, no warnings and two notes read "1 error and
    // 0 warnings to look at before the books move (2 notes).".
    if (errors + warnings == 0) {
        out += "Nothing found that stops the books from moving";
    } else {
        out += Plural(errors, "error", "errors") + " and " +
               Plural(warnings, "warning", "warnings") + " to look at before the books move";
    }
    out += " (" + Plural(notes, "note", "notes") + ").</p>\n<dl>\n";
    // The field name is a literal here and goes in unescaped; only the value is escaped. mono sets
    // the hash in a fixed-width face.
    const auto fact = [&out](const char* name, const std::string& value, bool mono = false) {
        out += std::string("<dt>") + name + "</dt><dd" + (mono ? " class=\"mono\"" : "") + ">" +
               Escaped(value) + "</dd>\n";
    };
    fact("Company", h.company);
    fact("Data source", h.dataSource);
    fact("Chart of accounts", h.chart);
    fact("Exported", h.exportedAt);
    fact("Program version", h.programVersion);
    fact("Archive", h.archiveName);
    // The raw byte count, without thousands separators.
    fact("Archive size", std::to_string(h.archiveBytes) + " bytes");
    fact("SHA-256", h.archiveSha256, true);
    // The heading stays with its table.
    out += "</dl>\n<div class=\"keep\">\n<h3>Tables</h3>\n<table>\n<thead><tr>" +
           HeadCell("Table") + HeadCell("Records", true) + HeadCell("Bytes", true) +
           "</tr></thead>\n<tbody>\n";
    // One row per table, in report order, with the counts as plain integers.
    for (const TableFacts& table : report.tables) {
        out += "<tr>" + Cell(table.file) + Cell(std::to_string(table.records), true) +
               Cell(std::to_string(table.bytes), true) + "</tr>\n";
    }
    out += "</tbody></table>\n</div>\n</section>\n";
}

// How the page shows a field of a finding's items: its column heading and
// the kind of value it holds.
enum class Field { Name, Text, Count, Money, Figure, Number };
// One entry of the lookup below: an item's key, its column heading and how its value is shown.
struct FieldShown {
    const char* key;
    const char* heading;
    Field kind;
};
// Looked up by key. A finding's columns follow the key order of its first item, not the order of
// this array.
constexpr FieldShown Fields[] = {
    {"table", "Table", Field::Name},
    {"figure", "Figure", Field::Name},
    {"written", "Written", Field::Text},
    {"source", "Data source", Field::Text},
    {"reason", "Reason", Field::Text},
    {"line", "Line", Field::Count},
    {"transaction", "Transaction", Field::Name},
    {"account", "Account", Field::Name},
    {"transactions", "Transactions", Field::Count},
    {"nominal", "Nominal code", Field::Name},
    {"lines", "Lines", Field::Count},
    {"reference", "Reference", Field::Name},
    {"bankCode", "Bank code", Field::Name},
    {"name", "Name", Field::Name},
    {"ledger", "Ledger", Field::Name},
    {"balance", "Balance", Field::Money},
    {"outstanding", "Outstanding", Field::Money},
    {"ledgerTotal", "Ledger total", Field::Money},
    {"total", "Total", Field::Money},
    {"creditLimit", "Credit limit", Field::Money},
    {"value", "Amount", Field::Money},
    {"date", "Date", Field::Name},
    {"text", "Date as written", Field::Text},
    {"type", "Type", Field::Name},
    {"firstTransaction", "First transaction", Field::Name},
    {"column", "Column", Field::Name},
    {"values", "Values", Field::Count},
    {"tried", "Code tried", Field::Name},
    {"first", "First", Field::Name},
    {"last", "Last", Field::Name},
};

// The first entry whose key matches wins. An unknown key gets itself as its heading and shows as
// free text. In that case key and heading point at the caller's string, so they are valid only as
// long as that string is.
FieldShown Shown(const Finding& f, const char* key) {
    for (const FieldShown& field : Fields) {
        if (std::string_view(field.key) == key) {
            // A control total's figures are compared to the last place:
            // shown exact. A rounded value is a number, as given and as
            // written.
            if (f.code == "control-totals" && field.kind == Field::Text) {
                return {field.key, field.heading, Field::Figure};
            }
            if (f.code == "rounded-decimals" && field.kind == Field::Text) {
                return {field.key, field.heading, Field::Number};
            }
            return field;
        }
    }
    return {key, key, Field::Text};
}

// Writes one item value as a cell, in the form its field kind asks for. Any mark sets the
// finding's shared `marked`.
std::string ItemCell(const Finding& f, const FindingItem& item, const char* key,
                     const ItemValue& value, bool& marked) {
    const FieldShown field = Shown(f, key);
    // A null shows "-", right-aligned in the same cases as its column heading, so it lines up with
    // the numbers above and below it.
    if (value.kind == ItemValue::Kind::Null) {
        return Cell("-", field.kind != Field::Name && field.kind != Field::Text);
    }
    switch (field.kind) {
        case Field::Count:
        case Field::Number:
            return Cell(value.text, true);
        case Field::Money: {
            DecimalSum sum;
            // A value that is no decimal number still appears, right-aligned as given, rather than
            // as a wrong amount.
            if (sum.Add(value.text)) {
                return MoneyCell(sum, marked);
            }
            return Cell(value.text, true);
        }
        case Field::Figure: {
            // Records are counted; money is summed.
            bool records = false;
            // Scans the whole item for a sibling "figure" field equal to "records"; the loop does
            // not stop at the first match. A record count is shown as written, and any other
            // figure goes through AmountText with every place.
            for (const auto& [name, other] : item) {
                records =
                    records || (std::string_view(name) == "figure" && other.text == "records");
            }
            return Cell(records ? value.text : AmountText(value.text), true);
        }
        case Field::Name:
            return Cell(value.text.empty() ? "(blank)" : value.text);
        case Field::Text:
            break;
    }
    // Only Text fields reach here, and they may wrap anywhere in the cell.
    return Cell(value.text.empty() ? "(blank)" : value.text, false, Wrap::Anywhere);
}

// Writes one finding: a badge named by its severity, the title with its count, the advice, and a
// table of up to ItemsShown items. The severity name is also used as the badge's class.
std::string FindingBlock(const Finding& f) {
    const std::string name = SeverityName(f.severity);
    std::string out = "<div class=\"finding\"><p class=\"head\"><span class=\"badge " + name +
                      "\">" + name + "</span> <strong>" + Escaped(f.title) + "</strong> (" +
                      std::to_string(f.count) + ")</p>\n<p>" + Escaped(f.advice) + "</p>\n";
    // With no items, or an empty first item, the block has no table at all.
    if (!f.items.empty() && !f.items.front().empty()) {
        out += "<table>\n<thead><tr>";
        // Headings come from the first item alone. Each row writes its own fields in its own
        // order, so the items are expected to share the first item's keys and order.
        for (const auto& [key, value] : f.items.front()) {
            const FieldShown field = Shown(f, key);
            out += HeadCell(field.heading, field.kind != Field::Name && field.kind != Field::Text);
        }
        out += "</tr></thead>\n<tbody>\n";
        // One flag per finding table, so the legend appears only under the table that needs it.
        bool marked = false;
        // For 14 items, rows 0 to 9 are written and the line below says "and 4 more".
        const std::size_t shown = std::min(f.items.size(), ItemsShown);
        for (std::size_t i = 0; i < shown; ++i) {
            out += "<tr>";
            for (const auto& [key, value] : f.items[i]) {
                out += ItemCell(f, f.items[i], key, value, marked);
            }
            out += "</tr>\n";
        }
        out += "</tbody></table>\n" + Legend(marked);
        if (f.items.size() > shown) {
            out += "<p class=\"more\">and " + std::to_string(f.items.size() - shown) +
                   " more in the JSON file.</p>\n";
        }
    }
    return out + "</div>\n";
}

// Groups the findings by severity, errors first, keeping report order within each group.
void FindingsSection(std::string& out, const MigrationReport& report) {
    out += "<section id=\"findings\">\n<h2>Findings</h2>\n";
    // With no findings, every count below is zero, so "None." is the section's only content.
    if (report.findings.empty()) {
        out += "<p>None.</p>\n";
    }
    for (const Severity severity : {Severity::Error, Severity::Warning, Severity::Note}) {
        const int count = report.Count(severity);
        if (count == 0) {
            continue;
        }
        // The heading goes with the first finding under it: never alone at
        // the foot of a page.
        out += "<div class=\"keep\">\n<h3>" +
               std::string(severity == Severity::Error     ? "Errors"
                           : severity == Severity::Warning ? "Warnings"
                                                           : "Notes") +
               " (" + std::to_string(count) + ")</h3>\n";
        // The keep div opened above closes after the first matching finding. This relies on a
        // nonzero Count meaning at least one finding of this severity.
        bool first = true;
        for (const Finding& f : report.findings) {
            if (f.severity != severity) {
                continue;
            }
            out += FindingBlock(f);
            if (first) {
                out += "</div>\n";
                first = false;
            }
        }
    }
    out += "</section>\n";
}

// Why a figure that agrees shows otherwise, or nothing: a floating sum
// agrees to within its precision, not to the last place.
std::string AgreesWithin(const MoneyTotals& money) {
    // Returns a line only when the totals are judged to agree, a compared sum exists and parses,
    // and it differs from the written sum; every other case returns an empty string.
    DecimalSum compared;
    if (money.agreement != Agreement::Agrees || !money.comparedSum ||
        !compared.Add(*money.comparedSum) || compared == money.written) {
        return "";
    }
    // The difference is compared minus written. When it is negative, a fresh sum minus it gives
    // its magnitude.
    compared.Subtract(money.written);
    if (compared.IsNegative()) {
        DecimalSum magnitude;
        magnitude.Subtract(compared);
        compared = magnitude;
    }
    const ShownMoney difference = ShowMoney(compared);
    // A difference of 0.004999 rounds to "0.00", so the line reads "less than a penny". One of
    // 0.0151 rounds to 0.02 with more places, so it reads "about 0.02".
    return "The data source's sum is a floating-point value, exact to about 15 significant "
           "digits: it differs from the written sum by " +
           (difference.text == "0.00" ? std::string("less than a penny")
                                      : (difference.more ? "about " : "") + difference.text) +
           ", which is within that precision, so the two agree.";
}

// One table for every file. Written and compared sums are shown with every decimal place through
// Amount and AmountText rather than rounded, so this section needs no mark and no legend.
void ControlTotalsSection(std::string& out, const MigrationReport& report) {
    out +=
        "<section id=\"control-totals\">\n<h2>Control totals</h2>\n"
        "<p>Each table as written, counted and added up, against the data source's own count "
        "and sums for the same records. Sums are exact, to every decimal place; where the table "
        "rounds a value to four places, the data source's sum is compared as that rounding "
        "gives it. A sum the data source makes in floating point agrees when it is within that "
        "precision; a line under it says so.</p>\n"
        "<table>\n<thead><tr>" +
        HeadCell("Figure") + HeadCell("Written", true) + HeadCell("Data source", true) +
        HeadCell("") + "</tr></thead>\n";
    // Each file is its own tbody group, which starts with its name as a sub-heading.
    for (const TableTotals& table : report.controlTotals.tables) {
        // A table's figures stay on one page.
        out += "<tbody class=\"group\">\n<tr class=\"sub head\"><td colspan=\"4\">" +
               Escaped(table.fileName) + "</td></tr>\n";
        // When the data source gave no record count, its column shows "-"; the last column holds
        // the record count's agreement mark.
        out += "<tr>" + Cell("records") + Cell(std::to_string(table.records), true) +
               Cell(table.sourceRecords ? std::to_string(*table.sourceRecords) : "-", true) +
               Cell(AgreementMark(table.recordsAgreement)) + "</tr>\n";
        // One row per money column, followed by the floating-point note from AgreesWithin when
        // there is one.
        for (const MoneyTotals& money : table.money) {
            out += "<tr>" + Cell(money.name) + Cell(Amount(money.written), true) +
                   Cell(money.comparedSum ? AmountText(*money.comparedSum) : "-", true) +
                   Cell(std::string(AgreementMark(money.agreement)) +
                        (money.roundedValues > 0
                             ? " (" + Plural(money.roundedValues, "value", "values") + " rounded)"
                             : "")) +
                   "</tr>\n";
            if (const std::string why = AgreesWithin(money); !why.empty()) {
                out +=
                    "<tr class=\"why\"><td></td><td colspan=\"3\">" + Escaped(why) + "</td></tr>\n";
            }
        }
        // These notes span all four columns and may wrap anywhere, because they quote text given
        // by the driver or the check.
        if (!table.unchecked.empty()) {
            out += "<tr><td colspan=\"4\" class=\"free\">not checked: " + Escaped(table.unchecked) +
                   "</td></tr>\n";
        }
        if (!table.comparedWithDelivered.empty()) {
            out +=
                "<tr><td colspan=\"4\">data source: the values as the driver delivered "
                "them (it could not total the table: " +
                Escaped(table.comparedWithDelivered) + ")</td></tr>\n";
        }
        out += "</tbody>\n";
    }
    out += "</table>\n</section>\n";
}

// Writes each category's accounts between a heading and a total, and ends with the grand totals.
// One `marked` flag covers the whole table.
void TrialBalanceSection(std::string& out, const MigrationReport& report) {
    const TrialBalance& tb = report.trialBalance;
    out += "<section id=\"trial-balance\">\n<h2>Trial balance</h2>\n<table>\n<thead><tr>" +
           HeadCell("Account") + HeadCell("Name") + HeadCell("Debit", true) +
           HeadCell("Credit", true) + "</tr></thead>\n";
    bool marked = false;
    for (const TrialBalanceCategory& category : tb.categories) {
        // A category with an empty name is shown as "(no category)", both in its heading and in
        // its total row.
        const std::string name = category.name.empty() ? "(no category)" : category.name;
        std::vector<std::string> rows;
        // The rows are built first so that their count is known before the grouping below is
        // chosen.
        for (const TrialBalanceLine& line : category.accounts) {
            rows.push_back("<tr>" + AccountCell(line.account) + Cell(line.name) +
                           MoneyCell(line.debit, marked, true) +
                           MoneyCell(line.credit, marked, true) + "</tr>\n");
        }
        const std::string head =
            "<tr class=\"sub head\"><td colspan=\"4\">" + Escaped(name) + "</td></tr>\n";
        const std::string total = "<tr class=\"sub\"><td></td><td>Total " + Escaped(name) +
                                  "</td>" + MoneyCell(category.debit, marked) +
                                  MoneyCell(category.credit, marked) + "</tr>\n";
        // The category's name stays with its first account, its total with
        // its last: a page never ends on a heading nor starts with a total.
        if (rows.size() <= 3) {
            // With three rows or fewer, the whole category is one unbreakable group. With no rows,
            // that group is just the heading and the total.
            out += "<tbody class=\"group\">\n" + head;
            for (const std::string& row : rows) {
                out += row;
            }
            out += total + "</tbody>\n";
            continue;
        }
        // With five accounts: the heading and account 0 form one group, accounts 1 to 3 may break
        // anywhere, and account 4 with the total forms the last group.
        out += "<tbody class=\"group\">\n" + head + rows.front() + "</tbody>\n<tbody>\n";
        for (std::size_t i = 1; i + 1 < rows.size(); ++i) {
            out += rows[i];
        }
        out += "</tbody>\n<tbody class=\"group\">\n" + rows.back() + total + "</tbody>\n";
    }
    out += "<tbody>\n<tr class=\"total\"><td></td><td>Totals</td>" + MoneyCell(tb.debit, marked) +
           MoneyCell(tb.credit, marked) + "</tr>\n</tbody></table>\n" + Legend(marked) +
           "</section>\n";
}

// Bars of the band totals, scaled to the largest; negative bands (credit
// balances) are drawn from the axis to the left in grey.
std::string BandBars(const AgedLedger& aged) {
    // The exact sums are converted to doubles only to scale the drawing; the figures printed
    // beside the bars come from ShowMoney.
    double largest = 0;
    double values[AgeBands];
    for (int b = 0; b < AgeBands; ++b) {
        values[b] = std::strtod(aged.totals[b].Text().c_str(), nullptr);
        largest = std::max(largest, std::abs(values[b]));
    }
    const int width = 640, rowHeight = 28, labelWidth = 72, valueWidth = 120;
    // With the fixed widths, bars get 640 - 72 - 120 = 448 pixels. A largest band of 1000 gets 448
    // and a band of 250 gets 112.
    const int barSpace = width - labelWidth - valueWidth;
    std::string svg = "<svg width=\"" + std::to_string(width) + "\" height=\"" +
                      std::to_string(rowHeight * AgeBands + 4) + "\" role=\"img\" " +
                      "aria-label=\"Outstanding by age\">\n";
    for (int b = 0; b < AgeBands; ++b) {
        const int y = b * rowHeight + 2;
        // Bar lengths are rounded half up. When every band is zero, largest stays 0 and every
        // length is 0, so there is no division by zero.
        const int length =
            largest > 0 ? static_cast<int>(barSpace * std::abs(values[b]) / largest + 0.5) : 0;
        svg += "<text x=\"0\" y=\"" + std::to_string(y + 18) +
               "\" font-size=\"14\" fill=\"#1d2530\">" + AgeBandNames[b] + "</text>\n";
        // Every bar starts at x = labelWidth and takes its length from the magnitude. A negative
        // value only changes the fill. A zero band is still drawn one pixel wide.
        svg += "<rect x=\"" + std::to_string(labelWidth) + "\" y=\"" + std::to_string(y + 3) +
               "\" width=\"" + std::to_string(std::max(length, 1)) + "\" height=\"" +
               std::to_string(rowHeight - 8) + "\" fill=\"" +
               (values[b] < 0 ? "#9aa7b4"
                : b >= 3      ? "#b3261e"
                : b >= 1      ? "#d08a2e"
                              : "#2f5d8a") +
               "\"/>\n";
        const ShownMoney shown = ShowMoney(aged.totals[b]);
        // The value sits 6 pixels past the bar's end. Plain text carries the asterisk here, since
        // the styled mark span is not used inside the drawing.
        svg += "<text x=\"" + std::to_string(labelWidth + std::max(length, 1) + 6) + "\" y=\"" +
               std::to_string(y + 18) + "\" font-size=\"14\" fill=\"#1d2530\">" +
               Escaped(shown.text + (shown.more ? "*" : "")) + "</text>\n";
    }
    return svg + "</svg>\n";
}

// Shared by the debtors and creditors sections; only the id, the title and the ledger differ.
void AgedSection(std::string& out, const char* id, const char* title, const AgedLedger& aged,
                 const ReportHeader& header) {
    out += std::string("<section id=\"") + id + "\">\n<h2>" + title + "</h2>\n<p>At " +
           IsoDate(header.exportDate) +
           ", by the age of each transaction's date: what is still outstanding, credit notes and "
           "payments on account taken off.</p>\n" +
           BandBars(aged) + "<table>\n<thead><tr>" + HeadCell("Account") + HeadCell("Name");
    // One column per age band, in AgeBandNames order. Each account's bands are written in that
    // same order, so its cells fall under the right headings.
    for (const char* band : AgeBandNames) {
        out += HeadCell(band, true);
    }
    out += HeadCell("Total", true) + "</tr></thead>\n<tbody>\n";
    bool marked = false;
    for (const AgedAccount& account : aged.accounts) {
        out += "<tr>" + AccountCell(account.account) + Cell(account.name);
        for (const DecimalSum& band : account.bands) {
            // Zero bands are blank, so each account row shows only the bands where it has
            // something outstanding; the totals row below shows every band.
            out += MoneyCell(band, marked, true);
        }
        out += MoneyCell(account.total, marked) + "</tr>\n";
    }
    out += "<tr class=\"total\"><td></td><td>Totals</td>";
    for (const DecimalSum& band : aged.totals) {
        out += MoneyCell(band, marked);
    }
    out += MoneyCell(aged.total, marked) + "</tr>\n</tbody></table>\n" + Legend(marked) +
           "</section>\n";
}

// One row per bank code: payment and receipt counts as plain integers, and the amounts as money
// cells under one shared legend.
void BankSection(std::string& out, const MigrationReport& report) {
    out += "<section id=\"bank\">\n<h2>Bank</h2>\n<table>\n<thead><tr>" + HeadCell("Bank code") +
           HeadCell("Name") + HeadCell("Payments", true) + HeadCell("Paid", true) +
           HeadCell("Receipts", true) + HeadCell("Received", true) + "</tr></thead>\n<tbody>\n";
    bool marked = false;
    for (const BankLine& bank : report.banks) {
        out += "<tr>" + AccountCell(bank.code) + Cell(bank.name) +
               Cell(std::to_string(bank.payments), true) + MoneyCell(bank.paid, marked) +
               Cell(std::to_string(bank.receipts), true) + MoneyCell(bank.received, marked) +
               "</tr>\n";
    }
    out += "</tbody></table>\n" + Legend(marked) + "</section>\n";
}

void HistorySection(std::string& out, const MigrationReport& report) {
    const History& h = report.history;
    // A missing first or last date shows "-", and the transaction count follows as a plain
    // integer.
    out += "<section id=\"history\">\n<h2>History</h2>\n<dl>\n<dt>First transaction</dt><dd>" +
           (h.first ? IsoDate(*h.first) : std::string("-")) +
           "</dd>\n<dt>Last transaction</dt><dd>" + (h.last ? IsoDate(*h.last) : std::string("-")) +
           "</dd>\n<dt>Transactions</dt><dd>" + std::to_string(h.transactions) +
           "</dd>\n</dl>\n<table>\n<thead><tr>" + HeadCell("Type") +
           HeadCell("Transactions", true) + "</tr></thead>\n<tbody>\n";
    // One row per transaction type, in the order the report holds them, with an empty type shown
    // as "(blank)".
    for (const auto& [type, count] : h.types) {
        out += "<tr>" + Cell(type.empty() ? "(blank)" : type) + Cell(std::to_string(count), true) +
               "</tr>\n";
    }
    out += "</tbody></table>\n</section>\n";
}

}  // namespace

ShownMoney ShowMoney(const DecimalSum& sum) {
    std::string text = sum.Text(2);  // at least two places, no trailing zeros beyond
    // The sign is read before rounding. The carry below must stop short of the minus, and a
    // negative that rounds to zero loses its sign.
    const bool negative = text.front() == '-';
    const std::size_t point = text.find('.');
    ShownMoney shown;
    // Only a text with more than two decimal places changes. "12.3" comes back as "12.30" and
    // "12.34" as "12.34", neither with `more` set.
    if (text.size() - point - 1 > 2) {
        shown.more = true;
        // The third decimal alone decides, since the value is at least half a penny exactly when
        // that digit is 5 or more: "12.345" goes up to "12.35" and "12.3449" down to "12.34".
        const bool up = text[point + 3] >= '5';
        text.resize(point + 3);
        if (up) {
            // Away from zero: one more penny on the magnitude, carried.
            std::size_t i = text.size();
            bool carry = true;
            // Adds one penny from the right, skipping the point and stopping short of a minus
            // sign. For "-9.996", cut to "-9.99", every digit turns to 0 with the carry still set.
            while (carry && i > (negative ? 1u : 0u)) {
                --i;
                if (text[i] == '.') {
                    continue;
                }
                carry = text[i] == '9';
                text[i] = carry ? '0' : static_cast<char>(text[i] + 1);
            }
            if (carry) {
                // A carry out of the top digit adds a new leading 1, so "-9.99" becomes "-10.00".
                text.insert(negative ? 1 : 0, "1");
            }
        }
        if (negative && text.find_first_not_of("-0.") == std::string::npos) {
            text.erase(0, 1);  // less than half a penny below zero shows as 0.00
        }
    }
    // The rounded text is grouped only now, so the carry above never meets a comma.
    shown.text = Grouped(text);
    return shown;
}

std::string ReportHtml(const MigrationReport& report) {
    // Collects what WriteReportHtml puts into a string sink and returns it as one text.
    StringSink text;
    WriteReportHtml(report, text);
    return text.Text();
}

void WriteReportHtml(const MigrationReport& report, TextSink& sink) {
    // The document head and style sheet stay in `out` and go to the sink with the header section
    // on the first Put.
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Migration "
        "report: " +
        Escaped(report.header.company) + "</title>\n<style>" + Style +
        "</style>\n</head>\n<body>\n";
    // Each section goes to the sink once made.
    const auto section = [&](auto write) {
        // Each section is written into `out`, put to the sink and then cleared, so at most one
        // section's HTML is held at a time.
        write(out);
        sink.Put(out);
        out.clear();
    };
    // The order of these calls is the order of the page. Through the style sheet's section +
    // section rule, each section after the header starts a new page.
    section([&](std::string& o) { HeaderSection(o, report); });
    section([&](std::string& o) { FindingsSection(o, report); });
    section([&](std::string& o) { ControlTotalsSection(o, report); });
    section([&](std::string& o) { TrialBalanceSection(o, report); });
    section([&](std::string& o) {
        AgedSection(o, "aged-debtors", "Aged debtors", report.agedDebtors, report.header);
    });
    section([&](std::string& o) {
        AgedSection(o, "aged-creditors", "Aged creditors", report.agedCreditors, report.header);
    });
    section([&](std::string& o) { BankSection(o, report); });
    section([&](std::string& o) { HistorySection(o, report); });
    // The closing tags go straight to the sink after the last section.
    sink.Put("</body>\n</html>\n");
}

}  // namespace quillmere
