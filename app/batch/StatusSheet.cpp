/*
 * Renders a StatusSheet as an HTML page, a CSV table and a JSON document, and reads that JSON back
 * into ClientStatus records. The OutcomeWords table is the one mapping between an Outcome and its
 * word. The HTML headings and badge classes, the CSV and JSON values, and the reverse lookup used
 * when reading all come from it, so a word changed there changes what a later run can read.
 * TotalsOf sums the clients once per render for the HTML and JSON totals. WriteStatusSheet builds
 * all three texts before it writes any file.
 */
#include "app/batch/StatusSheet.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>

#include "app/batch/JsonValue.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "report/ReportJson.h"
#include "report/TextSink.h"

namespace quillmere {

namespace {

// Indexed by the enum's value, so the entries must stay in the enum's order (NotRun is 0, Skipped
// is 6); OutcomeWord and the Totals array rely on it, and a new outcome needs an entry at its
// position and the count raised.
constexpr std::array<std::pair<Outcome, const char*>, 7> OutcomeWords = {{
    {Outcome::NotRun, "not run"},
    {Outcome::Sent, "sent"},
    {Outcome::Kept, "kept"},
    {Outcome::Refused, "refused"},
    {Outcome::Failed, "failed"},
    {Outcome::Stopped, "stopped"},
    {Outcome::Skipped, "skipped"},
}};

// Seconds to one decimal place, whatever the locale.
std::string SecondsText(double seconds) {
    // Rounds to tenths before formatting: 12.345 becomes 123.45, rounds to 123 and gives "12.3".
    // std::to_chars ignores the locale, so the decimal point is always a dot.
    std::array<char, 32> buffer{};
    const auto [end, ec] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::round(seconds * 10) / 10,
                      std::chars_format::fixed, 1);
    // A value whose fixed form does not fit 32 characters comes out as "0.0".
    return ec == std::errc() ? std::string(buffer.data(), end) : "0.0";
}

// Used both for element text and for double-quoted attribute values, which is why quotes are
// escaped too: "A&B <Ltd>" becomes "A&amp;B &lt;Ltd&gt;".
std::string Escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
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
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A path relative to the sheet as a link target: each part's characters
// that a URL gives a meaning to are percent-encoded.
std::string RelativeHref(const std::string& path) {
    std::string out;
    for (const char c : path) {
        // Works byte by byte, so each byte of a UTF-8 character is encoded on its own: a space
        // gives %20, "é" gives %C3%A9. The "/" is kept so the parts stay separate.
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '_' || c == '.' || c == '/' || c == '~') {
            out += c;
        } else {
            static const char* Hex = "0123456789ABCDEF";
            out += '%';
            out += Hex[u >> 4];
            out += Hex[u & 15];
        }
    }
    return out;
}

// Only a web address is made a link: an address the service gave that
// starts otherwise ("javascript:") is shown as text.
bool WebAddress(const std::string& address) {
    return address.rfind("https://", 0) == 0 || address.rfind("http://", 0) == 0;
}

// An absent count gives an empty cell, so "not counted" stays distinct from 0.
std::string Count(const std::optional<int>& n) {
    return n ? std::to_string(*n) : "";
}

// One counter per outcome, at the enum's index; records is long long like ClientStatus::records.
struct Totals {
    std::array<int, OutcomeWords.size()> outcomes{};
    long long records = 0;
    int errors = 0;
    int warnings = 0;
    int notes = 0;
    int triageFailed = 0;
    double seconds = 0;
};

// Absent counts add 0; triageFailed counts only clients whose triage is exactly "failed".
Totals TotalsOf(const StatusSheet& sheet) {
    Totals t;
    for (const ClientStatus& c : sheet.clients) {
        ++t.outcomes[static_cast<std::size_t>(c.outcome)];
        t.records += c.records.value_or(0);
        t.errors += c.errors.value_or(0);
        t.warnings += c.warnings.value_or(0);
        t.notes += c.notes.value_or(0);
        t.triageFailed += c.triage == "failed" ? 1 : 0;
        t.seconds += c.seconds;
    }
    return t;
}

// Printed on A4 landscape: the header row repeats on each page and rows are not split. The
// .not-run class must match OutcomeClass's output.
constexpr const char* Style = R"(
@page { size: A4 landscape; margin: 12mm 10mm; }
body { font-family: "Segoe UI", "DejaVu Sans", Arial, sans-serif; font-size: 9pt;
       color: #1d2530; margin: 0 auto; max-width: 277mm; }
@media screen { body { padding: 8mm 6mm; } }
h1 { font-size: 16pt; margin: 0 0 2mm; }
h2 { font-size: 12pt; border-bottom: 2px solid #2f5d8a; padding-bottom: 1mm; margin: 4mm 0 2mm; }
h1, h2 { break-after: avoid; page-break-after: avoid; }
table { border-collapse: collapse; width: 100%; margin: 1mm 0 3mm; }
th, td { padding: 0.6mm 1.5mm; border-bottom: 1px solid #d6dce3; text-align: left;
         vertical-align: top; overflow-wrap: anywhere; }
th { background: #eef2f6; font-weight: 600; overflow-wrap: normal; }
td.n, th.n { text-align: right; white-space: nowrap; font-variant-numeric: tabular-nums; }
thead { display: table-header-group; }
tr { break-inside: avoid; page-break-inside: avoid; }
dl { display: grid; grid-template-columns: 38mm 1fr; gap: 0.8mm 3mm; margin: 0 0 3mm; }
dt { font-weight: 600; } dd { margin: 0; overflow-wrap: anywhere; }
.badge { display: inline-block; border-radius: 2mm; padding: 0 2mm; color: #fff;
         font-weight: 600; }
.sent { background: #2e7d32; } .kept { background: #4a6375; } .refused, .failed { background: #b3261e; }
.stopped { background: #a35a00; } .skipped, .not-run { background: #8a96a3; }
.note { color: #4a6375; font-style: italic; }
.small { font-size: 8pt; color: #4a6375; }
)";

// Spaces become hyphens so that the word can serve as a CSS class: "not run" gives "not-run".
std::string OutcomeClass(Outcome outcome) {
    std::string word = OutcomeWord(outcome);
    for (char& c : word) {
        c = c == ' ' ? '-' : c;
    }
    return word;
}

// Writes one client member at six spaces of indent. `value` must already be JSON text (a quoted
// string, a number or null); `last` drops the trailing comma.
void Member(std::string& json, const char* key, const std::string& value, bool last = false) {
    json += "      ";
    json += JsonString(key) + ": " + value + (last ? "\n" : ",\n");
}

// An absent figure is written as null so that IntOf or number() on reading gives nothing, and the
// optional stays empty across a round trip.
std::string Optional(const std::optional<long long>& n) {
    return n ? std::to_string(*n) : "null";
}

std::string Optional(const std::optional<int>& n) {
    return n ? std::to_string(*n) : "null";
}

// A CSV field: quoted when it holds a separator, a quote or a line break.
// A text that a spreadsheet would take for a formula gets a leading quote.
std::string CsvField(const std::string& text, bool number = false) {
    // The formula guard is skipped for numeric fields; "=SUM(A1)" becomes "'=SUM(A1)".
    std::string value = text;
    if (!number && !value.empty() &&
        (value[0] == '=' || value[0] == '+' || value[0] == '-' || value[0] == '@')) {
        value = "'" + value;
    }
    // Quoting doubles each inner quote: a"b becomes "a""b", and "Smith, Jones" is wrapped in
    // quotes.
    if (value.find_first_of(",\"\r\n") == std::string::npos) {
        return value;
    }
    std::string out = "\"";
    for (const char c : value) {
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return out + "\"";
}

// The cast truncates toward zero (3.9 gives 3). A member that is missing or not a number gives
// nothing.
std::optional<int> IntOf(const JsonValue& value) {
    const auto n = value.number();
    return n ? std::optional(static_cast<int>(*n)) : std::nullopt;
}

std::string TextOf(const JsonValue& value) {
    return value.text().value_or("");
}

}  // namespace

const char* OutcomeWord(Outcome outcome) {
    return OutcomeWords[static_cast<std::size_t>(outcome)].second;
}

// Exact, case-sensitive match against the table's words; "Sent" gives nothing.
std::optional<Outcome> OutcomeOfWord(const std::string& word) {
    for (const auto& [outcome, text] : OutcomeWords) {
        if (word == text) {
            return outcome;
        }
    }
    return std::nullopt;
}

std::string StatusSheetHtml(const StatusSheet& sheet) {
    const Totals t = TotalsOf(sheet);
    // The sheet is a single self-contained page with the style inline, so it can be opened or
    // printed with no other file beside it.
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>Batch status</title>\n<style>" +
        std::string(Style) + "</style>\n</head>\n<body>\n<h1>Batch status</h1>\n<dl>\n";
    html += "<dt>Client list</dt><dd>" + Escaped(sheet.list) + "</dd>\n";
    html += "<dt>Updated</dt><dd>" + Escaped(sheet.updatedAt) + "</dd>\n";
    html += "<dt>Batch</dt><dd>" + Escaped(sheet.state) + "</dd>\n</dl>\n";

    html += "<h2>Totals</h2>\n<table class=\"totals\">\n<thead><tr><th class=\"n\">Clients</th>";
    for (const auto& [outcome, word] : OutcomeWords) {
        std::string heading = word;
        // Headings come from the outcome words with the first letter raised ("not run" gives "Not
        // run"). They follow the table's order, as do the t.outcomes cells below.
        heading[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(heading[0])));
        html += "<th class=\"n\">" + heading + "</th>";
    }
    html +=
        "<th class=\"n\">Triage failed</th><th class=\"n\">Records</th><th class=\"n\">Errors</th>"
        "<th class=\"n\">Warnings</th><th class=\"n\">Notes</th><th class=\"n\">Time (s)</th>"
        "</tr></thead>\n<tbody><tr><td class=\"n\">" +
        std::to_string(sheet.clients.size()) + "</td>";
    for (const int n : t.outcomes) {
        html += "<td class=\"n\">" + std::to_string(n) + "</td>";
    }
    // The casts give the braced list a single type, long long.
    for (const long long n :
         {static_cast<long long>(t.triageFailed), t.records, static_cast<long long>(t.errors),
          static_cast<long long>(t.warnings), static_cast<long long>(t.notes)}) {
        html += "<td class=\"n\">" + std::to_string(n) + "</td>";
    }
    html += "<td class=\"n\">" + SecondsText(t.seconds) + "</td></tr></tbody>\n</table>\n";

    html +=
        "<h2>Clients</h2>\n<table class=\"clients\">\n<thead><tr><th class=\"n\">Line</th>"
        "<th>Company</th><th>Triage</th><th class=\"n\">Records</th><th class=\"n\">Errors</th>"
        "<th class=\"n\">Warnings</th><th class=\"n\">Notes</th><th>Report</th><th>Archive</th>"
        "<th>Outcome</th><th class=\"n\">Time (s)</th></tr></thead>\n<tbody>\n";
    for (const ClientStatus& c : sheet.clients) {
        // The company cell also carries the note and the folder on lines of their own.
        html += "<tr><td class=\"n\">" + std::to_string(c.line) + "</td><td>" + Escaped(c.company);
        if (!c.note.empty()) {
            html += "<br><span class=\"note\">" + Escaped(c.note) + "</span>";
        }
        html += "<br><span class=\"small\">" + Escaped(c.folder) + "</span></td><td>" +
                Escaped(c.triage);
        if (!c.triageDetail.empty()) {
            html += "<br><span class=\"small\">" + Escaped(c.triageDetail) + "</span>";
        }
        html += "</td><td class=\"n\">" + (c.records ? std::to_string(*c.records) : "") +
                "</td><td class=\"n\">" + Count(c.errors) + "</td><td class=\"n\">" +
                Count(c.warnings) + "</td><td class=\"n\">" + Count(c.notes) + "</td><td>";
        if (!c.report.empty()) {
            // Encoded as a URL first and then escaped for the attribute.
            html += "<a href=\"" + Escaped(RelativeHref(c.report)) + "\">report</a>";
        }
        html += "</td><td>" + Escaped(c.archive) + "</td><td><span class=\"badge " +
                OutcomeClass(c.outcome) + "\">" + OutcomeWord(c.outcome) + "</span>";
        // A non-web address still appears, escaped, but is not clickable.
        if (!c.importAddress.empty()) {
            html += "<br>";
            html += WebAddress(c.importAddress) ? "<a href=\"" + Escaped(c.importAddress) + "\">" +
                                                      Escaped(c.importAddress) + "</a>"
                                                : Escaped(c.importAddress);
        }
        if (!c.message.empty()) {
            html += "<br><span class=\"small\">" + Escaped(c.message) + "</span>";
        }
        html += "</td><td class=\"n\">" + SecondsText(c.seconds) + "</td></tr>\n";
    }
    html += "</tbody>\n</table>\n</body>\n</html>\n";
    return html;
}

std::string StatusSheetCsv(const StatusSheet& sheet) {
    // Lines end in CRLF, and the 17 headings must follow the order of `fields` below.
    std::string csv =
        "line,company,note,folder,triage,triage detail,records,errors,warnings,notes,report,"
        "archive,outcome,import address,message,seconds,finished at\r\n";
    for (const ClientStatus& c : sheet.clients) {
        // The bool marks numeric fields, which CsvField leaves unguarded.
        const std::vector<std::pair<std::string, bool>> fields = {
            {std::to_string(c.line), true},
            {c.company, false},
            {c.note, false},
            {c.folder, false},
            {c.triage, false},
            {c.triageDetail, false},
            {c.records ? std::to_string(*c.records) : "", true},
            {Count(c.errors), true},
            {Count(c.warnings), true},
            {Count(c.notes), true},
            {c.report, false},
            {c.archive, false},
            {OutcomeWord(c.outcome), false},
            {c.importAddress, false},
            {c.message, false},
            {SecondsText(c.seconds), true},
            {c.finishedAt, false},
        };
        // A comma goes before every field but the first.
        for (std::size_t i = 0; i < fields.size(); ++i) {
            csv += (i ? "," : "") + CsvField(fields[i].first, fields[i].second);
        }
        csv += "\r\n";
    }
    return csv;
}

std::string StatusSheetJson(const StatusSheet& sheet) {
    const Totals t = TotalsOf(sheet);
    // The format tag is what ReadStatusSheetJson checks before it reads anything else.
    std::string json = "{\n  \"format\": \"quillmere-batch-status/1\",\n";
    json += "  \"list\": " + JsonString(sheet.list) + ",\n";
    json += "  \"updatedAt\": " + JsonString(sheet.updatedAt) + ",\n";
    json += "  \"state\": " + JsonString(sheet.state) + ",\n";
    json += "  \"totals\": {\"clients\": " + std::to_string(sheet.clients.size());
    // The outcome keys are the words themselves, "not run" included.
    for (const auto& [outcome, word] : OutcomeWords) {
        json += ", " + JsonString(word) + ": " +
                std::to_string(t.outcomes[static_cast<std::size_t>(outcome)]);
    }
    json += ", \"triageFailed\": " + std::to_string(t.triageFailed) +
            ", \"records\": " + std::to_string(t.records) +
            ", \"errors\": " + std::to_string(t.errors) +
            ", \"warnings\": " + std::to_string(t.warnings) +
            ", \"notes\": " + std::to_string(t.notes) + ", \"seconds\": " + SecondsText(t.seconds) +
            "},\n  \"clients\": [";
    for (std::size_t i = 0; i < sheet.clients.size(); ++i) {
        const ClientStatus& c = sheet.clients[i];
        // Only elements after the first get a leading comma.
        json += i ? ",\n    {\n" : "\n    {\n";
        Member(json, "line", std::to_string(c.line));
        Member(json, "company", JsonString(c.company));
        Member(json, "home", JsonString(c.home));
        Member(json, "user", JsonString(c.user));
        Member(json, "folder", JsonString(c.folder));
        Member(json, "note", JsonString(c.note));
        Member(json, "triage", JsonString(c.triage));
        Member(json, "triageDetail", JsonString(c.triageDetail));
        Member(json, "records", Optional(c.records));
        Member(json, "errors", Optional(c.errors));
        Member(json, "warnings", Optional(c.warnings));
        Member(json, "notes", Optional(c.notes));
        Member(json, "report", JsonString(c.report));
        Member(json, "reportJson", JsonString(c.reportJson));
        Member(json, "summary", JsonString(c.summary));
        Member(json, "archive", JsonString(c.archive));
        Member(json, "outcome", JsonString(OutcomeWord(c.outcome)));
        Member(json, "importAddress", JsonString(c.importAddress));
        Member(json, "message", JsonString(c.message));
        Member(json, "seconds", SecondsText(c.seconds));
        Member(json, "finishedAt", JsonString(c.finishedAt), true);
        json += "    }";
    }
    // With no clients the array closes at once as "[]".
    json += sheet.clients.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return json;
}

std::vector<ClientStatus> ReadStatusSheetJson(const std::string& text) {
    const JsonValue doc = JsonValue::Parse(text);
    // A missing or non-string format compares as an empty optional and is refused the same way.
    if (doc["format"].text() != std::optional<std::string>("quillmere-batch-status/1")) {
        throw Exception("not a batch status file (no \"format\": \"quillmere-batch-status/1\")");
    }
    std::vector<ClientStatus> clients;
    // A missing "clients" member reads as a null value whose items are empty, so the result is an
    // empty list.
    for (const JsonValue& item : doc["clients"].items()) {
        ClientStatus c;
        c.line = IntOf(item["line"]).value_or(0);
        c.company = TextOf(item["company"]);
        c.home = TextOf(item["home"]);
        c.user = TextOf(item["user"]);
        c.folder = TextOf(item["folder"]);
        c.note = TextOf(item["note"]);
        c.triage = TextOf(item["triage"]);
        c.triageDetail = TextOf(item["triageDetail"]);
        // Read as a double and truncated, so counts above 2^53 may lose precision.
        if (const auto records = item["records"].number()) {
            c.records = static_cast<long long>(*records);
        }
        c.errors = IntOf(item["errors"]);
        c.warnings = IntOf(item["warnings"]);
        c.notes = IntOf(item["notes"]);
        c.report = TextOf(item["report"]);
        c.reportJson = TextOf(item["reportJson"]);
        c.summary = TextOf(item["summary"]);
        c.archive = TextOf(item["archive"]);
        const auto outcome = OutcomeOfWord(TextOf(item["outcome"]));
        // One client with an unknown outcome fails the whole read rather than being skipped.
        if (!outcome) {
            throw Exception("the client \"" + c.company + "\" has an unknown outcome");
        }
        c.outcome = *outcome;
        c.importAddress = TextOf(item["importAddress"]);
        c.message = TextOf(item["message"]);
        c.seconds = item["seconds"].number().value_or(0);
        c.finishedAt = TextOf(item["finishedAt"]);
        clients.push_back(std::move(c));
    }
    return clients;
}

void WriteStatusSheet(const std::string& workDir, const StatusSheet& sheet) {
    // All three texts are built before any file is opened, so a failure while building one writes
    // none. They are written in order, JSON first, and each is committed on its own, so a failure
    // on a later file leaves the earlier ones already replaced.
    const std::pair<const char*, std::string> files[] = {
        {"batch.json", StatusSheetJson(sheet)},
        {"batch.csv", StatusSheetCsv(sheet)},
        {"batch.html", StatusSheetHtml(sheet)},
    };
    for (const auto& [name, text] : files) {
        FileSink sink(JoinPath(workDir, name));
        sink.Put(text);
        sink.Commit();
    }
}

}  // namespace quillmere
