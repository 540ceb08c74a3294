// The batch's client list, its folder names, and the status sheet written
// and read back: the parts of a batch run that need no Sage.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/batch/ClientList.h"
#include "app/batch/JsonValue.h"
#include "app/batch/StatusSheet.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "support/TempDir.h"

namespace quillmere {
namespace {

// A path as the list's reader makes it absolute on this system ("/h" is
// "Z:\\h" under Wine).
std::string Native(const std::string& path) {
    // Builds the expected path through the same absolute-and-normalise steps, so the assertions
    // hold whatever the drive or working directory.
    return PathText(std::filesystem::absolute(FsPath(path)).lexically_normal());
}

// baseDir resolves the list's relative paths: "homes/wren" becomes /lists/homes/wren and
// "kestrel.pw" /lists/kestrel.pw.
ClientListDefaults Defaults() {
    ClientListDefaults d;
    d.baseDir = "/lists";
    return d;
}

// Exercises the reader's tolerances: a byte-order mark, a "#" comment line, a blank line, header
// names in any case, spacing and order, quoted fields holding commas and doubled quotes, and a
// version given as a number or by name.
TEST(ClientList, ReadsEveryColumnInAnyOrderWithQuotesAndDefaults) {
    ClientListDefaults d = Defaults();
    d.passwordFile = "/secrets/all.txt";
    const ClientList list = ParseClientList(
        "\xEF\xBB\xBF# the practice's clients\r\n"
        "Note, Company ,SAGE_VERSION,home directory,Sage User,Password File,Chart\r\n"
        "\"pilot, first\",\"Wren & Hollis \"\"Joinery\"\" Ltd\",17,homes/wren,manager,,\r\n"
        "\r\n"
        ",C:\\Sage\\Kestrel,Sage 50 / Instant 2012,/abs/home,kestrel,kestrel.pw,2\r\n",
        d);
    ASSERT_TRUE(list.problems.empty()) << list.problems.front();
    ASSERT_EQ(list.clients.size(), 2u);
    const ClientEntry& a = list.clients[0];
    EXPECT_EQ(a.line, 3);
    EXPECT_EQ(a.company, "Wren & Hollis \"Joinery\" Ltd");
    EXPECT_EQ(a.versionIndex, 10);
    EXPECT_EQ(a.home, Native("/lists/homes/wren"));
    EXPECT_EQ(a.user, "manager");
    // The empty password-file field takes the default for all; the empty chart field leaves no
    // chart.
    EXPECT_EQ(a.passwordFile, Native("/secrets/all.txt"));
    EXPECT_EQ(a.chart, std::nullopt);
    EXPECT_EQ(a.note, "pilot, first");
    // The "&" and the quotes each fold into a single underscore.
    EXPECT_EQ(a.folder, "Wren_Hollis_Joinery_Ltd");
    const ClientEntry& b = list.clients[1];
    EXPECT_EQ(b.line, 5);
    EXPECT_EQ(b.versionIndex, 11);
    EXPECT_EQ(b.home, Native("/abs/home"));
    EXPECT_EQ(b.passwordFile, Native("/lists/kestrel.pw"));
    EXPECT_EQ(b.chart, 2);
    EXPECT_EQ(b.folder, "Kestrel");
}

TEST(ClientList, EveryBadLineIsReportedWithItsNumber) {
    const ClientList list = ParseClientList(
        "company,sage version,home,user,password file,chart,note\n"
        "Good,17,/h,manager,pw,,\n"
        ",17,/h,manager,pw,,\n"
        "Bad version,5,/h,manager,pw,,\n"
        "No user,17,/h,,pw,,\n"
        "No home,17,,u,pw,,\n"
        "No password,17,/h,u,,,\n"
        "Chart,17,/h,u,pw,two,\n"
        "\"Open quote,17,/h,u,pw,,\n"
        "Too many,17,/h,u,pw,,,x\n"
        "Good,17,/h,other,pw,,\n",
        Defaults());
    EXPECT_EQ(list.problems,
              (std::vector<std::string>{
                  "line 3: no company",
                  "line 4: the sage version \"5\" is not in the version list",
                  "line 5: no user",
                  "line 6: no home directory (and no --home for all)",
                  "line 7: no password file (and no --password-file for all)",
                  "line 8: the chart \"two\" is not a chart number",
                  "line 9: a quote is not closed (a field cannot go on to the next line)",
                  "line 10: 8 fields where the header has 7",
                  "line 11: the company \"Good\" in " + Native("/h") + " is on line 2 already",
              }));
}

TEST(ClientList, AHeaderThatCannotServeIsRefusedAtItsLine) {
    struct Case {
        std::string text;
        std::string problem;
    } cases[] = {
        {"", "the list is empty: it needs a header line and a line per client"},
        {"company,sage version,home,user,password,note\nA,17,/h,u,letmein,\n",
         "line 1: the column \"password\" would hold passwords: the list names a password file "
         "per client (column \"password file\") or --password-file one for all"},
        {"company,version,home,user,password file,colour\n",
         "line 1: unknown column \"colour\" (the columns: company, sage version, home, user, "
         "password file, chart, note)"},
        {"# notes first\ncompany,home,user,password file\n",
         "line 2: the header names no column \"sage version\""},
        {"company,version,user,password file\n",
         "line 1: the header names no column \"home\" and no --home gives one for all"},
        {"company,version,home,user,company\n", "line 1: the column \"company\" is there twice"},
        {"company,version,home,user,password file\n", "the list names no client under its header"},
    };
    for (const Case& c : cases) {
        const ClientList list = ParseClientList(c.text, Defaults());
        ASSERT_EQ(list.problems.size(), 1u) << c.text;
        EXPECT_EQ(list.problems.front(), c.problem);
        EXPECT_TRUE(list.clients.empty());
    }
}

// Each run of other characters becomes one "_", non-ASCII letters drop out, only a path's last
// part is kept, a name with nothing left becomes "client", device names get "_" even with an
// extension, and 60 characters is the longest.
TEST(ClientList, FolderNamesAreSafeAndDistinct) {
    struct Case {
        std::string company;
        std::string folder;
    } cases[] = {
        {"Wren & Hollis Joinery Ltd", "Wren_Hollis_Joinery_Ltd"},
        {"Kestrel Caf\xC3\xA9 Co-operative", "Kestrel_Caf_Co-operative"},
        {"../../etc", "etc"},
        {"C:\\Sage\\Accounts\\Co 2\\", "Co_2"},
        {"...", "client"},
        {"CON", "CON_"},
        {"lpt1.old", "lpt1.old_"},
        {"<script>", "script"},
        {std::string(80, 'a'), std::string(60, 'a')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SafeFolderName(c.company), c.folder) << c.company;
    }
    std::vector<ClientEntry> clients(4);
    clients[0].company = "Acme Ltd";
    clients[1].company = "ACME  LTD";
    clients[2].company = "Acme Ltd.";
    clients[3].company = "Acme_Ltd-2";
    // Names are compared without regard to case and later ones numbered -2, -3 in list order;
    // "Acme Ltd." loses its trailing dot and collides too, and "Acme_Ltd-2" meets the "ACME_LTD-2"
    // already given, becoming "Acme_Ltd-2-2".
    AssignFolders(clients);
    EXPECT_EQ(clients[0].folder, "Acme_Ltd");
    EXPECT_EQ(clients[1].folder, "ACME_LTD-2");
    EXPECT_EQ(clients[2].folder, "Acme_Ltd-3");
    EXPECT_EQ(clients[3].folder, "Acme_Ltd-2-2");
}

// One sent and one failed client whose fields carry HTML, a spreadsheet formula, quotes and a
// javascript: address, for the escaping checks below.
StatusSheet ASheet() {
    StatusSheet sheet;
    sheet.list = "/lists/clients.csv";
    sheet.updatedAt = "2026-12-12T18:00:00";
    sheet.state = "finished";
    ClientStatus sent;
    sent.line = 2;
    sent.company = "Wren & Hollis <b>Joinery</b>";
    sent.home = "/h";
    sent.user = "manager";
    sent.folder = "Wren_Hollis_b_Joinery_b";
    sent.note = "=HYPERLINK(\"x\") \"pilot\"";
    sent.triage = "ok";
    sent.records = 1887;
    sent.errors = 0;
    sent.warnings = 1;
    sent.notes = 3;
    sent.report = "Wren_Hollis_b_Joinery_b/W H_10122026_1859.report.html";
    sent.outcome = Outcome::Sent;
    sent.importAddress = "https://127.0.0.1:4443/processSageImport.asp?id=1&x=<y>";
    sent.seconds = 2.04;
    ClientStatus failed;
    failed.line = 3;
    failed.company = "Kestrel";
    failed.triage = "failed";
    failed.triageDetail = "login: Unable to log in";
    failed.outcome = Outcome::Failed;
    failed.message = "triage: login: Unable to log in";
    failed.importAddress = "javascript:alert(1)";
    failed.seconds = 0.96;
    sheet.clients = {sent, failed};
    return sheet;
}

TEST(StatusSheet, TheJsonReadsBackAsWritten) {
    const StatusSheet sheet = ASheet();
    const std::vector<ClientStatus> back = ReadStatusSheetJson(StatusSheetJson(sheet));
    ASSERT_EQ(back.size(), 2u);
    for (std::size_t i = 0; i < back.size(); ++i) {
        const ClientStatus& a = sheet.clients[i];
        const ClientStatus& b = back[i];
        EXPECT_EQ(b.line, a.line);
        EXPECT_EQ(b.company, a.company);
        EXPECT_EQ(b.home, a.home);
        EXPECT_EQ(b.folder, a.folder);
        EXPECT_EQ(b.note, a.note);
        EXPECT_EQ(b.triage, a.triage);
        EXPECT_EQ(b.triageDetail, a.triageDetail);
        EXPECT_EQ(b.records, a.records);
        EXPECT_EQ(b.errors, a.errors);
        EXPECT_EQ(b.warnings, a.warnings);
        EXPECT_EQ(b.notes, a.notes);
        EXPECT_EQ(b.report, a.report);
        EXPECT_EQ(b.outcome, a.outcome);
        EXPECT_EQ(b.importAddress, a.importAddress);
        EXPECT_EQ(b.message, a.message);
    }
    EXPECT_DOUBLE_EQ(back[0].seconds, 2.0);
    const JsonValue doc = JsonValue::Parse(StatusSheetJson(sheet));
    EXPECT_EQ(doc["totals"]["clients"].number(), 2);
    EXPECT_EQ(doc["totals"]["sent"].number(), 1);
    EXPECT_EQ(doc["totals"]["failed"].number(), 1);
    EXPECT_EQ(doc["totals"]["triageFailed"].number(), 1);
    EXPECT_EQ(doc["totals"]["records"].number(), 1887);
    EXPECT_EQ(doc["totals"]["seconds"].number(), 3.0);
}

TEST(StatusSheet, AFileThatIsNoSheetIsRefused) {
    for (const std::string text :
         {"", "{", "[]", "{\"format\": \"other\"}",
          "{\"format\": \"quillmere-batch-status/1\", \"clients\": [{\"outcome\": \"done\"}]}"}) {
        EXPECT_THROW(ReadStatusSheetJson(text), Exception) << text;
    }
    EXPECT_EQ(JsonValue::Parse("\"caf\\u00e9 \\ud83d\\ude00\"").text(),
              "caf\xC3\xA9 \xF0\x9F\x98\x80");
}

// Company and note appear only escaped; only the https import address becomes a link, its "&" and
// "<" escaped, while the javascript: one gets no href. The report path is percent-encoded, a space
// as %20.
TEST(StatusSheet, TheHtmlEscapesWhatTheListAndTheServiceGave) {
    const std::string html = StatusSheetHtml(ASheet());
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    EXPECT_NE(html.find("Wren &amp; Hollis &lt;b&gt;Joinery&lt;/b&gt;"), std::string::npos);
    EXPECT_NE(html.find("=HYPERLINK(&quot;x&quot;) &quot;pilot&quot;"), std::string::npos);
    // Only a web address becomes a link; the report's link is encoded.
    EXPECT_NE(
        html.find("<a href=\"https://127.0.0.1:4443/processSageImport.asp?id=1&amp;x=&lt;y&gt;\">"),
        std::string::npos);
    EXPECT_EQ(html.find("href=\"javascript"), std::string::npos);
    EXPECT_NE(html.find("href=\"Wren_Hollis_b_Joinery_b/W%20H_10122026_1859.report.html\""),
              std::string::npos);
    EXPECT_NE(html.find("@page { size: A4 landscape"), std::string::npos);
}

// A note starting with "=" gets a leading apostrophe and, holding quotes, is quoted with them
// doubled; the company with "<" and "&" but no comma or quote stays bare. The failed row shows
// 0.96 seconds as 1.0 and an empty last column.
TEST(StatusSheet, TheCsvQuotesAndDisarmsFormulas) {
    const std::string csv = StatusSheetCsv(ASheet());
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
              "line,company,note,folder,triage,triage detail,records,errors,warnings,notes,report,"
              "archive,outcome,import address,message,seconds,finished at");
    EXPECT_NE(
        csv.find("\r\n2,Wren & Hollis <b>Joinery</b>,\"'=HYPERLINK(\"\"x\"\") \"\"pilot\"\"\","
                 "Wren_Hollis_b_Joinery_b,ok,,1887,0,1,3,"),
        std::string::npos)
        << csv;
    EXPECT_NE(csv.find(",failed,javascript:alert(1),triage: login: Unable to log in,1.0,\r\n"),
              std::string::npos)
        << csv;
}

// Exactly the three sheets remain in the folder, so no temporary file is left beside them.
TEST(StatusSheet, WrittenWholeWithNoTemporaryFileLeft) {
    test::TempDir dir;
    WriteStatusSheet(dir.path(), ASheet());
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"batch.csv", "batch.html", "batch.json"}));
}

}  // namespace
}  // namespace quillmere
