// The choice before sending: when the migration report of a run found errors
// or warnings, the page flow asks before the archive goes, through the
// scripted view.
#include <gtest/gtest.h>

#include <cstdio>

#include "app/SendDecision.h"
#include "app/ufMain.h"
#include "export/ExportTables.h"
#include "platform/FileUrl.h"
#include "platform/Files.h"
#include "platform/ZipWriter.h"
#include "support/FakeSystem.h"
#include "support/FakeView.h"
#include "support/TempDir.h"

namespace quillmere {
namespace {

using test::FakeSystem;
using test::FakeView;
using test::FileText;
using test::TempDir;

ReportOutcome Report(int errors, int warnings, int notes = 0) {
    return {errors, warnings, notes, "/work/Acme_01022026_0930.report.html",
            "/work/Acme_01022026_0930.report.json"};
}

class SendChoice_ : public ::testing::Test {
  protected:
    TempDir exeDir;
    FakeSystem system{exeDir.path()};
    FakeView view;
    // Members are initialised in declaration order, so exeDir exists before system takes its path,
    // and view and system exist before form is built on them; reordering these fields would hand
    // them unbuilt objects.
    TfrmMain form{view, system};
    std::string archive;

    void SetUp() override {
        // Each test reads this file back through log(), so the form writes its log inside the
        // temporary directory.
        form.LogFileName = exeDir / "WizardDebug.log";
        // A complete archive, as the export run leaves it before the upload.
        ZipWriter zip;
        // The start-up offer takes the name and time stamp it shows from this file name, so the
        // later tests depend on its exact form.
        archive = exeDir / "AcmeLtd_01022026_0930.zip";
        zip.open(archive);
        for (const ExportTable& table : ExportTables()) {
            // Each export table goes in as a file that holds only a header line, written under
            // tables/ and added by the path that write returns.
            zip.addFile(exeDir.write("tables/" + table.fileName, "HEADER\r\n"));
        }
        zip.close();
    }
    // ConfirmSend as Finish calls it, through the dispatcher.
    bool confirm() {
        bool send = false;
        // ConfirmSend runs inside the dispatcher so it sees the same context as a Finish click,
        // and the lambda copies its answer out for the caller.
        form.Dispatch([this, &send] { send = form.ConfirmSend(archive); });
        return send;
    }
    std::string log() const { return FileText(exeDir / "WizardDebug.log"); }
};

// A question is asked only when a report exists, it has errors or warnings, and no upload
// suppression applies; notes alone never trigger it.
TEST_F(SendChoice_, NoQuestionWithoutFindingsOrWhenTheUploadIsSuppressed) {
    struct Case {
        const char* what;
        std::optional<ReportOutcome> report;
        bool noUpload;
        bool markerFile;
    } const cases[] = {
        {"no report", std::nullopt, false, false},
        {"notes only", Report(0, 0, 5), false, false},
        {"errors, --no-upload", Report(2, 1), true, false},
        {"errors, noupload.txt", Report(2, 1), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case builds its own directory, system, view and form, so a marker file or flag
        // from one case cannot reach the next.
        TempDir dir;
        FakeSystem sys{dir.path()};
        FakeView v;
        TfrmMain f{v, sys};
        f.LogFileName = dir / "WizardDebug.log";
        f.LastReport = c.report;
        f.NoUpload = c.noUpload;
        if (c.markerFile) {
            // The empty noupload.txt is written into the directory the fake system was given,
            // which is where the form looks for it here.
            dir.write("noupload.txt", "");
        }
        bool send = false;
        // The archive path does not have to exist, because none of these cases keeps or sends a
        // file.
        f.Dispatch([&] { send = f.ConfirmSend(dir / "Acme_01022026_0930.zip"); });
        EXPECT_TRUE(send);
        EXPECT_TRUE(v.sendQuestions.empty());
        EXPECT_TRUE(v.statusLines.empty());
        EXPECT_FALSE(f.KeptArchive);
        // FileText gives this sentinel for a log file that was never created, so these paths must
        // not write a log line at all.
        EXPECT_EQ(FileText(dir / "WizardDebug.log"), "<missing>");
    }
}

// Counts are joined with "and" only when both are non-zero, a zero count is left out, singular and
// plural follow the number, and notes (4 here) are never named.
TEST_F(SendChoice_, TheQuestionNamesWhatWasFoundAndWhereTheReportIs) {
    struct Case {
        int errors;
        int warnings;
        const char* found;
    } const cases[] = {
        {2, 1, "2 errors and 1 warning"},
        {1, 0, "1 error"},
        {0, 3, "3 warnings"},
        {1, 2, "1 error and 2 warnings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.found);
        const ReportOutcome report = Report(c.errors, c.warnings, 4);
        const std::string text = SendQuestionText(report);
        // rfind with start position 0 can only match at the beginning, so this checks that the
        // text starts with the sentence and the report line and lets anything after them pass.
        EXPECT_EQ(text.rfind(std::string("The migration report found ") + c.found +
                                 " in the books to be sent.\nThe report: " + report.htmlPath + "\n",
                             0),
                  0u)
            << text;
    }
    form.LastReport = Report(2, 1);
    view.sendAnswers = {SendChoice::SendAnyway};
    // The fake view answers questions from sendAnswers in order, so one SendAnyway lets
    // ConfirmSend return true.
    ASSERT_TRUE(confirm());
    ASSERT_EQ(view.sendQuestions.size(), 1u);
    EXPECT_EQ(view.sendQuestions[0].errors, 2);
    EXPECT_EQ(view.sendQuestions[0].warnings, 1);
    EXPECT_EQ(view.sendQuestions[0].reportPath, "/work/Acme_01022026_0930.report.html");
    // Through the form, the view gets the raw counts and the HTML path as well as the same text
    // that SendQuestionText builds.
    EXPECT_EQ(view.sendQuestions[0].text, SendQuestionText(*form.LastReport));
}

TEST_F(SendChoice_, EachAnswerSendsOrKeeps) {
    // These three status lines are expected only when the archive is kept; a send leaves the
    // status area empty.
    const std::string kept[] = {
        "The archive was not sent.",
        "It is kept as " + archive,
        "It can be sent later: the wizard offers to send it when it next starts.",
    };
    struct Case {
        const char* what;
        std::deque<SendChoice> answers;
        bool send;
        std::vector<std::string> opened;
        std::string log;
    } const cases[] = {
        {"send anyway",
         {SendChoice::SendAnyway},
         true,
         {},
         "Sending despite the migration report (2 errors, 1 warning)\r\n"},
        {"keep",
         {SendChoice::KeepArchive},
         false,
         {},
         "Not sent: the migration report found 2 errors, 1 warning\r\nArchive kept: " + archive +
             "\r\n"},
        {"open, then send",
         {SendChoice::OpenReport, SendChoice::SendAnyway},
         true,
         {"file:///work/Acme_01022026_0930.report.html"},
         "Opening the migration report /work/Acme_01022026_0930.report.html\r\n"
         "Sending despite the migration report (2 errors, 1 warning)\r\n"},
        {"open twice, then keep",
         {SendChoice::OpenReport, SendChoice::OpenReport, SendChoice::KeepArchive},
         false,
         {"file:///work/Acme_01022026_0930.report.html",
          "file:///work/Acme_01022026_0930.report.html"},
         "Opening the migration report /work/Acme_01022026_0930.report.html\r\n"
         "Opening the migration report /work/Acme_01022026_0930.report.html\r\n"
         "Not sent: the migration report found 2 errors, 1 warning\r\nArchive kept: " +
             archive + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        FakeSystem sys{dir.path()};
        FakeView v;
        TfrmMain f{v, sys};
        f.LogFileName = dir / "WizardDebug.log";
        // With 2 errors and 1 warning, every log line below reads "2 errors, 1 warning", joined by
        // a comma rather than "and".
        f.LastReport = Report(2, 1);
        v.sendAnswers = c.answers;
        // send starts as the opposite of the expected result, so the check below fails unless
        // ConfirmSend really assigned it.
        bool send = !c.send;
        f.Dispatch([&] { send = f.ConfirmSend(archive); });
        EXPECT_EQ(send, c.send);
        // OpenReport opens the report and asks again, so the number of questions equals the number
        // of queued answers; for example, open, open, keep gives three questions and two opened
        // URLs.
        EXPECT_EQ(v.sendQuestions.size(), c.answers.size()) << "asked again after each opening";
        EXPECT_EQ(sys.openedUrls, c.opened);
        EXPECT_EQ(FileText(dir / "WizardDebug.log"), c.log);
        // The status lines depend only on the final answer, whatever was opened before it.
        EXPECT_EQ(v.statusLines, c.send
                                     ? std::vector<std::string>{}
                                     : std::vector<std::string>(std::begin(kept), std::end(kept)));
        EXPECT_EQ(f.KeptArchive.has_value(), !c.send);
        EXPECT_TRUE(v.errorReports.empty());
        EXPECT_FALSE(f.Closed());
        // The archive stays on disk whatever the answer, so a later send still has it.
        EXPECT_TRUE(FileExists(archive));
    }
}

// Kept: the window stays open with Finish and Back disabled, Cancel closes it
// without asking, and the next start offers the archive.
TEST_F(SendChoice_, AKeptArchiveIsOfferedAtTheNextStart) {
    // The buttons start disabled, so the checks below show that keeping the archive does not
    // enable them again.
    view.setEnabled("cmdFinish", false);  // as the export run leaves it
    view.setEnabled("cmdBack", false);
    form.LastReport = Report(1, 0);
    view.sendAnswers = {SendChoice::KeepArchive};
    EXPECT_FALSE(confirm());
    EXPECT_FALSE(form.Closed());
    EXPECT_FALSE(view.isEnabled("cmdFinish"));
    EXPECT_FALSE(view.isEnabled("cmdBack"));
    EXPECT_TRUE(view.isEnabled("cmdCancel"));
    form.Dispatch(&TfrmMain::cmdCancelClick);
    // gtest evaluates the streamed message only when the expectation fails, and then messages is
    // not empty, so index 0 exists.
    EXPECT_TRUE(view.messages.empty()) << view.messages[0].text;
    EXPECT_TRUE(form.Closed());

    FakeView next;
    // The second form shares system, and with it exeDir, so it finds the archive that the first
    // form kept.
    TfrmMain again{next, system};
    again.Dispatch(&TfrmMain::FormCreate);
    // The answer is queued after FormCreate and before OfferUnsentArchive, so the offer's question
    // is the one that consumes it.
    next.messageAnswers = {MsgResult::No};
    again.Dispatch(&TfrmMain::OfferUnsentArchive);
    ASSERT_EQ(next.messages.size(), 1u);
    EXPECT_EQ(next.messages[0].text,
              "An export of AcmeLtd from 01/02/2026 09:30 was not sent. Send it now?");
    EXPECT_TRUE(FileExists(archive));
}

// The offer at start asks the question before sending only when the kept
// archive's report found errors or warnings; with notes only, or without a
// readable report beside it, it is the plain question. Not sending leaves
// everything as it was.
TEST_F(SendChoice_, TheOfferAtStartNamesTheReportOnlyWhenItFoundErrorsOrWarnings) {
    // In the offer the report-free phrasing stays the same, and a report sentence is added after a
    // blank line only when the report found errors or warnings.
    const std::string offer =
        "An export of AcmeLtd from 01/02/2026 09:30 was not sent. Send it now?";
    const std::string json = exeDir / "AcmeLtd_01022026_0930.report.json";
    const std::string html = exeDir / "AcmeLtd_01022026_0930.report.html";
    // counts builds a minimal JSON report whose counts object holds error, warning and note
    // totals.
    auto counts = [](int errors, int warnings, int notes) {
        return "{\n  \"format\": \"quillmere-migration-report/1\",\n  \"counts\": {\n    "
               "\"error\": " +
               std::to_string(errors) + ",\n    \"warning\": " + std::to_string(warnings) +
               ",\n    \"note\": " + std::to_string(notes) + "\n  },\n  \"findings\": []\n}\n";
    };
    struct Case {
        const char* what;
        std::optional<std::string> json;
        bool html;
        std::string asked;  // empty: the plain question
    } const cases[] = {
        {"no report", std::nullopt, false, ""},
        {"notes only", counts(0, 0, 4), true, ""},
        {"no HTML page", counts(1, 0, 0), false, ""},
        {"counts unreadable", "{\"counts\": {\"error\": \"many\"}}", true, ""},
        {"an error", counts(1, 0, 2), true, "Its migration report found 1 error.\nThe report: "},
        {"warnings", counts(0, 3, 0), true, "Its migration report found 3 warnings.\nThe report: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The report files sit in the shared exeDir, so they are removed before each case;
        // std::remove on a missing file just returns non-zero, which is ignored.
        std::remove(json.c_str());
        std::remove(html.c_str());
        if (c.json) {
            exeDir.write("AcmeLtd_01022026_0930.report.json", *c.json);
        }
        if (c.html) {
            exeDir.write("AcmeLtd_01022026_0930.report.html", "<html></html>");
        }
        FakeView v;
        TfrmMain f{v, system};
        f.Dispatch(&TfrmMain::FormCreate);
        // Both kinds of question have a declining answer queued, so whichever path the offer
        // takes, nothing is sent.
        v.messageAnswers = {MsgResult::No};
        v.sendAnswers = {SendChoice::KeepArchive};
        f.Dispatch(&TfrmMain::OfferUnsentArchive);
        if (c.asked.empty()) {
            ASSERT_EQ(v.messages.size(), 1u);
            EXPECT_EQ(v.messages[0].text, offer);
            EXPECT_EQ(v.messages[0].type, MsgType::Confirmation);
            EXPECT_TRUE(v.sendQuestions.empty());
        } else {
            EXPECT_TRUE(v.messages.empty());
            ASSERT_EQ(v.sendQuestions.size(), 1u);
            // The extended question ends with the HTML path, written here as offer, blank line,
            // finding sentence, path.
            EXPECT_EQ(v.sendQuestions[0].text, offer + "\n\n" + c.asked + html);
        }
        EXPECT_TRUE(v.errorReports.empty());
        // openedUrls belongs to the shared system, so an empty list shows that no case opened the
        // report.
        EXPECT_TRUE(system.openedUrls.empty());
        EXPECT_FALSE(f.Closed());
        EXPECT_TRUE(FileExists(archive));
        // Declining must leave no "Call API" line in the shared log; the log is printed when the
        // check fails.
        EXPECT_EQ(log().find("Call API"), std::string::npos) << log();
    }
}

// --review keeps every archive, asking nothing, even when the upload is
// suppressed as well.
TEST_F(SendChoice_, ReviewOnlyKeepsTheArchiveWithoutAQuestion) {
    // Review mode is checked with and without NoUpload, and in both cases keeps the archive, even
    // though 3 errors would otherwise raise the question.
    for (const bool noUpload : {false, true}) {
        SCOPED_TRACE(noUpload);
        TempDir dir;
        FakeSystem sys{dir.path()};
        FakeView v;
        TfrmMain f{v, sys};
        f.LogFileName = dir / "WizardDebug.log";
        f.ReviewOnly = true;
        f.NoUpload = noUpload;
        f.LastReport = Report(3, 0);
        bool send = true;
        f.Dispatch([&] { send = f.ConfirmSend(archive); });
        EXPECT_FALSE(send);
        EXPECT_TRUE(v.sendQuestions.empty());
        EXPECT_EQ(f.KeptArchive, archive);
        // The same three status lines as a kept archive are shown, but the log gives review as the
        // reason instead of the report counts.
        EXPECT_EQ(v.statusLines.size(), 3u);
        EXPECT_EQ(FileText(dir / "WizardDebug.log"),
                  "Not sent: kept for review\r\nArchive kept: " + archive + "\r\n");
    }
}

TEST(SendDecision, CountsReadAsSentences) {
    // Counted uses the singular only for exactly 1, so 0 and 12 both take the plural.
    EXPECT_EQ(Counted(0, "note"), "0 notes");
    EXPECT_EQ(Counted(1, "note"), "1 note");
    EXPECT_EQ(Counted(12, "note"), "12 notes");
    // Unlike the question text, this line lists all three counts, zeros included, separated by
    // commas, followed by the HTML path and the JSON path in parentheses.
    EXPECT_EQ(ReportCountsLine(Report(2, 1, 3)),
              "Migration report: 2 errors, 1 warning, 3 notes: "
              "/work/Acme_01022026_0930.report.html (/work/Acme_01022026_0930.report.json)");
    EXPECT_EQ(ReportCountsLine(Report(1, 0, 1)),
              "Migration report: 1 error, 0 warnings, 1 note: "
              "/work/Acme_01022026_0930.report.html (/work/Acme_01022026_0930.report.json)");
}

TEST(FileUrl, WindowsAndPosixPathsBecomeFileUrls) {
    struct Case {
        const char* path;
        const char* url;
    } const cases[] = {
        {"/tmp/r17/work/Acme.report.html", "file:///tmp/r17/work/Acme.report.html"},
        {"/tmp/Wren & Hollis/a#b?c%d.html", "file:///tmp/Wren%20%26%20Hollis/a%23b%3Fc%25d.html"},
        {"/tmp/back\\slash.html", "file:///tmp/back%5Cslash.html"},
        {"/tmp/caf\xc3\xa9.html", "file:///tmp/caf%C3%A9.html"},
        {"C:\\Users\\Jo\\Wren&HollisJoineryLtd_10122026_1859.report.html",
         "file:///C:/Users/Jo/Wren%26HollisJoineryLtd_10122026_1859.report.html"},
        {"c:/Program Files/Q/r.html", "file:///c:/Program%20Files/Q/r.html"},
        {"Z:\\tmp\\a;b=c.html", "file:///Z:/tmp/a%3Bb%3Dc.html"},
        {"\\\\server\\share\\dir\\r.html", "file://server/share/dir/r.html"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileUrl(c.path), c.url) << c.path;
    }
}

}  // namespace
}  // namespace quillmere
