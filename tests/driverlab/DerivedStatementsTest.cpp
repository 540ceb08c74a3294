// Every statement the program derives from an export's query, checked by
// the driver lab's narrow SQL: the counts and the control totals run over
// the export's own FROM and WHERE, so a driver that adds up (level 2) runs
// them all but the one condition beyond its list (a one-letter paid flag),
// whose table is then compared with the values as the driver delivered them.
#include <gtest/gtest.h>

#include <string>

#include "export/ExportTables.h"
#include "harness/driverlab/sqlcheck.h"
#include "sage/LedgerExports.h"
#include "sage/SourceStatements.h"
#include "sage/TSageObject.h"

namespace quillmere {
namespace {

std::string Refusal(const std::string& sql, lab_sql_level level) {
    const char* why = nullptr;
    if (lab_sql_allowed(sql.c_str(), level, &why) == 1) {
        return {};
    }
    return why ? why : "refused";
}

TEST(DerivedStatements, RunOnADriverThatAddsUpOverTheExportsOwnFromAndWhere) {
    TSageObject sage(17);
    for (const ExportTable& table : ExportTables()) {
        SCOPED_TRACE(table.fileName);
        const ExportDefinition definition = LedgerExport(table.ledger, sage);
        const std::string sql = WithSortColumn(definition.sql, "ACCOUNT_REF");
        // The export's own query: on the list, at both levels.
        EXPECT_EQ(Refusal(sql, LAB_SQL_NARROW), "") << sql;
        // Its count: level 2, never level 1 (no aggregate there).
        EXPECT_EQ(Refusal(CountStatement(sql), LAB_SQL_AGGREGATES), "") << CountStatement(sql);
        EXPECT_NE(Refusal(CountStatement(sql), LAB_SQL_NARROW), "");
        for (const TotalsStatement& statement : TotalsStatements(definition, "ACCOUNT_REF")) {
            const bool paidFlag = statement.sql.find("paid_flag = 'N'") != std::string::npos;
            EXPECT_EQ(Refusal(statement.sql, LAB_SQL_AGGREGATES).empty(), !paidFlag)
                << statement.sql;
        }
    }
    // The chart's ranges are counted too.
    const std::string chart =
        "SELECT a.title, b.category, b.flag_asset_liability, b.name, b.low, b.high FROM cat_title "
        "a INNER JOIN category b ON a.category = b.category WHERE a.chart=1";
    EXPECT_EQ(Refusal(CountStatement(chart), LAB_SQL_AGGREGATES), "");
}

}  // namespace
}  // namespace quillmere
