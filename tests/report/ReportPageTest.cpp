// The migration report's page printed by headless Chromium on A4, read back
// page by page with pdftotext: no heading is the last line of a page and
// no column name or code is cut in the middle. Reports of several sizes put
// the headings at every height of a page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Files.h"
#include "report/ReportHtml.h"
#include "support/Command.h"
#include "support/TempDir.h"

namespace quillmere {
namespace {

DecimalSum Money(const std::string& text) {
    DecimalSum sum;
    sum.Add(text);
    return sum;
}

ItemValue Text(const std::string& text) {
    return ItemValue::Text(text);
}

// A finding with `items` items of the kind the report makes most often.
Finding Made(const char* code, Severity severity, int items) {
    Finding f;
    f.code = code;
    f.severity = severity;
    f.title = std::string("A finding of the kind ") + code;
    f.advice =
        "What it means and what to do in Sage: a paragraph long enough to take two or three "
        "lines of the page, as the report's own advice does, so that the findings differ in "
        "height the way real ones do.";
    for (int i = 0; i < items; ++i) {
        f.items.push_back({{"table", Text("Sales Ledger Transactions.csv")},
                           {"line", ItemValue::Number(2 + i * 7)},
                           {"transaction", Text(std::to_string(1000 + i))},
                           {"account", Text(i == 0 ? "" : "CUST" + std::to_string(i))},
                           {"transactions", ItemValue::Number(i + 1)}});
    }
    f.count = items;
    return f;
}

// Long column names beside numbers that take all the places a double has.
Finding Rounded() {
    Finding f;
    f.code = "rounded-decimals";
    f.severity = Severity::Warning;
    f.title = "Values with more decimal places than the tables hold";
    f.advice = "The tables write numbers to four decimal places; these values have more.";
    for (const char* column : {"CREDIT_LIMIT", "JOURNAL_AMOUNT", "SETTLEMENT_DISC_RATE"}) {
        f.items.push_back({{"table", Text("Sales Ledger Codes.csv")},
                           {"column", Text(column)},
                           {"values", ItemValue::Number(12)},
                           {"line", ItemValue::Number(40)},
                           {"source", Text("-20000.000051234567")},
                           {"written", Text("20000.0001")}});
    }
    f.count = static_cast<long long>(f.items.size());
    return f;
}

// A report of `shift` more error findings and accounts than the smallest,
// so that its headings fall at other heights of the pages.
MigrationReport Sample(int shift) {
    MigrationReport r;
    r.header.company = "Brook & Vale Hartley Ltd";
    r.header.dataSource = "SageLine50v17";
    r.header.chart = "1 Standard";
    r.header.exportedAt = "2026-12-12T12:46:00";
    r.header.exportDate = {2026, 12, 12};
    r.header.archiveName = "Brook&ValeHartleyLtd_12122026_1246.zip";
    r.header.archiveSha256 = std::string(64, 'a');
    for (const char* file :
         {"Sales Ledger Codes.csv", "Sales Ledger Transactions.csv", "Purchase Ledger Codes.csv",
          "Purchase Ledger Transactions.csv", "Nominal Ledger Codes.csv",
          "Nominal Ledger Transactions.csv", "Payments.csv", "Receipts.csv"}) {
        r.tables.push_back({file, 100 + shift, 12345});
    }
    for (int i = 0; i < 2 + shift; ++i) {
        r.findings.push_back(Made("unknown-account", Severity::Error, 1 + (i * 3 + shift) % 10));
    }
    r.findings.push_back(Rounded());
    for (int i = 0; i < 3; ++i) {
        r.findings.push_back(Made("future-date", Severity::Warning, 2 + (i + shift) % 9));
    }
    for (int i = 0; i < 4; ++i) {
        r.findings.push_back(Made("never-used", Severity::Note, 1 + (i * 5 + shift) % 10));
    }

    // Control totals: a group of rows per table.
    for (int t = 0; t < 8; ++t) {
        TableTotals table;
        table.fileName = r.tables[static_cast<std::size_t>(t)].file;
        table.records = 100;
        table.sourceRecords = 100;
        table.recordsAgreement = Agreement::Agrees;
        for (int m = 0; m < (t % 2 == 1 ? 7 : 2); ++m) {
            MoneyTotals money;
            money.name = m == 0 ? "CREDIT_LIMIT" : "GROSS_AMOUNT";
            money.written = Money("1234.5");
            money.comparedSum = "1234.5000";
            money.agreement = Agreement::Agrees;
            table.money.push_back(money);
        }
        r.controlTotals.tables.push_back(table);
    }

    // A trial balance of many categories, the first growing with `shift`.
    const char* categories[] = {"Sales",
                                "Purchases",
                                "Direct Expenses",
                                "Overheads",
                                "Fixed Assets",
                                "Current Assets",
                                "Current Liabilities",
                                "Long Term Liabilities",
                                "Capital & Reserves"};
    int code = 1000;
    for (int c = 0; c < 9; ++c) {
        TrialBalanceCategory category;
        category.name = categories[c];
        for (int a = 0; a < 2 + (c * 5 + shift * 3) % 12; ++a) {
            TrialBalanceLine line{std::to_string(code++),
                                  "Account of the category " + std::string(categories[c]),
                                  Money("1102800.624"),
                                  {}};
            category.debit.Add(line.debit);
            category.accounts.push_back(line);
        }
        r.trialBalance.debit.Add(category.debit);
        r.trialBalance.categories.push_back(category);
    }
    for (int a = 0; a < 30 + shift * 4; ++a) {
        AgedAccount account;
        account.account = "CUST" + std::to_string(a);
        account.name = "Customer " + std::to_string(a);
        account.bands[a % AgeBands] = Money("34872.6033334833333");
        account.total = account.bands[a % AgeBands];
        r.agedDebtors.accounts.push_back(account);
    }
    r.banks.push_back({"1200", "Bank Current Account", 10, Money("1.5"), 3, Money("2.255")});
    r.history.transactions = 10;
    return r;
}

TEST(ReportPrint, NoHeadingEndsAPageAndNoNameIsCut) {
    test::TempDir dir;
    std::vector<std::string> pages;
    for (int shift = 0; shift < 8; ++shift) {
        const std::string path = dir / ("report-" + std::to_string(shift) + ".html");
        WriteWholeFile(path, ReportHtml(Sample(shift)));
        pages.push_back(path);
    }
    std::string command =
        "python3 " + test::ShellQuote(PAGE_BREAKS) + " " + test::ShellQuote(REPORT_PAGE_DIR);
    for (const std::string& page : pages) {
        command += " " + test::ShellQuote(page);
    }
    int status = -1;
    const std::string out = test::RunCommand(command + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    // Every report was printed and read.
    for (int shift = 0; shift < 8; ++shift) {
        EXPECT_NE(out.find("report-" + std::to_string(shift) + ": "), std::string::npos) << out;
    }
}

}  // namespace
}  // namespace quillmere
