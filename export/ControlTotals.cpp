/*
 * Checks each exported table against the data source. TotalsSink sits between the exporter and the
 * table file: it reads the header to find the money columns, then counts records and sums those
 * columns as written, and notes every value the writer lost or rounded. TakeSourceTotals asks the
 * data source for the same count and sums before the walk. Reconcile then compares the two,
 * falling back on what the driver delivered when the data source cannot total the table.
 * ControlTotals turns every table's figures into the plain-text summary that WriteSummary saves
 * beside the archive.
 */
#include "export/ControlTotals.h"

#include "sage/SageReader.h"
#include "sage/TSageObject.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/Files.h"
#include "platform/odbc/OdbcQuery.h"
#include "platform/odbc/OdbcSingleRow.h"
#include "sage/SourceStatements.h"
#include "sage/ValueText.h"

namespace quillmere {

namespace {

// Compares the full ranges of both strings, so strings of different lengths never match. Each char
// goes through unsigned char before tolower, so bytes above 127 are valid arguments.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// Only spaces are trimmed; a string made only of spaces gives "".
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? ""
                                      : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The header's column names, split at its commas.
std::vector<std::string> HeaderNames(const std::string& header) {
    // The last name runs to the end of the header. For example, "Code, Name,Balance" gives "Code",
    // "Name", "Balance"; an empty header gives one empty name.
    std::vector<std::string> names;
    std::size_t start = 0;
    for (;;) {
        const auto comma = header.find(',', start);
        names.push_back(Trimmed(header.substr(start, comma - start)));
        if (comma == std::string::npos) {
            return names;
        }
        // When no comma is found, the substr above used npos as its length and took the rest of
        // the line.
        start = comma + 1;
    }
}

// Whether the written and the data source's sum agree. An exact sum from the
// data source must match to the last digit, once the rounding that the
// table applies to values with more than four places is applied to it too
// (`compared` receives that figure); a floating one (the sum of binary
// values) to the fourth decimal place.
Agreement Compare(const MoneyTotals& money, const odbc::SingleValue& source,
                  std::optional<std::string>& compared) {
    const DecimalSum& written = money.written;
    const std::string text = source.text.value_or("0");
    // Floating example: a source sum of 1e9 gets a tolerance of 0.001 (1e9 × 1e-12); any sum below
    // about 50,000 gets 0.00005.
    if (source.floating) {
        // A binary sum compares to the fourth place, as the tables write.
        DecimalSum rounded;
        // The figure shown is the source's sum as a DecimalSum gives it, or the raw text when that
        // text cannot be added.
        compared = rounded.Add(DecimalValueText(text, '.')) ? rounded.Text() : text;
        const double difference =
            std::strtod(written.Text().c_str(), nullptr) - std::strtod(text.c_str(), nullptr);
        const double tolerance =
            std::max(0.00005, std::fabs(std::strtod(text.c_str(), nullptr)) * 1e-12);
        return std::fabs(difference) <= tolerance ? Agreement::Agrees : Agreement::Differs;
    }
    DecimalSum expected;
    if (!expected.Add(text)) {
        compared = text;
        return Agreement::Differs;
    }
    // rounding holds written minus source for every rounded value. For example, a source of
    // 10.12345 written as 10.1235 adds 0.00005, so the expected sum matches the written one
    // exactly.
    expected.Add(money.rounding);
    compared = expected.Text();
    return expected == written ? Agreement::Agrees : Agreement::Differs;
}

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

std::string Row(const std::string& name, const std::string& written, const std::string& source,
                const std::string& mark) {
    char line[256];
    std::snprintf(line, sizeof line, "  %-22s %18s %18s  %s", name.c_str(), written.c_str(),
                  source.c_str(), mark.c_str());
    std::string text = line;
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

}  // namespace

// delivered_ is built from the money column names of the definition, the same names
// DeliveredTotals::Add looks up in the query.
TotalsSink::TotalsSink(RowSink& next, const ExportDefinition& definition, TableTotals& totals)
    : next_(next), definition_(definition), totals_(totals), delivered_(definition.money) {}

// Called for each record this sink reads from the query itself. The flag makes Finish prefer these
// sums over any given through Delivered.
void TotalsSink::Kept(const odbc::Query& query) {
    keptHere_ = true;
    delivered_.Add(query);
}

void TotalsSink::Delivered(const std::vector<odbc::SingleValue>& values) {
    totals_.delivered = values;
}

void TotalsSink::Finish() {
    // With no record, no header and no delivered figures, the empty sums still stand as delivered:
    // a count of 0 and "0" for each money column.
    if (keptHere_ || (!totals_.delivered && totals_.records == 0 && !header_)) {
        totals_.delivered = delivered_.Values();
    }
}

void DeliveredTotals::Add(const odbc::Query& query) {
    // The fields are resolved on the first record only: each money name becomes the query's field
    // index, and the field's kind decides whether its sum is binary or exact.
    if (fields_.size() != money_.size()) {
        fields_.clear();
        sums_.assign(money_.size(), {});
        for (std::size_t i = 0; i < money_.size(); ++i) {
            fields_.push_back(query.FieldIndex(money_[i]));
            sums_[i].floating = query.Kind(fields_[i]) == odbc::ValueKind::Float;
        }
    }
    ++records_;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const int field = fields_[i];
        const odbc::Value value = query.Read(field);
        // A null value adds nothing, but the record is still counted above.
        if (value.null) {
            continue;
        }
        Sum& sum = sums_[i];
        switch (value.kind) {
            case odbc::ValueKind::Float:
                sum.binary += value.real;
                break;
            case odbc::ValueKind::Decimal:
                sum.exact.Add(value.digits);
                break;
            case odbc::ValueKind::Integer:
                sum.exact.Add(std::to_string(value.integer));
                break;
            // Any other kind is added as the query's text for that field.
            default:
                sum.exact.Add(query.AsText(field));
                break;
        }
    }
}

std::vector<odbc::SingleValue> DeliveredTotals::Values() const {
    std::vector<odbc::SingleValue> values;
    values.push_back({std::to_string(records_), false});
    for (std::size_t i = 0; i < money_.size(); ++i) {
        // sums_ is empty until Add has run once, so a table with no records reports "0" for each
        // money column.
        if (i >= sums_.size()) {
            values.push_back({"0", false});
        } else if (sums_[i].floating) {
            char text[40];
            // %.17g keeps every digit a double holds, so the later comparison sees the full sum.
            std::snprintf(text, sizeof text, "%.17g", sums_[i].binary);
            values.push_back({text, true});
        } else {
            values.push_back({sums_[i].exact.Text(0), false});
        }
    }
    return values;
}

void TotalsSink::Add(const std::string& line) {
    // The line goes on to the file first, so totals never hold back what is written.
    next_.Add(line);
    if (header_) {
        // The money columns by their place in the line and their names in
        // the header, which holds one name per column.
        header_ = false;
        names_ = HeaderNames(line);
        const std::vector<std::string>& names = names_;
        // Money columns follow the definition's money order, which keeps totals_.money and fields_
        // in step with index m. A money source that matches no column gets no entry.
        for (const std::string& source : definition_.money) {
            for (std::size_t i = 0; i < definition_.columns.size(); ++i) {
                if (SameIgnoringCase(definition_.columns[i].source, source)) {
                    fields_.push_back(i);
                    MoneyTotals money;
                    // If the header has fewer names than columns, the source's name stands in.
                    money.name = i < names.size() ? names[i] : source;
                    money.source = source;
                    totals_.money.push_back(std::move(money));
                    break;
                }
            }
        }
        return;
    }
    // Every line after the header counts as one record, even one with no money column.
    ++totals_.records;
    if (fields_.empty()) {
        return;
    }
    // Walk the fields to the money columns: a quoted value may hold commas
    // and doubled quotes; money values are written bare.
    std::size_t field = 0;
    std::size_t at = 0;
    // The <= lets a trailing empty field after a final comma be visited. For example, in
    // "\"a,b\",12.5" field 0 spans the quoted "a,b" with its comma, and field 1 is 12.5.
    while (at <= line.size()) {
        std::size_t end = at;
        if (end < line.size() && line[end] == '"') {
            for (++end; end < line.size(); ++end) {
                if (line[end] == '"') {
                    if (end + 1 < line.size() && line[end + 1] == '"') {
                        ++end;
                    } else {
                        ++end;
                        break;
                    }
                }
            }
        }
        end = std::min(line.find(',', end), line.size());
        for (std::size_t m = 0; m < fields_.size(); ++m) {
            // An empty field adds nothing to the sum. A field that is not a number counts as
            // unreadable, which later forces Differs.
            if (fields_[m] == field && end > at) {
                MoneyTotals& money = totals_.money[m];
                if (!money.written.Add(std::string_view(line).substr(at, end - at))) {
                    ++money.unreadable;
                }
            }
        }
        ++field;
        at = end + 1;
    }
}

void TotalsSink::ValueLost(std::size_t column, ValueLoss loss, const std::string& source,
                           std::string_view written) {
    // Forwarded first, as Add forwards lines.
    next_.ValueLost(column, loss, source, written);
    // A column past the header is named by its 1-based number.
    const std::string name = column < names_.size() ? names_[column] : std::to_string(column + 1);
    auto found =
        std::find_if(totals_.losses.begin(), totals_.losses.end(),
                     [&](const ColumnLoss& l) { return l.column == name && l.loss == loss; });
    // Losses are grouped by column name and kind of loss, and each group counts its values.
    if (found == totals_.losses.end()) {
        found = totals_.losses.insert(totals_.losses.end(), ColumnLoss{name, loss, 0, {}});
    }
    ++found->values;
    if (found->examples.size() < ColumnLoss::MaxExamples) {
        // The line being made follows the header and the records so far.
        found->examples.push_back({totals_.records + 2, source, std::string(written)});
    }
    if (loss != ValueLoss::Rounded) {
        return;
    }
    // Only rounding changes the money comparison: Compare adds this written-minus-source
    // difference to the data source's sum.
    for (std::size_t m = 0; m < fields_.size(); ++m) {
        if (fields_[m] == column) {
            MoneyTotals& money = totals_.money[m];
            ++money.roundedValues;
            money.rounding.Add(written);
            money.rounding.Subtract(source);
        }
    }
}

namespace {

// The data source's count and sums of the records the export keeps: the
// figures of its statements added up with their signs.
std::vector<odbc::SingleValue> SourceTotals(TSageObject& sage, const ExportDefinition& definition,
                                            const std::string& sortColumn,
                                            const std::string& fileName) {
    // Slot 0 holds the record count and each later slot holds one money column, which is the size
    // every statement's row must have.
    std::vector<DecimalSum> exact(1 + definition.money.size());
    std::vector<bool> floating(exact.size(), false);
    std::vector<double> binary(exact.size(), 0);
    std::vector<std::string> single;  // a statement's own texts, when there is one
    const std::vector<TotalsStatement> statements = TotalsStatements(definition, sortColumn);
    for (const TotalsStatement& statement : statements) {
        const std::vector<odbc::SingleValue> row =
            sage.SingleRow(statement.sql, "adding up the control totals of " + fileName);
        if (row.size() != exact.size()) {
            throw Exception("the data source gave " + std::to_string(row.size()) + " totals for " +
                            std::to_string(exact.size()) + " figures");
        }
        for (std::size_t i = 0; i < row.size(); ++i) {
            const std::string text = row[i].text.value_or("0");
            if (row[i].floating) {
                floating[i] = true;
                // A column that is floating in any statement is summed as a double. Exact parts
                // from other statements join it at the end, in the snprintf below.
                binary[i] += statement.sign * std::strtod(text.c_str(), nullptr);
            } else if (!(statement.sign > 0 ? exact[i].Add(text) : exact[i].Subtract(text))) {
                throw Exception("the data source gave \"" + text + "\" for a total");
            }
        }
        if (statements.size() == 1) {
            for (const odbc::SingleValue& v : row) {
                single.push_back(v.text.value_or("0"));
            }
        }
    }
    std::vector<odbc::SingleValue> values;
    for (std::size_t i = 0; i < exact.size(); ++i) {
        // With a single statement nothing was added up, and its texts are returned exactly as the
        // data source gave them.
        if (!single.empty()) {
            // The data source's own text, as it gave it.
            values.push_back({single[i], floating[i]});
        } else if (floating[i]) {
            char text[40];
            std::snprintf(text, sizeof text, "%.17g",
                          binary[i] + std::strtod(exact[i].Text(0).c_str(), nullptr));
            values.push_back({text, true});
        } else {
            values.push_back({exact[i].Text(0), false});
        }
    }
    return values;
}

}  // namespace

void TakeSourceTotals(TSageObject& sage, const ExportDefinition& definition, TableTotals& totals,
                      const std::string& sortColumn) {
    // Both are reset so that a table starts with neither figures nor a failure from before.
    totals.source.reset();
    totals.comparedWithDelivered.clear();
    try {
        totals.source = SourceTotals(sage, definition, sortColumn, totals.fileName);
    } catch (const EAbort&) {
        throw;
    } catch (const EReaderStopped&) {
        // The driver's end is the run's failure, not a figure unchecked.
        throw;
    } catch (const std::exception& e) {
        // The message marks that the table is to be compared with the driver's delivered values
        // instead.
        totals.comparedWithDelivered = e.what();
        if (totals.comparedWithDelivered.empty()) {
            totals.comparedWithDelivered = "the data source could not add up the table";
        }
    }
}

int SourceRecordCount(const ExportDefinition& definition, const TableTotals& totals) {
    // -1 whenever the definition lists kept entries, no source figures were taken, or the count is
    // null. A count outside 0..INT_MAX gives -1 too, and text atoll cannot read gives 0.
    if (!definition.kept.empty() || !totals.source || totals.source->empty() ||
        !(*totals.source)[0].text) {
        return -1;
    }
    const long long n = std::atoll((*totals.source)[0].text->c_str());
    return n < 0 || n > INT_MAX ? -1 : static_cast<int>(n);
}

void Reconcile(TSageObject& sage, const ExportDefinition& definition, TableTotals& totals,
               const std::string& sortColumn) {
    // The data source is asked only when it has been neither asked nor failed.
    if (!totals.source && totals.comparedWithDelivered.empty()) {
        TakeSourceTotals(sage, definition, totals, sortColumn);
    }
    std::vector<odbc::SingleValue> row;
    if (totals.source) {
        row = *totals.source;
    }
    if (!totals.comparedWithDelivered.empty()) {
        // With no delivered values either, the failure becomes the reason the table is unchecked.
        if (!totals.delivered) {
            totals.unchecked = totals.comparedWithDelivered;
            totals.comparedWithDelivered.clear();
            return;
        }
        row = *totals.delivered;
    }
    // Slot 0 is the count, then one figure per money column found in the header.
    if (row.size() != 1 + totals.money.size()) {
        totals.unchecked = "the data source gave " + std::to_string(row.size()) + " totals for " +
                           std::to_string(1 + totals.money.size()) + " figures";
        return;
    }
    totals.sourceRecords = std::atoll(row[0].text.value_or("0").c_str());
    totals.recordsAgreement =
        *totals.sourceRecords == totals.records ? Agreement::Agrees : Agreement::Differs;
    for (std::size_t i = 0; i < totals.money.size(); ++i) {
        MoneyTotals& money = totals.money[i];
        money.sourceSum = row[i + 1].text.value_or("0");
        const Agreement agreement = Compare(money, row[i + 1], money.comparedSum);
        // Any unreadable written value makes the column Differs, whatever the sums say.
        money.agreement = money.unreadable > 0 ? Agreement::Differs : agreement;
    }
}

const char* AgreementMark(Agreement agreement) {
    switch (agreement) {
        case Agreement::Agrees:
            return "ok";
        case Agreement::Differs:
            return "DIFFERENT";
        case Agreement::Unchecked:
            break;
    }
    // Unchecked, and any value outside the enum, reads "not checked".
    return "not checked";
}

int ControlTotals::ComparedWithDelivered() const {
    return static_cast<int>(std::count_if(tables.begin(), tables.end(), [](const TableTotals& t) {
        return !t.comparedWithDelivered.empty();
    }));
}

int ControlTotals::Warnings() const {
    int warnings = 0;
    for (const TableTotals& table : tables) {
        // Unchecked counts as a warning as well as Differs. A table whose records agree but with
        // one money column different adds 1.
        warnings += table.recordsAgreement != Agreement::Agrees;
        for (const MoneyTotals& money : table.money) {
            warnings += money.agreement != Agreement::Agrees;
        }
    }
    return warnings;
}

// The written BALANCE sum of the first NominalAccounts table that has one, compared without regard
// to case.
std::optional<DecimalSum> ControlTotals::TrialBalance() const {
    for (const TableTotals& table : tables) {
        if (table.ledger != Ledger::NominalAccounts) {
            continue;
        }
        for (const MoneyTotals& money : table.money) {
            if (SameIgnoringCase(money.source, "BALANCE")) {
                return money.written;
            }
        }
    }
    return std::nullopt;
}

std::string ControlTotals::Text() const {
    std::string text = "Control totals of " + archiveName + "\n";
    text += "Company:  " + companyName + "\n";
    text += "Exported: " + exportedAt + "\n\n";
    // Row pads the name to 22 and right-aligns both figures in 18, then trims trailing spaces, so
    // an empty mark leaves no tail.
    text += Row("", "written", "data source", "") + "\n";
    for (const TableTotals& table : tables) {
        text += table.fileName + "\n";
        const std::string source =
            table.sourceRecords ? std::to_string(*table.sourceRecords) : std::string("-");
        text += Row("records", std::to_string(table.records), source,
                    AgreementMark(table.recordsAgreement)) +
                "\n";
        for (const MoneyTotals& money : table.money) {
            std::string mark = AgreementMark(money.agreement);
            if (money.unreadable > 0) {
                mark += " (" + std::to_string(money.unreadable) + " values are not numbers)";
            }
            text +=
                Row(money.name, money.written.Text(), money.sourceSum.value_or("-"), mark) + "\n";
            if (money.roundedValues > 0) {
                // The table writes four places: the data source's sum as
                // that rounding gives it is what the written sum must be.
                text += Row("  rounded as written", "", money.comparedSum.value_or("-"),
                            "(" + std::to_string(money.roundedValues) +
                                (money.roundedValues == 1 ? " value" : " values") +
                                " with more than four places)") +
                        "\n";
            }
        }
        if (!table.unchecked.empty()) {
            text += "  not checked: the data source could not total the table: " + table.unchecked +
                    "\n";
        }
        if (!table.comparedWithDelivered.empty()) {
            text +=
                "  data source: the values as the driver delivered them (it could not total "
                "the table: " +
                FirstLine(table.comparedWithDelivered) + ")\n";
        }
    }
    if (const auto balance = TrialBalance()) {
        text +=
            "\nNominal trial balance (BALANCE in Nominal Ledger Codes.csv): " + balance->Text() +
            (balance->IsZero() ? ", zero" : ", NOT zero") + "\n";
    }
    const int warnings = Warnings();
    text += warnings == 0 ? "\nEvery figure agrees with the data source.\n"
                          : "\nWARNING: " + std::to_string(warnings) +
                                (warnings == 1 ? " figure does" : " figures do") +
                                " not agree with the data source (marked DIFFERENT or not "
                                "checked).\n";
    return text;
}

std::string ArchiveStem(const std::string& archivePath) {
    std::string stem = archivePath;
    // ".zip" is stripped whatever its case: "Books.ZIP" gives "Books", and its summary is
    // "Books.summary.txt".
    if (stem.size() >= 4 && SameIgnoringCase(stem.substr(stem.size() - 4), ".zip")) {
        stem.resize(stem.size() - 4);
    }
    return stem;
}

std::string SummaryPath(const std::string& archivePath) {
    return ArchiveStem(archivePath) + ".summary.txt";
}

void WriteSummary(const std::string& path, const ControlTotals& totals) {
    std::string bytes;
    // Each \n becomes \r\n. Text() writes no \r of its own, so no line ends doubled.
    for (char c : totals.Text()) {
        if (c == '\n') {
            bytes += '\r';
        }
        bytes += c;
    }
    WriteWholeFile(path, bytes);
}

// The count is the same one that Text() reports in its closing line.
std::string TotalsWarning(const ControlTotals& totals, const std::string& summaryPath) {
    return "The control totals of the export do not all agree with Sage's own (" +
           std::to_string(totals.Warnings()) + " marked DIFFERENT or not checked): see " +
           summaryPath;
}

}  // namespace quillmere
