// quillmere-export walking the pages up to the login, where no database is
// needed: the page checks, the company chooser answered by --company, and
// the command line itself. Each case runs the real program.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "ExportProgram.h"
#include "support/TempDir.h"

namespace quillmere {
namespace {

using test::FileText;
using test::MakeSageHome;
using test::ProgramResult;
using test::RunExport;
using test::TempDir;

const std::string VersionPageLog =
    "Windows version detected as:[0-9]+\\.[0-9]+\r\nSage Object Created\r\n"
    "Current Home directory is [^\r]*\r\nVersion is 17\r\n";
const std::string StartLog =
    "Using Default Home Dir\r\nWizard Started at [0-9]{2}/[0-9]{2}/[0-9]{2} "
    "[0-9]{2}:[0-9]{2}:[0-9]{2}\r\n" +
    VersionPageLog;

class ExportPages : public ::testing::Test {
  protected:
    TempDir dir;
    std::string work = dir.mkdir("work");

    ProgramResult run(std::vector<std::string> args) {
        args.insert(args.end(), {"--work-dir", work, "--sage-version", "17", "--user", "manager"});
        return RunExport({args, {}, {}, false});
    }
    std::string log() const { return FileText(work + "/WizardDebug.log"); }
};

TEST_F(ExportPages, AHomeDirectoryWithoutACompanyListStopsAtTheLocatePage) {
    const std::string empty = dir.mkdir("not sage");
    dir.mkdir("not sage/COMPANY");  // a directory of that name does not count
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--home", empty}, std::vector<std::string>{}}) {
        std::remove((work + "/WizardDebug.log").c_str());
        const ProgramResult r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Error: Sage Home Directory Has not been found.\n");
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(std::regex_match(log(), std::regex(StartLog))) << log();
    }
}

TEST_F(ExportPages, CompanyChoicesThatTheOptionsDoNotAnswerAreUsageErrors) {
    const std::string two =
        MakeSageHome(dir, {{"Wren & Hollis Joinery Ltd", "Co 1"}, {"Hollis Properties", "Co_2"}});
    TempDir one;
    const std::string single = MakeSageHome(one, {{"Acme Ltd", "Acme"}});
    struct Case {
        std::string home;
        std::vector<std::string> extra;
        std::string err;
    } cases[] = {
        {two,
         {},
         "quillmere-export: the Sage home directory lists 2 companies; choose one with "
         "--company: \"Wren & Hollis Joinery Ltd\", \"Hollis Properties\"\n"},
        {two,
         {"--company", "Hollis"},
         "quillmere-export: --company: no company is named \"Hollis\"; the companies are \"Wren & "
         "Hollis Joinery Ltd\", \"Hollis Properties\"\n"},
        {single,
         {"--company", "Acme"},
         "quillmere-export: --company: no company is named \"Acme\"; the company is \"Acme "
         "Ltd\"\n"},
    };
    for (const Case& c : cases) {
        std::remove((work + "/WizardDebug.log").c_str());
        std::vector<std::string> args = {"--home", c.home};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const ProgramResult r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "Information: Sage Home Directory has now been located\n" + c.err);
        EXPECT_EQ(r.out, "");
        // No login was attempted.
        EXPECT_TRUE(std::regex_match(log(), std::regex(StartLog + "Start company selection\r\n")))
            << log();
    }
}

// Broken local files: a company that cannot be read is left out and named
// (on the terminal with its control characters escaped, and in the log); the
// others stay reachable and the run goes on to the login.
TEST_F(ExportPages, UnreadableCompaniesAreNamedAndLeftOut) {
    const std::string good = dir / "Good";
    dir.write("Good/ACCDATA/SETUP.DTA", "\x01\x02\x03Good Ltd" + std::string(60, ' '));
    dir.write("Empty/ACCDATA/SETUP.DTA", "");
    struct Case {
        const char* what;
        std::string line;   // the COMPANY line of the broken company
        std::string shown;  // how the message names it
        std::string reason;
    } const cases[] = {
        {"deleted since", dir / "Gone", dir / "Gone/ACCDATA/SETUP.DTA", "File not found"},
        {"empty SETUP.DTA", dir / "Empty", dir / "Empty/ACCDATA/SETUP.DTA", "no company name"},
        {"control characters", dir / "Bad\x1b[2J", dir / "Bad\\x1B[2J/ACCDATA/SETUP.DTA",
         "File not found"},
        {"a very long line", dir / std::string(300000, 'x'),
         (dir / std::string(300000, 'x')).substr(0, 200) + "...", "Invalid filename"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove((work + "/WizardDebug.log").c_str());
        dir.write("home/COMPANY", c.line + "\r\n" + good + "\r\n");
        const ProgramResult r = run({"--home", dir / "home", "--company", "Good Ltd"});
        const std::string warning = "Warning: These companies of the company list " +
                                    (dir / "home/COMPANY") + " cannot be read and are left out:\n" +
                                    c.shown + ": " + c.reason + "\n";
        EXPECT_NE(r.err.find(warning), std::string::npos) << r.err.substr(0, 2000);
        // The good company was taken: the run reached the login.
        EXPECT_NE(log().find("Attempting Login"), std::string::npos) << log().substr(0, 2000);
        EXPECT_NE(log().find("Company left out: " + c.shown + ": " + c.reason), std::string::npos);
    }
}

// Two companies of one name: --company by that name is ambiguous; the
// directory picks one.
TEST_F(ExportPages, CompaniesOfTheSameNameAreChosenByDirectory) {
    const std::string home = MakeSageHome(dir, {{"Twin Ltd", "A"}, {"Twin Ltd", "B"}});
    ProgramResult r = run({"--home", home, "--company", "Twin Ltd"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("quillmere-export: --company: 2 companies are named \"Twin Ltd\"; "
                         "choose one by its directory: \"" +
                         (dir / "A") + "\", \"" + (dir / "B") + "\"\n"),
              std::string::npos)
        << r.err;
    r = run({"--home", home, "--company", dir / "B"});
    EXPECT_NE(log().find("Attempting Login"), std::string::npos) << r.err;
}

TEST_F(ExportPages, AnEmptyCompanyListMeetsTheLoginPagesCheck) {
    dir.write("home/COMPANY", "\r\n   \r\n");
    const ProgramResult r = run({"--home", dir / "home"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "Information: Sage Home Directory has now been located\n"
              "Error: No Company Selected\n");
    EXPECT_TRUE(std::regex_match(
        log(),
        std::regex(StartLog +
                   "Start company selection\r\nLogin attempted with no company selected\r\n")))
        << log();
}

TEST_F(ExportPages, AnUnwritableLogEndsTheRunAtItsFirstLine) {
    // The working directory is a regular file, which holds for root too.
    const std::string file = dir.write("a file", "x");
    const ProgramResult r =
        RunExport({{"--work-dir", file, "--sage-version", "17", "--user", "u"}, {}, {}, false});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one message only: " << r.err;
    // It names the file it could not write, so the user knows where to look.
    EXPECT_NE(r.err.find(" (" + file + "/WizardDebug.log)\n"), std::string::npos) << r.err;
}

TEST(ExportCommandLine, HelpVersionAndBadUsage) {
    const ProgramResult help = RunExport({{"--help"}, {}, {}, false});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: quillmere-export --sage-version V --user ID", 0), 0u);
    EXPECT_EQ(help.err, "");

    const ProgramResult version = RunExport({{"--version"}, {}, {}, false});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "quillmere-export " QUILLMERE_VERSION "\n");

    TempDir dir;
    const std::string noCertificate = dir.write("key.pem", "-----BEGIN PRIVATE KEY-----\nAB\n");
    const std::string cutShort = dir.write("cut.pem", "-----BEGIN CERTIFICATE-----\nMIIB\n");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--sage-version", "6", "--user", "u"},
         "quillmere-export: --sage-version: \"6\" is not in the version list (7 to 32, or an "
         "entry's text such as \"Sage 50 / Instant 2012\")\n"},
        {{"--sage-version", "17", "--user", "u", "--password", "letmein"},
         "quillmere-export: unknown option: --password\n"},
        {{"--sage-version", "17", "--user", "u", "--password-file", "/no/such/file"},
         "quillmere-export: Cannot read the password file /no/such/file: No such file or "
         "directory\n"},
        {{"--sage-version", "17", "--user", "u", "--password-file", "/"},
         "quillmere-export: Cannot read the password file /: Is a directory\n"},
        // The service's settings are checked before any page, not at the
        // upload after the whole export.
        {{"--sage-version", "17", "--user", "u", "--service-url", "ftp://127.0.0.1"},
         "quillmere-export: --service-url: \"ftp://127.0.0.1\" is not an https address\n"},
        {{"--sage-version", "17", "--user", "u", "--service-url", "https://127.0.0.1:99999"},
         "quillmere-export: --service-url: \"https://127.0.0.1:99999\" has no usable port "
         "number\n"},
        {{"--sage-version", "17", "--user", "u", "--service-url", "https://"},
         "quillmere-export: --service-url: \"https://\" is not an address with a host (such as "
         "https://host:port)\n"},
        {{"--sage-version", "17", "--user", "u", "--service-url", "http://service.example"},
         "quillmere-export: --service-url: \"http://service.example\" would send the ledgers in "
         "clear text; use https (http is only for the loopback host 127.0.0.1)\n"},
        {{"--sage-version", "17", "--user", "u", "--ca-file", "/no/such/ca.pem"},
         "quillmere-export: --ca-file: cannot read /no/such/ca.pem: No such file or directory\n"},
        {{"--sage-version", "17", "--user", "u", "--ca-file", "/"},
         "quillmere-export: --ca-file: / is a directory\n"},
        // A readable file without a certificate, found before any page.
        {{"--sage-version", "17", "--user", "u", "--ca-file", noCertificate},
         "quillmere-export: --ca-file: " + noCertificate +
             " holds no certificate (a PEM file with -----BEGIN CERTIFICATE----- is needed)\n"},
        {{"--sage-version", "17", "--user", "u", "--ca-file", cutShort},
         "quillmere-export: --ca-file: " + cutShort +
             " holds no certificate (a PEM file with -----BEGIN CERTIFICATE----- is needed)\n"},
    };
    for (const Case& c : cases) {
        const ProgramResult r = RunExport({c.args, {}, {}, false});
        EXPECT_EQ(r.status, 2) << testing::PrintToString(c.args);
        EXPECT_EQ(r.err.substr(0, r.err.find("(quillmere-export --help")), c.err);
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace quillmere
