// The migration report without a data source: dates read back as the tables
// write them, table bytes cut into lines however they arrive, the archive's
// SHA-256, and the findings and figures of small books made one fault at a
// time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "report/LedgerScans.h"
#include "report/MigrationReport.h"
#include "report/ReportHtml.h"
#include "report/ReportJson.h"
#include "report/ReportRun.h"
#include "report/Sha256.h"
#include "report/TableLines.h"
#include "sage/DatePicture.h"
#include "support/TempDir.h"

namespace quillmere {
namespace {

// --- Dates as the tables write them --------------------------------------------

TEST(ReadDates, TheTextsThePictureWritesReadBackAndNothingElse) {
    // Only the month names are set, so pictures with MMMM or MMM read and write the German names,
    // while other settings keep their defaults.
    RegionalSettings german;
    german.monthNames = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                         "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
    german.abbreviatedMonthNames = {"Jan", "Feb", "Mär", "Apr", "Mai", "Jun",
                                    "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
    // The default settings are used for the English cases; these cases expect them to read
    // "Friday" and "Dec".
    const RegionalSettings english;
    // Each case gives a picture, a text and the settings to read it with, and either the date it
    // must read as or nullopt when the text must be refused.
    struct Case {
        std::string picture;
        std::string text;
        const RegionalSettings* settings;
        std::optional<CivilDate> date;
    } const cases[] = {
        {"dd/MM/yyyy", "01/04/2025", &english, CivilDate{2025, 4, 1}},
        {"d/M/yyyy", "1/4/2025", &english, CivilDate{2025, 4, 1}},
        {"yyyy-MM-dd", "2024-02-29", &english, CivilDate{2024, 2, 29}},
        {"MM/dd/yy", "12/31/49", &english, CivilDate{2049, 12, 31}},
        {"MM/dd/yy", "01/01/50", &english, CivilDate{1950, 1, 1}},
        {"dd. MMMM yyyy", "3. März 2026", &german, CivilDate{2026, 3, 3}},
        {"dddd, d MMM yyyy", "Friday, 11 Dec 2026", &english, CivilDate{2026, 12, 11}},
        {"dd'.'MM'.'yyyy", "11.12.2026", &english, CivilDate{2026, 12, 11}},
        // Not a date the picture writes, or no real date.
        {"dd/MM/yyyy", "", &english, std::nullopt},
        {"dd/MM/yyyy", "31/02/2025", &english, std::nullopt},
        {"dd/MM/yyyy", "29/02/2025", &english, std::nullopt},
        {"dd/MM/yyyy", "01/13/2025", &english, std::nullopt},
        {"dd/MM/yyyy", "01/04/2025 10:00:00", &english, std::nullopt},
        {"dd/MM/yyyy", "2025-04-01", &english, std::nullopt},
        {"dd.MM.yyyy", "01/04/2025", &english, std::nullopt},
        {"dd MMMM yyyy", "01 Maerz 2025", &german, std::nullopt},
    };
    // Two-digit years split at 50: "49" reads as 2049 and "50" as 1950. The refused texts include
    // a trailing time, a different order or separator, 31 February, 29 February in 2025 (not a
    // leap year), month 13, and a German month name without its umlaut.
    for (const Case& c : cases) {
        // Names the picture and text in any failure inside the loop, so the case that broke can be
        // found.
        SCOPED_TRACE(c.picture + " " + c.text);
        EXPECT_EQ(ParseDatePicture(c.text, c.picture, *c.settings), c.date);
    }
    // Every day of four years (a leap year among them), written and read
    // back, in several pictures; each a day after the one before.
    for (const std::string picture : {"dd/MM/yyyy", "d MMM yyyy", "yyyy-MM-dd", "dddd d MMMM yy"}) {
        // Starts one day before the first day written, so the first successful read must equal 1
        // January 2023's count.
        long long previous = DaysSinceEpoch({2022, 12, 31});
        for (int year = 2023; year <= 2026; ++year) {
            for (int month = 1; month <= 12; ++month) {
                // Runs to 31 in every month, so texts such as 31 February are formatted too.
                // Whatever they read back as, they must not be taken for the day asked for.
                for (int day = 1; day <= 31; ++day) {
                    const std::string text = FormatDatePicture(year, month, day, picture, english);
                    const auto date = ParseDatePicture(text, picture, english);
                    // Days past the month's end are no dates.
                    const bool real = day <= 28 || (date && date->day == day);
                    if (!real) {
                        continue;
                    }
                    // ASSERT stops the loops at the first wrong date instead of reporting hundreds
                    // of follow-on failures.
                    ASSERT_EQ(date, (CivilDate{year, month, day})) << picture << " " << text;
                    // Each real day must be exactly one day after the one before. A skipped or
                    // repeated day breaks the chain from that point on.
                    ASSERT_EQ(DaysSinceEpoch(*date), ++previous) << text;
                }
            }
        }
        // The chain ends on 31 December 2026 only if all 1461 days of 2023 to 2026, with 29
        // February 2024 among them, were read once each and in order.
        EXPECT_EQ(previous, DaysSinceEpoch({2026, 12, 31}));
    }
}

TEST(ReadDates, DaysBetweenDatesCountLeapYears) {
    // Days are counted from 1 January 1970 as day 0, and earlier dates are negative. 2000 is a
    // leap year because it divides by 400, so 28 February to 1 March is 2 days. 1900 divides by
    // 100 but not by 400, so the same span is 1 day. No 29 February falls between December 2025
    // and December 2026, so that year is 365 days.
    EXPECT_EQ(DaysSinceEpoch({1970, 1, 1}), 0);
    EXPECT_EQ(DaysSinceEpoch({2000, 3, 1}) - DaysSinceEpoch({2000, 2, 28}), 2);
    EXPECT_EQ(DaysSinceEpoch({1900, 3, 1}) - DaysSinceEpoch({1900, 2, 28}), 1);
    EXPECT_EQ(DaysSinceEpoch({2026, 12, 11}) - DaysSinceEpoch({2025, 12, 11}), 365);
    EXPECT_EQ(DaysSinceEpoch({1969, 12, 31}), -1);
}

// --- Lines of a table -----------------------------------------------------------

TEST(TableLines, CutTheSameLinesWhateverBlocksTheBytesComeIn) {
    // A quoted value may hold a line break and doubled quotes; the last line
    // may lack its CR LF.
    const std::string bytes =
        "A,B,C\r\n\"1\",\"two, "
        "\"\"quoted\"\"\",3.5\r\n\"x\r\ny\",,\r\n\"\",\"\"\"\",-1\r\nlast,line";
    // Quotes are stripped and a doubled quote becomes one. A CR LF inside quotes stays in the
    // value, empty fields are kept, and the last line counts even without its CR LF.
    const std::vector<std::vector<std::string>> expected = {
        {"A", "B", "C"},  {"1", "two, \"quoted\"", "3.5"}, {"x\r\ny", "", ""}, {"", "\"", "-1"},
        {"last", "line"},
    };
    // Every block size from 1 byte to the whole text is tried. So every split point is met,
    // including between a CR and its LF and between the two quotes of a doubled quote.
    for (std::size_t block = 1; block <= bytes.size(); ++block) {
        SCOPED_TRACE("blocks of " + std::to_string(block));
        std::vector<std::vector<std::string>> lines;
        std::vector<long long> numbers;
        // One LineFields is reused for every line; each field is copied into a std::string before
        // the next Split.
        LineFields fields;
        // The callback gets each logical line and its number. The line break inside the quoted
        // "x\r\ny" does not advance the count, so the five lines are numbered 1 to 5.
        TableLines cut([&](std::string_view line, long long number) {
            fields.Split(line);
            std::vector<std::string> values;
            for (std::size_t i = 0; i < fields.Size(); ++i) {
                values.emplace_back(fields[i]);
            }
            lines.push_back(values);
            numbers.push_back(number);
        });
        for (std::size_t at = 0; at < bytes.size(); at += block) {
            cut.Feed(std::string_view(bytes).substr(at, block));
        }
        // Finish delivers "last,line", which has no CR LF to end it.
        cut.Finish();
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(numbers, (std::vector<long long>{1, 2, 3, 4, 5}));
    }
}

// --- SHA-256 --------------------------------------------------------------------

TEST(Sha256, KnownDigestsWhateverPiecesTheBytesComeIn) {
    // The texts are 0, 3, 56 and 1,000,000 bytes long. 56 bytes needs a second 64-byte block for
    // the padding, and the longest text spans many thousands of blocks.
    const struct {
        std::string text;
        std::string digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        // Pieces of 63, 64 and 65 bytes fall just short of, exactly on and just past SHA-256's
        // 64-byte block. So Add must carry part-filled blocks from one call to the next and give
        // the same digest for every split.
        for (const std::size_t piece : {std::size_t(1), std::size_t(63), std::size_t(64),
                                        std::size_t(65), std::size_t(4096)}) {
            // The million-byte text is fed only in pieces of 64 bytes or more; pieces of 1 byte
            // would mean a million calls to Add.
            if (c.text.size() > 100000 && piece < 64) {
                continue;
            }
            Sha256 sha;
            for (std::size_t at = 0; at < c.text.size(); at += piece) {
                sha.Add(std::string_view(c.text).substr(at, piece));
            }
            EXPECT_EQ(sha.Hex(), c.digest) << c.text.size() << " bytes in pieces of " << piece;
        }
    }
}

// --- Findings of small books -----------------------------------------------------

// Books that are right in every way a finding checks, exported on
// 2026-12-11: one customer owing 150 (an invoice of 200 less a credit note
// of 50), one never used, one supplier owed 300, balanced nominal accounts
// whose control accounts agree with the ledgers, a bank payment, a payment
// and a receipt.
struct Books {
    // The nominal balances sum to zero: 150 + 100 - 300 - 150 + 200. Debtors control 1100 holds
    // 150, the customer balance, and creditors control 2100 holds -300 against the supplier's 300.
    // Each transaction has two lines sharing one number and outstanding amount, one on a control
    // or bank account and one on a sales, purchases or bank account.
    std::map<Ledger, std::string> tables = {
        {Ledger::SalesAccounts,
         "ACCOUNT_CODE,ACCOUNT_NAME,CREDIT_LIMIT,ACCOUNT_ON_HOLD,BALANCE\r\n"
         "\"C1\",\"Cust One\",1000,0,150\r\n"
         "\"C2\",\"Cust Two\",0,0,0\r\n"},
        {Ledger::SalesTransactions,
         "TRANSACTION_NO,TRANSACTION_TYPE,TRANSACTION_DATE, ACCOUNT,INV_REF,NOMINAL,OUTSTANDING\r\n"
         "\"1\",\"SI\",\"01/12/2026\",\"C1\",\"INV1\",\"1100\",200\r\n"
         "\"1\",\"SI\",\"01/12/2026\",\"C1\",\"INV1\",\"4000\",200\r\n"
         "\"2\",\"SC\",\"01/10/2026\",\"C1\",\"CN1\",\"1100\",50\r\n"
         "\"2\",\"SC\",\"01/10/2026\",\"C1\",\"CN1\",\"4000\",50\r\n"},
        {Ledger::PurchaseAccounts,
         "ACCOUNT_CODE,ACCOUNT_NAME,CREDIT_LIMIT,ACCOUNT_ON_HOLD,BALANCE\r\n"
         "\"S1\",\"Supp One\",0,0,300\r\n"},
        {Ledger::PurchaseTransactions,
         "TRANSACTION_NO,TRANSACTION_TYPE,TRANSACTION_DATE, ACCOUNT,INV_REF,NOMINAL,OUTSTANDING\r\n"
         "\"3\",\"PI\",\"15/08/2026\",\"S1\",\"P100\",\"2100\",300\r\n"
         "\"3\",\"PI\",\"15/08/2026\",\"S1\",\"P100\",\"5000\",300\r\n"},
        {Ledger::NominalAccounts,
         "ACCOUNT_REF,ACCOUNT_NAME,ACCOUNT_TYPE,BALANCE,CATEGORY\r\n"
         "\"1100\",\"Debtors Control Account\",0,150,\"Current Assets\"\r\n"
         "\"1200\",\"Bank Current Account\",0,100,\"Current Assets\"\r\n"
         "\"2100\",\"Creditors Control Account\",0,-300,\"Current Liabilities\"\r\n"
         "\"4000\",\"Sales\",0,-150,\"Sales\"\r\n"
         "\"5000\",\"Purchases\",0,200,\"Purchases\"\r\n"},
        {Ledger::OtherTransactions,
         "TRANSACTION_NO,TRANSACTION_TYPE,TRANSACTION_DATE, ACCOUNT,INV_REF,NOMINAL,OUTSTANDING\r\n"
         "\"4\",\"BP\",\"05/11/2026\",\"1200\",\"\",\"5000\",0\r\n"
         "\"4\",\"BP\",\"05/11/2026\",\"1200\",\"\",\"1200\",0\r\n"},
        {Ledger::Payments,
         "REFERENCE,DATE,BANK CODE,TX REF,AMOUNT\r\n\"7\",\"05/11/2026\",\"1200\",\"P100\",10\r\n"},
        {Ledger::Receipts,
         "REFERENCE,DATE,BANK CODE,TX REF,AMOUNT\r\n\"8\",\"06/11/2026\",\"1200\",\"INV1\",20\r\n"},
    };

    // Replaces the first `from` in a table by `to` (every one with `all`).
    Books& Change(Ledger table, const std::string& from, const std::string& to, bool all = false) {
        // at() throws std::out_of_range for a ledger not in the map; every ledger has a table
        // here.
        std::string& text = tables.at(table);
        // The search resumes after the inserted text, so a replacement that contains `from` is not
        // replaced again.
        for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
            text.replace(at, from.size(), to);
            at += to.size();
            // Without `all`, the first replacement ends the call, so the expectation below is
            // reached only if nothing matched.
            if (!all) {
                return *this;
            }
        }
        // Fails when a single replacement found nothing to replace. With `all` set, the check
        // always passes, even if nothing matched.
        EXPECT_TRUE(all) << "no " << from;
        return *this;
    }

    // Builds one scan per ledger in AllLedgers order, feeding each table whole and then finishing
    // it, before the report is made. The export date of 11 December 2026 is the day ages are
    // counted from and the limit for future dates. No control totals are given.
    MigrationReport Report() const {
        DateReading dates;
        dates.picture = "dd/MM/yyyy";
        dates.exportDate = {2026, 12, 11};
        std::vector<std::unique_ptr<TableScan>> scans;
        for (const Ledger ledger : AllLedgers) {
            // emplace_back returns a reference to the new unique_ptr, so the scan is fed where it
            // is stored.
            auto& scan = scans.emplace_back(MakeTableScan(ledger, TableName(ledger), dates));
            scan->Feed(tables.at(ledger));
            scan->Finish();
        }
        ReportHeader header;
        header.exportDate = dates.exportDate;
        return MakeMigrationReport(header, scans, ControlTotals(),
                                   {"Sales", "Purchases", "Current Assets", "Current Liabilities"});
    }

    // Tables are named by the ledger's enum value, so the findings expect names like "table0.csv"
    // and "table6.csv".
    static std::string TableName(Ledger ledger) {
        return "table" + std::to_string(static_cast<int>(ledger)) + ".csv";
    }
};

// "code:count" for every error and warning.
std::vector<std::string> Problems(const MigrationReport& report) {
    std::vector<std::string> problems;
    for (const Finding& f : report.findings) {
        // Notes are left out, so books with no faults compare equal to an empty list. Problems
        // keep the report's order of findings.
        if (f.severity != Severity::Note) {
            problems.push_back(f.code + ":" + std::to_string(f.count));
        }
    }
    return problems;
}

// Returns the first finding with the code, or nullptr. Some callers dereference it at once, which
// assumes the finding exists.
const Finding* FindingOf(const MigrationReport& report, const std::string& code) {
    for (const Finding& f : report.findings) {
        if (f.code == code) {
            return &f;
        }
    }
    return nullptr;
}

// The value of `key` in the finding's item `i`.
std::string ItemText(const Finding& f, std::size_t i, const std::string& key) {
    // items.at(i) throws when the finding has fewer items. A missing key returns "(no key)" text,
    // so the comparison fails with a readable value.
    for (const auto& [name, value] : f.items.at(i)) {
        if (name == key) {
            return value.text;
        }
    }
    return "(no " + key + ")";
}

TEST(Findings, RightBooksHaveNotesOnly) {
    const MigrationReport report = Books().Report();
    EXPECT_EQ(Problems(report), std::vector<std::string>{});
    std::vector<std::string> notes;
    for (const Finding& f : report.findings) {
        notes.push_back(f.code);
    }
    // Only two findings appear: C2 as never used, since it has a zero balance and no transactions,
    // and the history note.
    EXPECT_EQ(notes, (std::vector<std::string>{"never-used", "history"}));
    // The never-used item names the account by its code.
    EXPECT_EQ(ItemText(*FindingOf(report, "never-used"), 0, "account"), "C2");
}

TEST(Findings, EachFaultIsFoundAndNamed) {
    using L = Ledger;
    // Each case applies one fault to fresh books and lists the errors and warnings expected, in
    // the report's order.
    const struct Case {
        const char* name;
        std::function<void(Books&)> fault;
        std::vector<std::string> problems;  // errors and warnings, "code:count"
    } cases[] = {
        {"a balance a penny out",
         [](Books& b) { b.Change(L::NominalAccounts, ",100,", ",100.01,"); },
         {"trial-balance:1"}},
        {"an invoice on an account that is not there",
         [](Books& b) {
             // Only the invoice lines pair C1 with INV1, so C1 keeps just the credit note. Its
             // open items come to -50 against a balance of 150.
             b.Change(L::SalesTransactions, "\"C1\",\"INV1\"", "\"C9\",\"INV1\"", true);
         },
         // Its account is one invoice short, and the unknown one is listed
         // once for its two journal lines.
         {"unknown-account:1", "balance-outstanding:1"}},
        {"a journal line to no nominal account",
         [](Books& b) { b.Change(L::PurchaseTransactions, "\"5000\"", "\"5999\""); },
         {"unknown-nominal:1"}},
        {"a bank code that is no nominal account",
         [](Books& b) { b.Change(L::Receipts, "\"1200\"", "\"1210\""); },
         {"unknown-bank:1"}},
        {"an account outside every category",
         [](Books& b) { b.Change(L::NominalAccounts, "\"Purchases\"\r\n", "\"\"\r\n"); },
         {"no-category:1"}},
        {"a customer balance that is not its open items",
         [](Books& b) {
             // Raising the customer, debtors control and sales balances by 10 together keeps the
             // trial balance and debtors control agreeing. Only the customer's balance against its
             // open items (150) differs.
             b.Change(L::SalesAccounts, ",150\r\n", ",160\r\n");
             b.Change(L::NominalAccounts, "Account\",0,150,", "Account\",0,160,");
             b.Change(L::NominalAccounts, ",-150,", ",-160,");
         },
         {"balance-outstanding:1"}},
        {"a debtors control account out of step",
         [](Books& b) {
             // Debtors control falls by 10 and the bank rises by 10, so the nominal ledger still
             // balances. The control account no longer matches the customer total of 150.
             b.Change(L::NominalAccounts, "Account\",0,150,", "Account\",0,140,");
             b.Change(L::NominalAccounts, ",100,", ",110,");
         },
         {"debtors-control:1"}},
        {"a creditors control account out of step",
         [](Books& b) {
             // Creditors control moves to -290 against a supplier total of 300, and the bank takes
             // the other 10 so the trial balance holds.
             b.Change(L::NominalAccounts, ",-300,", ",-290,");
             b.Change(L::NominalAccounts, ",100,", ",90,");
         },
         {"creditors-control:1"}},
        {"a bank payment next year",
         [](Books& b) { b.Change(L::OtherTransactions, "05/11/2026", "05/11/2027", true); },
         {"future-date:1"}},
        {"a bank payment with no date",
         [](Books& b) { b.Change(L::OtherTransactions, "05/11/2026", "", true); },
         {"no-date:1"}},
        {"a date that is none",
         [](Books& b) { b.Change(L::OtherTransactions, "05/11/2026", "31/02/2026", true); },
         {"no-date:1"}},
        {"an invoice reference used twice",
         [](Books& b) {
             b.Change(L::PurchaseTransactions, "", "");
             // Adds a second PI under a new transaction number that reuses reference P100 on one
             // line. Its outstanding is 0, so the supplier's balance still matches.
             b.tables.at(L::PurchaseTransactions) +=
                 "\"9\",\"PI\",\"16/08/2026\",\"S1\",\"P100\",\"5000\",0\r\n";
         },
         {"duplicate-reference:1"}},
        {"the same reference on another type is no repeat",
         [](Books& b) { b.Change(L::SalesTransactions, "\"CN1\"", "\"INV1\"", true); },
         {}},
        {"a credit limit typed as all nines",
         [](Books& b) { b.Change(L::SalesAccounts, ",1000,", ",99999999999,"); },
         {"implausible-amount:1"}},
        {"a receipt of 1.36 quadrillion",
         [](Books& b) { b.Change(L::Receipts, ",20\r\n", ",1.36E15\r\n"); },
         {"implausible-amount:1"}},
        {"a limit of just under a thousand million is no slip",
         [](Books& b) { b.Change(L::SalesAccounts, ",1000,", ",999999999.9999,"); },
         {}},
    };
    // Within these cases, a credit limit of 99,999,999,999 and a receipt of 1.36E15 are flagged,
    // while 999,999,999.9999 is not. Reusing a reference across an SI and an SC is no duplicate.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Books books;
        // Fresh books for each case keep every fault alone, so each expected list is caused by
        // that one change.
        c.fault(books);
        const MigrationReport report = books.Report();
        EXPECT_EQ(Problems(report), c.problems);
    }
}

TEST(Findings, ItemsSayWhereAndWhat) {
    Books books;
    books.Change(Ledger::SalesTransactions, "\"C1\",\"INV1\"", "\"C9\",\"INV1\"", true);
    books.Change(Ledger::OtherTransactions, "05/11/2026", "05/11/2027", true);
    const MigrationReport report = books.Report();
    const Finding& unknown = *FindingOf(report, "unknown-account");
    EXPECT_EQ(ItemText(unknown, 0, "line"), "2");
    EXPECT_EQ(ItemText(unknown, 0, "transaction"), "1");
    EXPECT_EQ(ItemText(unknown, 0, "account"), "C9");
    EXPECT_EQ(ItemText(unknown, 0, "transactions"), "1");
    // The date is shown in year-month-day form whatever picture the table used.
    const Finding& future = *FindingOf(report, "future-date");
    EXPECT_EQ(ItemText(future, 0, "date"), "2027-11-05");
    EXPECT_EQ(ItemText(future, 0, "transaction"), "4");
    const Finding& owed = *FindingOf(report, "balance-outstanding");
    // Balance and open items are shown to two places: 150 against the credit note's -50.
    EXPECT_EQ(ItemText(owed, 0, "balance"), "150.00");
    EXPECT_EQ(ItemText(owed, 0, "outstanding"), "-50.00");
}

TEST(Findings, AmountsNoSmallBusinessHolds) {
    // From a thousand million up, either sign, however the table writes it.
    const struct {
        const char* text;
        bool implausible;
    } cases[] = {
        {"1000000000", true},
        {"-1000000000.00", true},
        {"+1000000000", true},
        {"1000000000000000000000", true},
        {"0001000000000.5", true},
        {"1E9", true},
        {"1E20", true},
        {"-1.36E15", true},
        {"999999999.9999", false},
        {"-999999999", false},
        {"0000000999999999", false},
        {"9.99E8", false},
        {"1E-20", false},
        {"150", false},
        {"", false},
        {"-", false},
        {"12345678901x", false},
        {"1000000000.5.5", false},
        {"ACCOUNT1234567890", false},
    };
    // A value is implausible from a thousand million upward in either sign. A leading sign,
    // leading zeros and an exponent are accepted. 9.99E8 is 999,000,000, so it is not flagged.
    // Text that is not a single number is never implausible: empty, a lone minus, trailing
    // letters, two points, or letters before digits.
    for (const auto& c : cases) {
        EXPECT_EQ(ImplausibleAmount(c.text), c.implausible) << c.text;
    }

    // Named by table, line, column, account and value; per column and
    // account once, with the lines that hold one.
    Books books;
    // ",0,150\r\n" matches only C1's row, so C1's balance becomes 1E20.
    books.Change(Ledger::SalesAccounts, ",0,150\r\n", ",0,1E20\r\n");
    // Both lines of transaction 3 get 4,000,000,000, yet they make one item with a count of 2
    // lines.
    books.Change(Ledger::PurchaseTransactions, ",300\r\n", ",4000000000\r\n", true);
    books.Change(Ledger::Payments, ",10\r\n", ",1360000000000000.5\r\n");
    const MigrationReport report = books.Report();
    const Finding* large = FindingOf(report, "implausible-amount");
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->severity, Severity::Warning);
    std::vector<std::string> items;
    for (std::size_t i = 0; i < large->items.size(); ++i) {
        std::string item;
        for (const char* key : {"table", "line", "column", "account", "value", "lines"}) {
            item += ItemText(*large, i, key) + " ";
        }
        items.push_back(item);
    }
    // Each item holds table, first line, column, account, value to two places and the number of
    // lines. 1E20 is written out in full, and the half in the payment shows as .50.
    EXPECT_EQ(items, (std::vector<std::string>{
                         "table0.csv 2 BALANCE C1 100000000000000000000.00 1 ",
                         "table3.csv 2 OUTSTANDING S1 4000000000.00 2 ",
                         "table6.csv 2 AMOUNT 1200 1360000000000000.50 1 ",
                     }));
    const std::string json = ReportJson(report);
    // The JSON holds the value as a quoted string, so every digit and the .50 survive.
    EXPECT_NE(json.find("\"value\": \"1360000000000000.50\""), std::string::npos) << json;
}

TEST(Findings, ControlAccountsByDefaultCodeOrByName) {
    // Moved to another code but still named as one: found by its name.
    Books byName;
    // Moving debtors control and its journal lines to 1105 keeps every line on a known nominal
    // account. The control account is then found only by its name.
    byName.Change(Ledger::NominalAccounts, "\"1100\"", "\"1105\"");
    byName.Change(Ledger::SalesTransactions, "\"1100\"", "\"1105\"", true);
    MigrationReport report = byName.Report();
    EXPECT_EQ(Problems(report), std::vector<std::string>{});
    EXPECT_EQ(FindingOf(report, "control-account-missing"), nullptr);

    // Named otherwise as well: none to compare with, which is a note.
    byName.Change(Ledger::NominalAccounts, "Debtors Control Account", "Trade Debtors");
    report = byName.Report();
    EXPECT_EQ(Problems(report), std::vector<std::string>{});
    const Finding* missing = FindingOf(report, "control-account-missing");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(ItemText(*missing, 0, "ledger"), "sales");
    EXPECT_EQ(ItemText(*missing, 0, "tried"), "1100");
}

TEST(Findings, NotesOnAccountsOnHoldOverTheirLimitAndMostlyUncategorised) {
    Books books;
    // C1 is put on hold with a limit of 100, below its balance of 150, which gives both notes.
    books.Change(Ledger::SalesAccounts, "\"Cust One\",1000,0,", "\"Cust One\",100,1,");
    MigrationReport report = books.Report();
    ASSERT_NE(FindingOf(report, "on-hold"), nullptr);
    ASSERT_NE(FindingOf(report, "over-credit-limit"), nullptr);
    // The limit is shown to two places.
    EXPECT_EQ(ItemText(*FindingOf(report, "over-credit-limit"), 0, "creditLimit"), "100.00");

    // Most accounts in no category: the chart was probably the wrong one.
    Books wrongChart;
    // Blanking three categories leaves four of the five accounts (1100, 1200, 2100, 4000) in none.
    // Only 5000 keeps its Purchases category, and the advice then points to a wrong chart.
    for (const char* category : {"\"Current Assets\"", "\"Current Liabilities\"", "\"Sales\""}) {
        wrongChart.Change(Ledger::NominalAccounts, category, "\"\"", true);
    }
    report = wrongChart.Report();
    const Finding* uncategorised = FindingOf(report, "no-category");
    ASSERT_NE(uncategorised, nullptr);
    EXPECT_EQ(uncategorised->count, 4);
    EXPECT_NE(uncategorised->advice.find("wrong chart"), std::string::npos);
}

TEST(Figures, TrialBalanceAgesBankAndHistory) {
    const MigrationReport report = Books().Report();
    const TrialBalance& tb = report.trialBalance;
    std::vector<std::string> categories;
    // Categories come in the order of the list given to the report. Current Assets is 150 + 100 =
    // 250 in debit, and both totals are 450.
    for (const TrialBalanceCategory& c : tb.categories) {
        categories.push_back(c.name + " " + c.debit.Text() + "/" + c.credit.Text());
    }
    EXPECT_EQ(categories, (std::vector<std::string>{"Sales 0.00/150.00", "Purchases 200.00/0.00",
                                                    "Current Assets 250.00/0.00",
                                                    "Current Liabilities 0.00/300.00"}));
    EXPECT_EQ(tb.debit.Text(), "450.00");
    EXPECT_EQ(tb.credit.Text(), "450.00");

    // The invoice of 200 is 10 days old, the credit note of 50 71 days; the
    // supplier's invoice 118 days. Each counts once for its two lines.
    ASSERT_EQ(report.agedDebtors.accounts.size(), 1u);
    // Counted from 11 December, the invoice of 1 December is 10 days old (band 0). The credit note
    // of 1 October is 71 days old (band 2). The supplier's invoice of 15 August is 118 days old
    // (band 3).
    const AgedAccount& c1 = report.agedDebtors.accounts[0];
    EXPECT_EQ(c1.account, "C1");
    std::vector<std::string> bands;
    for (const DecimalSum& band : c1.bands) {
        bands.push_back(band.Text());
    }
    EXPECT_EQ(bands, (std::vector<std::string>{"200.00", "0.00", "-50.00", "0.00", "0.00"}));
    EXPECT_EQ(report.agedDebtors.total.Text(), "150.00");
    EXPECT_EQ(report.agedCreditors.totals[3].Text(), "300.00");

    // The one bank holds the payment of 10 and the receipt of 20, and is named from nominal
    // account 1200.
    ASSERT_EQ(report.banks.size(), 1u);
    EXPECT_EQ(report.banks[0].name, "Bank Current Account");
    EXPECT_EQ(report.banks[0].payments, 1);
    EXPECT_EQ(report.banks[0].paid.Text(), "10.00");
    EXPECT_EQ(report.banks[0].received.Text(), "20.00");

    // Transactions are counted by number, not by line: four in all, one of each type, dated from
    // 15 August (the PI) to 1 December (the SI).
    EXPECT_EQ(report.history.transactions, 4);
    EXPECT_EQ(report.history.first, (CivilDate{2026, 8, 15}));
    EXPECT_EQ(report.history.last, (CivilDate{2026, 12, 1}));
    EXPECT_EQ(report.history.types,
              (std::map<std::string, long long>{{"BP", 1}, {"PI", 1}, {"SC", 1}, {"SI", 1}}));
}

TEST(Figures, AgeBandsAtTheirEdges) {
    const CivilDate day{2026, 12, 11};
    const struct {
        std::optional<CivilDate> date;
        int band;
    } cases[] = {
        {CivilDate{2027, 1, 1}, 0},
        {CivilDate{2026, 12, 11}, 0},
        {CivilDate{2026, 11, 11}, 0},
        {CivilDate{2026, 11, 10}, 1},
        {CivilDate{2026, 10, 12}, 1},
        {CivilDate{2026, 10, 11}, 2},
        {CivilDate{2026, 9, 12}, 2},
        {CivilDate{2026, 9, 11}, 3},
        {CivilDate{2026, 8, 13}, 3},
        {CivilDate{2026, 8, 12}, 4},
        {std::nullopt, 4},
    };
    // Bands run from 0 to 30 days, 31 to 60, 61 to 90, 91 to 120, and over 120. 11 November is 30
    // days back (band 0), 10 November 31 (band 1), 11 October 61 (band 2), 11 September 91 (band
    // 3), 13 August 120 (band 3) and 12 August 121 (band 4). Future dates fall in band 0, and a
    // missing date falls in the oldest band.
    for (const auto& c : cases) {
        EXPECT_EQ(AgeBand(c.date, day), c.band) << (c.date ? IsoDate(*c.date) : "no date");
    }
}

TEST(Pages, TheJsonAndHtmlHoldEveryTextSafely) {
    Books books;
    // The CSV doubled quotes read as single quotes, so the name becomes <b>Tom & "Jerry"</b>
    // followed by one backslash.
    books.Change(Ledger::SalesAccounts, "\"Cust Two\"", "\"<b>Tom & \"\"Jerry\"\"</b>\\\"");
    const MigrationReport report = books.Report();
    const std::string json = ReportJson(report);
    // JSON escapes the quotes and the backslash but leaves < and & as they are.
    EXPECT_NE(json.find(R"("name": "<b>Tom & \"Jerry\"</b>\\")"), std::string::npos) << json;
    const std::string html = ReportHtml(report);
    // HTML escapes <, >, & and the quote, but leaves the backslash as it is.
    EXPECT_NE(html.find("&lt;b&gt;Tom &amp; &quot;Jerry&quot;&lt;/b&gt;\\"), std::string::npos);
    EXPECT_EQ(html.find("<b>Tom"), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    for (const char* section : {"header", "findings", "control-totals", "trial-balance",
                                "aged-debtors", "aged-creditors", "bank", "history"}) {
        // Every section of the page must be present, each under its own id.
        EXPECT_NE(html.find(std::string("<section id=\"") + section + "\">"), std::string::npos)
            << section;
    }
}

TEST(Pages, MoneyToThePennyMarkedWhenTheExactFigureHasMore) {
    const struct {
        const char* exact;
        const char* shown;
        bool more;
    } cases[] = {
        {"0", "0.00", false},
        {"1102800.624", "1,102,800.62", true},
        {"1006031.8335", "1,006,031.83", true},
        {"34872.6033334833333", "34,872.60", true},
        {"0.005", "0.01", true},
        {"-0.005", "-0.01", true},
        {"-0.004", "0.00", true},
        {"999.995", "1,000.00", true},
        {"-999999.999", "-1,000,000.00", true},
        {"12.5", "12.50", false},
        {"-1234567.89", "-1,234,567.89", false},
        {"100000000000000000000", "100,000,000,000,000,000,000.00", false},
    };
    // Rounding is half away from zero: 0.005 gives 0.01 and -0.005 gives -0.01. 999.995 carries
    // into a new thousands group. -0.004 shows as 0.00 with no sign but is still marked. 12.5 has
    // no digit beyond the penny, so it is not marked.
    for (const auto& c : cases) {
        DecimalSum sum;
        ASSERT_TRUE(sum.Add(c.exact)) << c.exact;
        const ShownMoney shown = ShowMoney(sum);
        EXPECT_EQ(shown.text, c.shown) << c.exact;
        EXPECT_EQ(shown.more, c.more) << c.exact;
    }

    // Every money cell of the trial balance, the aged tables and the bank
    // has two places; a figure with more carries the mark and its exact
    // value, which the JSON file holds as it is.
    Books books;
    // 100.004 and 199.996 still sum to 300, so the trial balance stays balanced while both figures
    // carry extra places.
    books.Change(Ledger::NominalAccounts, ",100,", ",100.004,");
    books.Change(Ledger::NominalAccounts, ",200,", ",199.996,");
    books.Change(Ledger::SalesTransactions, ",200\r\n", ",200.0061\r\n", true);
    books.Change(Ledger::Receipts, ",20\r\n", ",34872.6033\r\n");
    const MigrationReport report = books.Report();
    const std::string html = ReportHtml(report);
    // Group 1 is the optional title, group 2 the exact value inside it, group 3 the shown text and
    // group 4 the optional mark.
    const std::regex cell(
        "<td class=\"n m\"( title=\"([^\"]*)\")?>([^<]*)(<span "
        "class=\"mark\">\\*</span>)?</td>");
    const std::regex penny("-?[0-9]{1,3}(,[0-9]{3})*\\.[0-9]{2}");
    std::map<std::string, std::string> marked;  // shown: exact
    int cells = 0;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), cell);
         it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        ++cells;
        // An empty cell is a zero, which the page leaves blank.
        if (m[3].str().empty()) {
            continue;  // a zero left blank
        }
        EXPECT_TRUE(std::regex_match(m[3].str(), penny)) << m[0];
        // A title with the exact value appears only together with the mark, and the mark only with
        // the title.
        EXPECT_EQ(m[1].matched, m[4].matched) << m[0];
        if (m[4].matched) {
            marked[m[3].str()] = m[2].str();
        }
    }
    // 2 x (5 accounts + 4 categories + totals), 2 x 2 x 6 aged, 2 bank, and
    // the balance and outstanding of the customer whose invoice now differs.
    EXPECT_EQ(cells, 20 + 24 + 2 + 2);
    // No money cell may hold the mark without any shown figure.
    EXPECT_EQ(html.find("<td class=\"n m\"><span"), std::string::npos);
    EXPECT_EQ(marked["100.00"], "100.004");
    EXPECT_EQ(marked["200.00"], "199.996");
    EXPECT_EQ(marked["34,872.60"], "34872.6033");
    // Both lines of the invoice carry 200.0061, but the invoice is aged once.
    EXPECT_EQ(marked["200.01"], "200.0061");  // the invoice, aged
    // The debtor's total is 200.0061 - 50 = 150.0061, which rounds to 150.01.
    EXPECT_EQ(marked["150.01"], "150.0061");  // the debtor's total
    EXPECT_NE(html.find("class=\"legend\""), std::string::npos);
    const std::string json = ReportJson(report);
    // The JSON holds each exact figure as written, not rounded.
    for (const char* exact : {"\"debit\": \"100.004\"", "\"debit\": \"199.996\"",
                              "\"amount\": \"34872.6033\"", "\"total\": \"150.0061\""}) {
        EXPECT_NE(json.find(exact), std::string::npos) << exact;
    }
    // Right books: nothing to mark.
    EXPECT_EQ(ReportHtml(Books().Report()).find("class=\"mark\""), std::string::npos);
}

TEST(Pages, ColumnHeadingsAreWordsAndBlankCodesSaySo) {
    // Every finding that items of these books make, each with a blank code.
    Books books;
    // Each change below is meant to give one of the report's item tables a blank code or blank
    // cell to show.
    books.Change(Ledger::SalesTransactions, "\"C1\",\"INV1\"", "\"\",\"INV1\"", true);
    // Debtors control drops by 10 and creditors control rises by 10, so both controls differ while
    // the trial balance still balances.
    books.Change(Ledger::NominalAccounts, "Account\",0,150,", "Account\",0,140,");
    books.Change(Ledger::NominalAccounts, ",-300,", ",-290,");
    books.Change(Ledger::NominalAccounts, "\"Purchases\"\r\n", "\"\"\r\n");
    books.Change(Ledger::OtherTransactions, "05/11/2026", "", true);
    books.Change(Ledger::Receipts, "\"1200\"", "\"\"");
    books.Change(Ledger::SalesAccounts, ",1000,", ",99999999999,");
    const MigrationReport report = books.Report();
    const std::string html = ReportHtml(report);
    const std::regex heading("<th[^>]*>([^<]*)</th>");
    std::set<std::string> headings;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), heading);
         it != std::sregex_iterator(); ++it) {
        headings.insert((*it)[1].str());
    }
    for (const std::string& h : headings) {
        // A heading starts with a capital (or a figure) and holds no field
        // name's hump.
        EXPECT_TRUE(h.empty() || !std::islower(static_cast<unsigned char>(h.front()))) << h;
        EXPECT_FALSE(std::regex_search(h, std::regex("[a-z][A-Z]"))) << h;
    }
    // Each of these headings must be present.
    for (const char* wanted : {"Ledger total", "Bank code", "Amount", "Date as written"}) {
        EXPECT_EQ(headings.count(wanted), 1u) << wanted;
    }
    EXPECT_EQ(html.find("ledgerTotal"), std::string::npos);
    // The unknown blank account and bank code, the missing date.
    EXPECT_NE(html.find("<td>(blank)</td><td class=\"n\">1</td></tr>"), std::string::npos);
    // Receipt 8 with its blank bank code.
    EXPECT_NE(html.find("<td>8</td><td>(blank)</td>"), std::string::npos);
    // The bank payment's missing date, shown as "(blank)" in a free-text cell.
    EXPECT_NE(html.find("<td class=\"free\">(blank)</td>"), std::string::npos);
}

TEST(Pages, AFloatingSumThatAgreesSaysWhyItLooksOtherwise) {
    ControlTotals totals;
    TableTotals table;
    table.fileName = "Payments.csv";
    table.records = 3;
    table.sourceRecords = 3;
    table.recordsAgreement = Agreement::Agrees;
    // Builds one money column: `written` is the exact decimal sum, and the compared text stands
    // for both the source sum and the compared sum.
    const auto money = [](const char* written, const char* compared, Agreement agreement) {
        MoneyTotals m;
        m.name = "AMOUNT";
        m.written.Add(written);
        m.sourceSum = compared;
        m.comparedSum = compared;
        m.agreement = agreement;
        return m;
    };
    // The first two agree, but their figures differ by about 35,497.26 and by 3.89. The third is
    // the same number with extra zeros. The fourth is marked Differs.
    table.money = {money("100000000000000000000", "100000000000000035497.26001", Agreement::Agrees),
                   money("1360000000000449.69", "1360000000000445.8", Agreement::Agrees),
                   money("705981.33", "705981.3300", Agreement::Agrees),
                   money("10", "12", Agreement::Differs)};
    totals.tables.push_back(table);
    DateReading dates;
    dates.picture = "dd/MM/yyyy";
    ReportHeader header;
    // No scans and no categories are given, so the page comes from the control totals alone.
    const MigrationReport report =
        MakeMigrationReport(header, std::vector<std::unique_ptr<TableScan>>(), totals, {});
    const std::string html = ReportHtml(report);
    const std::regex why("<tr class=\"why\"><td></td><td colspan=\"3\">([^<]*)</td></tr>");
    std::vector<std::string> reasons;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), why);
         it != std::sregex_iterator(); ++it) {
        reasons.push_back((*it)[1].str());
    }
    // The two that visibly differ, and not the exact one nor the one that
    // does not agree.
    ASSERT_EQ(reasons.size(), 2u) << html;
    // The first reason gives the gap rounded to pennies and says it is within floating-point
    // precision.
    EXPECT_NE(reasons[0].find("floating-point value"), std::string::npos) << reasons[0];
    EXPECT_NE(reasons[0].find("by about 35,497.26, which is within that precision"),
              std::string::npos)
        << reasons[0];
    // The second gap is 1360000000000449.69 - 1360000000000445.8 = 3.89.
    EXPECT_NE(reasons[1].find("by 3.89, which"), std::string::npos) << reasons[1];
}

// --- The run's report ---------------------------------------------------------------

TEST(ReportRun, ReadsATableAgainWhenItsBytesDidNotAllArriveAndFailsSafelyWithout) {
    test::TempDir dir;
    const std::string table =
        "REFERENCE,DATE,BANK CODE,TX REF,AMOUNT\r\n"
        "\"7\",\"05/11/2026\",\"1200\",\"P100\",10\r\n"
        "\"9\",\"06/11/2026\",\"1200\",\"P101\",2.5\r\n";
    // The report files are named after the archive: ".zip" gives way to ".report.html" and
    // ".report.json" in the same folder.
    const std::string tablePath = dir / "Payments.csv";
    const std::string archive = dir / "Books_11122026_1030.zip";
    WriteWholeFile(tablePath, table);
    WriteWholeFile(archive, "an archive");
    DateReading dates;
    dates.picture = "dd/MM/yyyy";
    dates.exportDate = {2026, 12, 11};

    // Half the bytes, and never the last block: the file is read again.
    ReportRun run(dates);
    // The reader takes a block of bytes and a flag marking the last block.
    const auto reader = run.AddTable(Ledger::Payments, "Payments.csv", tablePath);
    // Only half the table arrives, and never with the last-block flag, so the scan is left
    // incomplete.
    reader(std::string_view(table).substr(0, table.size() / 2), false);
    // Reads the table again from its path, so both payments are counted: 10 + 2.5 = 12.50.
    run.CompleteFromFiles();
    // Write hashes the archive and writes both report files next to it.
    const ReportOutcome outcome = run.Write({}, archive, ControlTotals(), {});
    EXPECT_EQ(outcome.htmlPath, dir / "Books_11122026_1030.report.html");
    EXPECT_EQ(outcome.jsonPath, dir / "Books_11122026_1030.report.json");
    ASSERT_EQ(run.Report().banks.size(), 1u);
    EXPECT_EQ(run.Report().banks[0].payments, 2);
    EXPECT_EQ(run.Report().banks[0].paid.Text(), "12.50");
    // The byte count is the whole file's, not the half fed through the reader.
    EXPECT_EQ(run.Report().tables[0].bytes, static_cast<long long>(table.size()));
    EXPECT_EQ(run.Report().header.archiveSha256,  // of "an archive"
              "9e691d5adacf0e102f203100842ffaba4e2a7dfe3dbd536827d3c0db8c7e88f1");
    // "an archive" is 10 bytes long.
    EXPECT_EQ(run.Report().header.archiveBytes, 10);
    EXPECT_TRUE(FileExists(outcome.jsonPath));
    EXPECT_TRUE(FileExists(outcome.htmlPath));

    // Gone before it could be read again: no report, and a reason.
    DeleteFileAt(outcome.jsonPath);
    DeleteFileAt(outcome.htmlPath);
    ReportRun lost(dates);
    lost.AddTable(Ledger::Payments, "Payments.csv", dir / "missing.csv");
    // The table cannot be read again, so completing from files throws.
    EXPECT_THROW(lost.CompleteFromFiles(), EInOutError);
    lost.Fail("File not found.");
    // Once the run has failed, Write throws instead of writing a report.
    EXPECT_THROW(lost.Write({}, archive, ControlTotals(), {}), Exception);
    EXPECT_FALSE(FileExists(outcome.jsonPath));
    EXPECT_FALSE(FileExists(outcome.htmlPath));
}

}  // namespace
}  // namespace quillmere
