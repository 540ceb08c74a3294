// The program's own data access through the driver lab, behaviour by
// behaviour: the table's lines are those of the lab without behaviours
// (psqlODBC), the record count comes from the driver, the data source or the
// walk's end, one row per fetch without block cursors, and a call whose
// diagnostics fail is still named.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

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
