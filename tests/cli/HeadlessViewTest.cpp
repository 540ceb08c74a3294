// The view of unattended runs: what reaches standard output and standard
// error, the progress bar, and the choosers answered from the options.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "platform/Exceptions.h"
#include "ui/console/HeadlessView.h"

namespace quillmere {
namespace {

// Each test gets its own pair of string streams and a view built with the terminal flag false, so
// err only ever receives whole lines and never a bar or a line rewritten in place.
class Headless : public ::testing::Test {
  protected:
    std::ostringstream out;
    std::ostringstream err;
    // Declared after out and err because members are built in declaration order, and the view is
    // handed both streams when it is constructed.
    HeadlessView view{out, err, false};
};

TEST_F(Headless, MessageBoxesGoToStandardErrorWithTheirTypeAndLineBreaks) {
    struct Case {
        MsgType type;
        std::string text;
        std::string shown;
    } cases[] = {
        {MsgType::Error, "Must Connect to Sage first", "Error: Must Connect to Sage first\n"},
        {MsgType::Warning, "No Directory Selected!", "Warning: No Directory Selected!\n"},
        {MsgType::Information, "Sage Home Directory has now been located",
         "Information: Sage Home Directory has now been located\n"},
        {MsgType::Error, "An error occurred logging in\r\nPlease check",
         "Error: An error occurred logging in\nPlease check\n"},
        {MsgType::Error, "one\rtwo\rthree", "Error: one\ntwo\nthree\n"},
        {MsgType::Error, "a\nb\r\n\r\nc", "Error: a\nb\n\nc\n"},
    };
    // err is emptied before each case, so each expectation sees one box alone; CR LF pairs and
    // lone CRs both come out as a single LF.
    for (const Case& c : cases) {
        err.str("");
        EXPECT_EQ(view.messageBox(c.text, c.type, MsgButtons::OK), MsgResult::OK);
        EXPECT_EQ(err.str(), c.shown);
    }
    EXPECT_EQ(out.str(), "");
    // Four of the six cases are of type Error, so the count rises only for errors and not for
    // warnings or information.
    EXPECT_EQ(view.errorsShown(), 4);

    err.str("");
    // The title does not appear in the output, but the report counts as an error, taking the count
    // from 4 to 5.
    view.errorReport("Export Wizard for Sage Line 50", "File access denied.");
    EXPECT_EQ(err.str(), "Error: File access denied.\n");
    EXPECT_EQ(view.errorsShown(), 5);
}

// An unattended run answers No to the cancel question; the text still goes to err with a
// "Confirm:" prefix and is not counted as an error.
TEST_F(Headless, TheCancelQuestionIsAnsweredNo) {
    EXPECT_EQ(view.messageBox("Are you sure you wish to cancel?", MsgType::Confirmation,
                              MsgButtons::YesNo),
              MsgResult::No);
    EXPECT_EQ(err.str(), "Confirm: Are you sure you wish to cancel?\n");
    EXPECT_EQ(view.errorsShown(), 0);
}

// Each status line goes to out at once with a newline added, and err stays empty.
TEST_F(Headless, StatusLinesGoToStandardOutputAsTheyCome) {
    view.addStatusLine("Getting sales ledger codes....");
    EXPECT_EQ(out.str(), "Getting sales ledger codes....\n");
    view.addStatusLine("Found 41 items.");
    EXPECT_EQ(out.str(), "Getting sales ledger codes....\nFound 41 items.\n");
    EXPECT_EQ(err.str(), "");
}

// Controls start with fixed states and keep whatever is set on them afterwards.
TEST_F(Headless, ControlsKeepTheirStateAndStartAsTheWindowsDo) {
    EXPECT_FALSE(view.isVisible("txtURL"));
    EXPECT_FALSE(view.isEnabled("cmdFinish"));
    EXPECT_TRUE(view.isEnabled("cmdNext"));
    EXPECT_EQ(view.text("txtCompanySelect"), "Please click '...' button to select company");
    view.setVisible("txtURL", true);
    view.setText("txtURL", "https://example/processSageImport.asp?id=1");
    EXPECT_TRUE(view.isVisible("txtURL"));
    EXPECT_EQ(view.text("txtURL"), "https://example/processSageImport.asp?id=1");
    EXPECT_EQ(view.versionText(), "");  // nothing chosen
    // Once version and versionEntry are set, versionText returns the entry text.
    view.version = 11;
    view.versionEntry = "Sage 50 / Instant 2012";
    EXPECT_EQ(view.versionText(), "Sage 50 / Instant 2012");
}

// With the terminal flag false, setting the maximum and position writes nothing, and status lines
// still reach out.
TEST(HeadlessProgress, NoBarUnlessStandardErrorIsATerminal) {
    std::ostringstream out, err;
    HeadlessView view(out, err, false);
    view.setProgressMax(1000);
    view.setProgressPosition(200);
    view.addStatusLine("Found 3 items.");
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(out.str(), "Found 3 items.\n");
}

TEST(HeadlessProgress, TheBarIsDrawnOnChangeAndClearedBeforeAnyLine) {
    std::ostringstream out, err;
    HeadlessView view(out, err, true);
    // A carriage return, 48 spaces and a carriage return is what the view writes to wipe a drawn
    // bar.
    const std::string blank = "\r" + std::string(48, ' ') + "\r";
    view.setProgressMax(1000);
    // Setting the maximum draws the empty 40-cell bar at 0%.
    EXPECT_EQ(err.str(), "\r[" + std::string(40, ' ') + "] 0%");
    err.str("");
    view.setProgressPosition(500);
    // 500 of 1000 fills 20 of the 40 cells with '#'.
    EXPECT_EQ(err.str(), "\r[" + std::string(20, '#') + std::string(20, ' ') + "] 50%");
    err.str("");
    // 504 of 1000 still rounds down to 50%, and the bar is redrawn only when the shown percentage
    // changes.
    view.setProgressPosition(504);  // still 50%: nothing drawn
    EXPECT_EQ(err.str(), "");

    view.addStatusLine("Found 1001 items.");
    // The bar is wiped from err before the line is printed on out, so the two never share a
    // terminal row.
    EXPECT_EQ(err.str(), blank);
    EXPECT_EQ(out.str(), "Found 1001 items.\n");
    err.str("");
    // The same position is drawn again because the wipe took the bar off the screen.
    view.setProgressPosition(504);  // drawn again after the line
    EXPECT_EQ(err.str(), "\r[" + std::string(20, '#') + std::string(20, ' ') + "] 50%");
    err.str("");
    view.messageBox("Unable to send file", MsgType::Error, MsgButtons::OK);
    // A message box also wipes the bar first, then writes its line.
    EXPECT_EQ(err.str(), blank + "Error: Unable to send file\n");

    // Out of range: no division by zero, no bar beyond its end.
    err.str("");
    // A maximum of 0 draws 0% instead of dividing by zero.
    view.setProgressMax(0);
    EXPECT_EQ(err.str(), "\r[" + std::string(40, ' ') + "] 0%");
    err.str("");
    view.setProgressMax(10);
    // A position far past the maximum is capped: all 40 cells filled and 100% shown.
    view.setProgressPosition(2'000'000'000);
    EXPECT_EQ(err.str(), "\r[" + std::string(40, '#') + "] 100%");
    err.str("");
    // Closing the window wipes the bar.
    view.closeWindow();
    EXPECT_EQ(err.str(), blank);
}

// A count the data source cannot tell: a marker moves with the records and
// their number shows; the bar with a maximum comes back when it is known.
TEST(HeadlessProgress, WithoutAMaximumTheRecordsShowAndAMarkerMoves) {
    std::ostringstream out, err;
    HeadlessView view(out, err, true);
    // The unknown maximum switches the bar to a moving marker with a record count.
    view.setProgressMax(UnknownProgressMaximum);
    err.str("");
    view.setProgressPosition(200);
    EXPECT_EQ(err.str(), "\r[ <=>" + std::string(36, ' ') + "] 200 records");
    err.str("");
    // Repeating the same count draws nothing.
    view.setProgressPosition(200);  // the same figure: nothing drawn
    EXPECT_EQ(err.str(), "");
    view.setProgressPosition(400);
    // The marker sits one cell further right than at its previous drawing.
    EXPECT_EQ(err.str(), "\r[  <=>" + std::string(35, ' ') + "] 400 records");
    err.str("");
    view.addStatusLine("Found 1 items.");
    // The 54 spaces match the last line drawn: 6 characters for "[  <=>", 35 spaces and 13 for "]
    // 400 records".
    EXPECT_EQ(err.str(), "\r" + std::string(54, ' ') + "\r");  // the whole line blanked
    // A known maximum brings back the percentage bar; 401 of 401 is 100%.
    view.setProgressMax(401);
    err.str("");
    view.setProgressPosition(401);
    EXPECT_EQ(err.str(), "\r[" + std::string(40, '#') + "] 100%");
}

// The waiting line as the page flow sets it: about once a second while a
// driver call lasts, then the empty text.
std::string Waiting(int seconds) {
    // Builds the expected text for a given second so the tests can compare output exactly.
    return "Waiting for the Sage ODBC driver (reading Sales Ledger Transactions): " +
           std::to_string(seconds) + " s";
}

TEST(HeadlessWaiting, OnATerminalOneLineIsRewrittenInPlaceAndEndedWhenTheWaitEnds) {
    std::ostringstream out, err;
    HeadlessView view(out, err, true);
    // On a terminal the text is drawn after a carriage return with no newline, so the next second
    // overwrites it.
    view.setWaitingText(Waiting(3));
    EXPECT_EQ(err.str(), "\r" + Waiting(3));
    err.str("");
    view.setWaitingText(Waiting(4));
    EXPECT_EQ(err.str(), "\r" + Waiting(4));
    err.str("");
    // The last figure stays, on a line of its own.
    view.setWaitingText("");
    // Ending the wait writes only a newline, which leaves the last figure on its own line.
    EXPECT_EQ(err.str(), "\n");
    err.str("");
    view.setWaitingText("");  // nothing shown: nothing to end
    EXPECT_EQ(err.str(), "");

    // A shorter text blanks what the longer one left.
    view.setWaitingText("Waiting: 10 s");
    err.str("");
    // "Waiting: 10 s" is 13 characters and "Waiting: 9 s" is 12, so one trailing space wipes the
    // leftover character.
    view.setWaitingText("Waiting: 9 s");
    EXPECT_EQ(err.str(), "\rWaiting: 9 s ");
    err.str("");
    // Names from the company's files cannot drive the terminal.
    view.setWaitingText("Waiting (reading \x1b[2J): 11 s");
    // The escape byte is written as the four characters \x1B rather than sent raw to the terminal.
    EXPECT_EQ(err.str(), "\rWaiting (reading \\x1B[2J): 11 s");
    EXPECT_EQ(out.str(), "");
}

TEST(HeadlessWaiting, OnATerminalTheWaitingLineTakesTheProgressBarsPlaceAndGivesItBack) {
    std::ostringstream out, err;
    HeadlessView view(out, err, true);
    const std::string blankBar = "\r" + std::string(48, ' ') + "\r";
    view.setProgressMax(1000);
    view.setProgressPosition(500);
    err.str("");

    view.setWaitingText(Waiting(3));
    // The bar is wiped with its 48-space blank before the waiting line takes its row.
    EXPECT_EQ(err.str(), blankBar + "\r" + Waiting(3));
    err.str("");
    // Progress changes during a wait are not drawn, so the waiting line is not overwritten.
    view.setProgressPosition(700);  // not drawn over the waiting line
    EXPECT_EQ(err.str(), "");

    // A line of the run in the middle of a wait: the waiting line makes way
    // and is back at its next second.
    view.addStatusLine("Found 41 items.");
    // The blank for a waiting line is as long as the waiting text last drawn.
    const std::string blankWaiting = "\r" + std::string(Waiting(3).size(), ' ') + "\r";
    EXPECT_EQ(err.str(), blankWaiting);
    EXPECT_EQ(out.str(), "Found 41 items.\n");
    err.str("");
    view.setWaitingText(Waiting(4));
    // After a status line the next waiting text is drawn afresh.
    EXPECT_EQ(err.str(), "\r" + Waiting(4));
    err.str("");
    view.messageBox("Unable to send file", MsgType::Error, MsgButtons::OK);
    EXPECT_EQ(err.str(), blankWaiting + "Error: Unable to send file\n");
    err.str("");

    view.setWaitingText(Waiting(5));
    view.setWaitingText("");
    err.str("");
    view.setProgressPosition(700);  // the bar is back once the wait is over
    // Once the wait has ended the bar returns: 700 of 1000 fills 28 of the 40 cells.
    EXPECT_EQ(err.str(), "\r[" + std::string(28, '#') + std::string(12, ' ') + "] 70%");
}

TEST(HeadlessWaiting, OffATerminalALineIsWrittenAtMostEveryFiveSecondsOfWaiting) {
    std::ostringstream out, err;
    HeadlessView view(out, err, false);
    // The view's clock is replaced with a fake that the test moves by hand, starting an hour past
    // the clock's epoch.
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    view.clock = [&now] { return now; };
    // Each step advances the fake clock one second, then sets that second's waiting text.
    const auto wait = [&](int from, int to) {
        for (int s = from; s <= to; ++s) {
            now += std::chrono::seconds(1);
            view.setWaitingText(Waiting(s));
        }
    };
    // Seconds 3 to 14: written at 3, 8 and 13, not at every second.
    wait(3, 14);
    // Off a terminal a line is written only when five seconds have passed since the last one,
    // giving 3, 8 and 13.
    EXPECT_EQ(err.str(), Waiting(3) + "\n" + Waiting(8) + "\n" + Waiting(13) + "\n");
    err.str("");
    view.setWaitingText("");
    // Off a terminal nothing is left mid-line, so ending the wait writes nothing.
    EXPECT_EQ(err.str(), "");
    // A new wait writes its first line at once, whenever the last one was.
    wait(3, 4);
    // The first text of a new wait is written at once even though only two seconds have passed
    // since the last write; second 4 follows one second later and is held back.
    EXPECT_EQ(err.str(), Waiting(3) + "\n");
    EXPECT_EQ(out.str(), "");
    // Off a terminal nothing is drawn in place, before or after a wait.
    err.str("");
    view.setWaitingText("");
    view.setProgressPosition(50);
    view.addStatusLine("Found 3 items.");
    EXPECT_EQ(err.str(), "");
}

// processMessages polls interruptPending and calls onClose only on the first pump that finds an
// interrupt; later pumps leave it alone.
TEST_F(Headless, APumpAfterAnInterruptClosesOnce) {
    bool pending = false;
    int closes = 0;
    view.interruptPending = [&] { return pending; };
    view.onClose = [&] { ++closes; };
    view.processMessages();
    EXPECT_EQ(closes, 0);
    pending = true;
    view.processMessages();
    view.processMessages();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(view.closedByInterrupt());
}

using Rows = std::vector<std::pair<std::string, std::string>>;
// "Acme Ltd" is a prefix of "Acme Ltd (old)", so the chooser must match whole names.
const Rows ThreeCompanies = {{"Acme Ltd", "/s/Acme/ACCDATA"},
                             {"Acme Ltd (old)", "/s/Old/ACCDATA"},
                             {"Bolt & Nut", "/s/Bolt/ACCDATA"}};

TEST_F(Headless, TheCompanyChooserAnswersByName) {
    view.company = "Acme Ltd (old)";
    // The full name matches the second row; the prefix "Acme Ltd" in the first row does not.
    EXPECT_EQ(view.chooseCompany(ThreeCompanies), 2);  // grid rows count from 1
    view.company = "Bolt & Nut";
    EXPECT_EQ(view.chooseCompany(ThreeCompanies), 3);
    // A chooser answered from the options leaves no reason in unanswered and writes nothing to
    // err.
    EXPECT_FALSE(view.unanswered());
    EXPECT_EQ(err.str(), "");
}

TEST_F(Headless, AnEmptyListWithoutANameIsACancelledChooser) {
    // With no rows and no name the chooser returns no row, as if cancelled, rather than throwing.
    EXPECT_EQ(view.chooseCompany({}), std::nullopt);
    EXPECT_FALSE(view.unanswered());
}

TEST_F(Headless, CompanyChoicesTheOptionsDoNotAnswerEndTheHandlerSilently) {
    struct Case {
        std::optional<std::string> company;
        Rows rows;
        std::string why;
    } cases[] = {
        {std::nullopt, ThreeCompanies,
         "the Sage home directory lists 3 companies; choose one with --company: \"Acme Ltd\", "
         "\"Acme Ltd (old)\", \"Bolt & Nut\""},
        {"acme ltd", ThreeCompanies,
         "--company: no company is named \"acme ltd\"; the companies are \"Acme Ltd\", \"Acme "
         "Ltd (old)\", \"Bolt & Nut\""},
        {"Acme", {}, "--company: no company is named \"Acme\"; the company list names none"},
    };
    for (const Case& c : cases) {
        std::ostringstream o, e;
        HeadlessView v(o, e, false);
        v.company = c.company;
        // Each case throws EAbort: no name given with several rows, a name differing only in case,
        // and a name with an empty list.
        EXPECT_THROW(v.chooseCompany(c.rows), EAbort);
        EXPECT_EQ(v.unanswered(), c.why);
        // The reason is kept in unanswered instead of being written to err.
        EXPECT_EQ(e.str(), "");  // the front end reports it
    }
}

TEST_F(Headless, TheChartChooserAnswersByNumber) {
    const std::vector<std::string> items = {"1 - Standard", " 2  - Charity", "10 - Ten-Year"};
    view.chart = 2;
    // Each entry's leading number is read past its surrounding spaces, and the result counts from
    // 0: chart 2 is index 1 and chart 10 is index 2, unlike the company rows, which count from 1.
    EXPECT_EQ(view.chooseChart(items), 1);
    view.chart = 10;
    EXPECT_EQ(view.chooseChart(items), 2);

    view.chart = 3;
    // A number that no entry carries throws, and the reason lists every entry as written.
    EXPECT_THROW(view.chooseChart(items), EAbort);
    EXPECT_EQ(view.unanswered(),
              "--chart: the company has no chart 3; its charts are \"1 - Standard\", \" 2  - "
              "Charity\", \"10 - Ten-Year\"");

    std::ostringstream o, e;
    HeadlessView unset(o, e, false);
    // A view with no chart set throws, and its reason gives how many charts there are.
    EXPECT_THROW(unset.chooseChart(items), EAbort);
    EXPECT_EQ(unset.unanswered(),
              "the company has 3 charts of accounts; choose one with --chart: \"1 - Standard\", "
              "\" 2  - Charity\", \"10 - Ten-Year\"");
}

TEST_F(Headless, BrowsePicksTheHomeOptionAndCancelsWithoutIt) {
    // With no folder option, browsing returns nothing; once the option is set, that path is
    // returned and the given start folder plays no part.
    EXPECT_EQ(view.browseForFolder("prompt", "/start"), std::nullopt);
    view.folder = "/srv/sage";
    EXPECT_EQ(view.browseForFolder("prompt", "/start"), "/srv/sage");
}

}  // namespace
}  // namespace quillmere
