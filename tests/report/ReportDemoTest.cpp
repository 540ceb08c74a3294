// The demo companies' reports: whatever they find must be what Python finds
// in the archive's tables, figure by figure. The first company's books are
// sound, so its report holds notes only; the second's hold the faults that
// demo/make-demo.py puts in them, and the report finds each.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "ReportRun.h"
#include "support/TempDir.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;

// The standard chart's categories in demo/make-demo.py's order.
const char* const Categories =
    "Sales,Purchases,Direct Expenses,Overheads,Fixed Assets,Current Assets,"
    "Current Liabilities,Long Term Liabilities,Capital & Reserves";

// The report's counts of errors and warnings, from its JSON file.
std::pair<int, int> Counts(const std::string& json) {
    std::smatch m;
    const std::string text = test::FileText(json);
    if (!std::regex_search(text, m,
                           std::regex("\"counts\": \\{\\s*\"error\": ([0-9]+),\\s*\"warning\": "
                                      "([0-9]+),"))) {
        return {-1, -1};
    }
    return {std::stoi(m[1]), std::stoi(m[2])};
}

TEST(ReportDemo, TheFirstCompanysReportHoldsNotesOnlyAndEveryFigureAgrees) {
    test::TempDir dir;
    const test::ReportRun run = test::ExportWithReport(dir, "Wren & Hollis Joinery Ltd", "Wren");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_FALSE(run.archive.empty());
    ASSERT_TRUE(fs::exists(run.json)) << run.json;
    EXPECT_EQ(Counts(run.json), std::make_pair(0, 0)) << test::FileText(run.json);
    EXPECT_NE(run.err.find("Migration report: 0 errors, 0 warnings, "), std::string::npos)
        << run.err;
    int status = -1;
    const std::string out = test::RunCheck(
        REPORT_CHECK,
        {run.archive, run.json, "--date-format", "dd/MM/yyyy", "--category-order", Categories},
        status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find(" figures\n"), std::string::npos) << out;
}

// The cafe's books, read through the login "kestrel": the faults and only
// those (demo-cafe.expect.json), each figure as Python works it out.
TEST(ReportDemo, TheSecondCompanysFaultsAreFound) {
    test::TempDir dir;
    const test::ReportRun run =
        test::ExportWithReport(dir, "Kestrel Caf\xE9 Co-operative", "Kestrel", "kestrel");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_FALSE(run.archive.empty());
    ASSERT_TRUE(fs::exists(run.json)) << run.json;
    EXPECT_EQ(Counts(run.json), std::make_pair(1, 4)) << test::FileText(run.json);
    int status = -1;
    const std::string out =
        test::RunCheck(REPORT_CHECK,
                       {run.archive, run.json, "--date-format", "dd/MM/yyyy", "--category-order",
                        Categories, "--expect", DEMO_CAFE_EXPECT},
                       status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find(" figures\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace quillmere
