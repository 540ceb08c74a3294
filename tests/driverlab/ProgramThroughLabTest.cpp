// The program's own data access through the driver lab, behaviour by
// behaviour: the table's lines are those of the lab without behaviours
// (psqlODBC), the record count comes from the driver, the data source or the
// walk's end, one row per fetch without block cursors, and a call whose
// diagnostics fail is still named.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "export/ControlTotals.h"
#include "export/ExportTables.h"
#include "platform/odbc/OdbcConnection.h"
#include "platform/odbc/OdbcSingleRow.h"
#include "sage/TSageObject.h"

namespace quillmere {
namespace {

const std::string Harness = SAGE_HARNESS_DIR;

// The program's data sources SageLine50v7... go through the lab.
class LabSources : public ::testing::Environment {
  public:
    void SetUp() override {
        setenv("ODBCSYSINI", (Harness + "/lab").c_str(), 1);
        setenv("ODBCINI", (Harness + "/lab/odbc.ini").c_str(), 1);
    }
};
[[maybe_unused]] auto* const sources = ::testing::AddGlobalTestEnvironment(new LabSources);

std::unique_ptr<TSageObject> LoggedIn(const std::string& behaviours) {
    setenv("DRIVERLAB_BEHAVIOURS", behaviours.c_str(), 1);
    auto sage = std::make_unique<TSageObject>(17);
    sage->Login("/company/ACCDATA", "manager", "letmein");
    return sage;
}

struct Walked {
    std::vector<std::string> lines;
    std::vector<std::pair<int, int>> progress;
    int recordCount = 0;
    int driverCount = 0;
    int rowsPerFetch = 0;
};

Walked Export(TSageObject& sage, Ledger ledger) {
    Walked walked;
    sage.OnProgress = [&](int position, int maximum) {
        walked.progress.emplace_back(position, maximum);
    };
    RowList rows(walked.lines);
    sage.ExportLedger(ledger, "TRAN_NUMBER", rows);
    walked.recordCount = sage.RecordCount;
    walked.driverCount = sage.DriverCount;
    walked.rowsPerFetch = sage.RowsPerFetch;
    return walked;
}

TEST(ProgramThroughLab, EachBehaviourGivesTheSameLinesAndACountFromWhereItCan) {
    auto plain = LoggedIn("");
    const Walked expected = Export(*plain, Ledger::SalesTransactions);
    ASSERT_GT(expected.lines.size(), 2u);
    const int records = expected.recordCount;
    ASSERT_GT(records, 0);
    plain.reset();
    // The harness's psqlODBC streams through a server cursor and tells no
    // count itself: the data source counts, or the walk does at its end.
    const struct {
        const char* behaviours;
        int rowsPerFetch;  // 0: a block, whatever its size
        // The count: from the driver or the data source before the walk
        // (no progress call with this few records), or at the walk's end
        // (one call, with the count as position and maximum).
        bool countedAtEnd;
    } cases[] = {
        {"norowcount", 0, false},         {"aggregates,norowcount", 0, false},
        {"narrow,norowcount", 0, true},   {"noblock", 1, false},
        {"noblock-info", 1, false},       {"narrow,norowcount,noblock", 1, true},
        {"narrow,diag-invalid", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviours);
        auto sage = LoggedIn(c.behaviours);
        const Walked got = Export(*sage, Ledger::SalesTransactions);
        EXPECT_EQ(got.lines, expected.lines);
        EXPECT_EQ(got.recordCount, records);
        EXPECT_EQ(got.driverCount, -1);
        if (c.rowsPerFetch > 0) {
            EXPECT_EQ(got.rowsPerFetch, c.rowsPerFetch);
        } else {
            EXPECT_GT(got.rowsPerFetch, 1);
        }
        using Calls = std::vector<std::pair<int, int>>;
        const Calls expectedCalls = c.countedAtEnd ? Calls{{records, records}} : Calls{};
        EXPECT_EQ(got.progress, expectedCalls);
    }
}

// The statements the lab ran (its log's "run" lines), from line `from` on.
std::vector<std::string> RunStatements(const std::string& log, std::size_t from = 0) {
    std::ifstream in(log);
    std::vector<std::string> run;
    std::size_t n = 0;
    for (std::string line; std::getline(in, line); ++n) {
        if (n >= from && line.rfind("run\t", 0) == 0) {
            run.push_back(line.substr(4));
        }
    }
    return run;
}

// A table that keeps every record: the data source's control totals,
// asked before the walk, give the walk its count too, so the data source
// is asked once (totals and count) besides the export's own query, and the
// count is known before the first record. A table that drops some records
// is counted by a statement of its own, as before.
TEST(ProgramThroughLab, TheControlTotalsAskedFirstSpareTheWalkItsOwnCount) {
    const std::string log = ::testing::TempDir() + "/known-count.log";
    std::filesystem::remove(log);
    setenv("DRIVERLAB_LOG", log.c_str(), 1);
    struct Unset {
        ~Unset() { unsetenv("DRIVERLAB_LOG"); }
    } unset;
    auto sage = LoggedIn("aggregates,norowcount");
    for (const Ledger ledger : {Ledger::OtherTransactions, Ledger::SalesTransactions}) {
        SCOPED_TRACE(static_cast<int>(ledger));
        const ExportDefinition definition = LedgerExport(ledger, *sage);
        const bool keepsEvery = definition.kept.empty();
        TableTotals totals;
        totals.fileName = "table.csv";
        const std::size_t before = RunStatements(log).size();
        TakeSourceTotals(*sage, definition, totals);
        // (This lab refuses the sales table's condition on the paid flag:
        // its totals are then compared with the values as delivered.)
        ASSERT_TRUE(totals.source.has_value() || !keepsEvery) << totals.comparedWithDelivered;
        const int known = SourceRecordCount(definition, totals);
        sage->KnownCount = known;
        const Walked got = Export(*sage, ledger);
        EXPECT_EQ(sage->KnownCount, -1);  // used once
        ASSERT_GT(got.lines.size(), 1u);
        const int records = static_cast<int>(got.lines.size()) - 1;
        const std::vector<std::string> run = RunStatements(log);
        const std::vector<std::string> asked(run.begin() + static_cast<long>(before), run.end());
        if (keepsEvery) {
            EXPECT_EQ(known, records);
            EXPECT_EQ(got.recordCount, records);
            EXPECT_TRUE(got.progress.empty());  // known before the walk
            // The totals' statement and the export's query, nothing more.
            // (Without the totals asked first, the walk would count the
            // records with a statement of its own.)
            ASSERT_EQ(asked.size(), 2u);
            EXPECT_EQ(asked[0].find("SELECT COUNT(*), SUM("), 0u) << asked[0];
            EXPECT_EQ(asked[1], WithSortColumn(definition.sql, "TRAN_NUMBER"));
        } else {
            // Its kept records are not the query's: counted on their own.
            EXPECT_EQ(known, -1);
            EXPECT_GE(got.recordCount, records);
            EXPECT_EQ(std::count_if(asked.begin(), asked.end(),
                                    [](const std::string& s) {
                                        return s.rfind("SELECT COUNT(*) FROM", 0) == 0;
                                    }),
                      1);
        }
    }
}

// SQLGetDiagRec failing after an error: the message still names the call,
// and says that the driver gave no detail.
TEST(ProgramThroughLab, ARefusalWhoseDiagnosticsFailStillNamesTheCall) {
    for (const char* behaviours : {"narrow,diag-invalid", "narrow,diag-nodata"}) {
        SCOPED_TRACE(behaviours);
        auto sage = LoggedIn(behaviours);
        try {
            odbc::SingleRow(sage->Connection, "SELECT COUNT(*) FROM (SELECT * FROM chart_list) x");
            FAIL() << "the narrow driver ran a derived table";
        } catch (const odbc::EOdbcError& e) {
            const std::string text = e.what();
            EXPECT_EQ(text.find("ODBC call SQLExecDirect failed"), 0u) << text;
            EXPECT_NE(text.find(e.sqlState().empty() ? "the driver gave no detail"
                                                     : "SQLSTATE " + e.sqlState()),
                      std::string::npos)
                << text;
        }
    }
}

}  // namespace
}  // namespace quillmere
