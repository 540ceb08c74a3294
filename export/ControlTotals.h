#pragma once
// Control totals of an export run: per table, the lines written and the
// sums of its money columns as written, reconciled against the data
// source's own count and sums over the same query with the same filter.
#include <optional>
#include <string>
#include <vector>

#include "export/DecimalSum.h"
#include "platform/odbc/OdbcConnection.h"
#include "platform/odbc/OdbcQuery.h"
#include "platform/odbc/OdbcSingleRow.h"
#include "sage/LedgerExports.h"

namespace quillmere {

class TSageObject;

// How one figure compares with the data source's.
enum class Agreement { Agrees, Differs, Unchecked };
// Its mark in the summary: "ok", "DIFFERENT", "not checked".
const char* AgreementMark(Agreement agreement);

struct MoneyTotals {
    std::string name;    // the column as the table's header names it
    std::string source;  // the result column the data source adds up
    DecimalSum written;
    int unreadable = 0;                    // written values that are no number
    std::optional<std::string> sourceSum;  // as the data source gives it
    // Values written at four places that the data source holds with more,
    // and what that rounding added to the written sum (written less
    // source, value by value).
    long long roundedValues = 0;
    DecimalSum rounding;
    // The data source's sum as the rounding of the table gives it: the
    // figure the written sum is held against.
    std::optional<std::string> comparedSum;
    Agreement agreement = Agreement::Unchecked;
};

// Values of one column that the table could not hold as the data source
// gave them (ValueLoss): how many, and the first few.
struct ColumnLoss {
    struct Example {
        long long line = 0;   // in the table file, the header being line 1
        std::string source;   // UTF-8, as the data source gave it
        std::string written;  // Windows-1252, as the table holds it
    };
    std::string column;  // as the header names it
    ValueLoss loss = ValueLoss::None;
    long long values = 0;
    std::vector<Example> examples;
    static constexpr std::size_t MaxExamples = 1;
};

struct TableTotals {
    std::string fileName;
    Ledger ledger = Ledger::SalesAccounts;
    long long records = 0;  // lines written under the header
    std::optional<long long> sourceRecords;
    Agreement recordsAgreement = Agreement::Unchecked;
    std::vector<MoneyTotals> money;
    std::vector<ColumnLoss> losses;  // per column and kind, in the order met
    // Why the figures could not be checked at all (the driver stopped,
    // nothing was delivered to compare with); empty when they were.
    std::string unchecked;
    // The kept records' count and money sums (in the order of the
    // definition's money columns) as the driver delivered the values, added
    // up while the table was exported (DeliveredTotals).
    std::optional<std::vector<odbc::SingleValue>> delivered;
    // The data source's own count and sums of the records the table keeps
    // (TotalsStatements), once asked (TakeSourceTotals).
    std::optional<std::vector<odbc::SingleValue>> source;
    // Why the data source could not total the table (its error text), when
    // the figures were compared with the values as delivered instead; empty
    // when the data source totalled it.
    std::string comparedWithDelivered;
};

// Adds up, while a table is exported, the records it keeps and their money
// values as the driver delivers them (before any value text is made): what
// the written tables are compared with when the data source cannot add up.
class DeliveredTotals {
  public:
    explicit DeliveredTotals(std::vector<std::string> money) : money_(std::move(money)) {}
    void Add(const odbc::Query& query);
    // The count, then one sum per money column: exact for exact columns,
    // a binary sum (floating) for floating ones.
    std::vector<odbc::SingleValue> Values() const;

  private:
    struct Sum {
        DecimalSum exact;
        double binary = 0;
        bool floating = false;
    };
    std::vector<std::string> money_;
    std::vector<int> fields_;
    std::vector<Sum> sums_;
    long long records_ = 0;
};

// Counts and adds up the lines of a table (header first) as they pass on
// to `next`.
class TotalsSink : public RowSink {
  public:
    TotalsSink(RowSink& next, const ExportDefinition& definition, TableTotals& totals);
    void Add(const std::string& line) override;
    // The values as delivered are added up only while the data source's
    // own figures are not known: they stand in for those.
    bool WantsTotals() const override { return !totals_.source.has_value(); }
    void Kept(const odbc::Query& query) override;
    void Delivered(const std::vector<odbc::SingleValue>& values) override;
    // The table is complete: what was added up in this process goes to the
    // totals (a reader process tells its own through Delivered).
    void Finish();
    void ValueLost(std::size_t column, ValueLoss loss, const std::string& source,
                   std::string_view written) override;

  private:
    RowSink& next_;
    const ExportDefinition& definition_;
    TableTotals& totals_;
    bool header_ = true;
    std::vector<std::string> names_;   // the header's column names
    std::vector<std::size_t> fields_;  // the field of each money column
    DeliveredTotals delivered_;
    bool keptHere_ = false;
};

// Asks the data source for its own count and sums over the export's query
// and filter (TotalsStatements) into `totals.source`; when it cannot run
// them, `totals.comparedWithDelivered` says why. Asked before the table is
// exported, the figures spare the walk its own count of the records
// (SourceRecordCount) and the adding up of the values as delivered.
void TakeSourceTotals(TSageObject& sage, const ExportDefinition& definition, TableTotals& totals,
                      const std::string& sortColumn = "1");

// The number of records the export's query returns, when the data source's
// figures tell it: an export that keeps every record counts them over the
// query's own FROM and WHERE. -1 otherwise.
int SourceRecordCount(const ExportDefinition& definition, const TableTotals& totals);

// Marks each figure against the data source's own count and sums (taken
// now unless TakeSourceTotals took them). When the data source cannot run
// them, the figures are compared with the values as the driver delivered
// them (comparedWithDelivered says why); only without those too is the
// table unchecked.
void Reconcile(TSageObject& sage, const ExportDefinition& definition, TableTotals& totals,
               const std::string& sortColumn = "1");

struct ControlTotals {
    std::string archiveName;
    std::string companyName;
    std::string exportedAt;  // date and time as the user's settings write them
    std::vector<TableTotals> tables;

    // Figures that are not known to agree: DIFFERENT, or not checked.
    int Warnings() const;
    // Tables whose figures were compared with the values as the driver
    // delivered them.
    int ComparedWithDelivered() const;
    // The sum of the balances in Nominal Ledger Codes; nothing before that
    // table is written.
    std::optional<DecimalSum> TrialBalance() const;
    // The summary, lines ended by "\n".
    std::string Text() const;
};

// The archive's path without ".zip": the files that describe it add to it.
std::string ArchiveStem(const std::string& archivePath);

// The summary file of an archive: "<archive name>.summary.txt" beside it,
// the name without ".zip".
std::string SummaryPath(const std::string& archivePath);

// Writes the summary (lines ended by CR LF, as the log's); raises
// EInOutError when it cannot.
void WriteSummary(const std::string& path, const ControlTotals& totals);

// The warning shown when figures disagree.
std::string TotalsWarning(const ControlTotals& totals, const std::string& summaryPath);

}  // namespace quillmere
