// The native window's layout at the screen's DPI, through the real windows
// under Wine: every control lies inside its parent, no two controls lie over
// each other, and every text has the room it takes. These run at Wine's
// 96 DPI with the other window tests, and again at 120 and 144 DPI (125 %
// and 150 %, what most laptops ship with): Wine takes its DPI from the
// registry value LogPixels, which wine-gui.sh sets for those runs and names
// in QUILLMERE_EXPECT_DPI. Pictures of every page and dialog are saved with
// the DPI in their names.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Screenshot.h"
#include "WindowDriver.h"
#include "app/SendDecision.h"
#include "app/ufMain.h"
#include "support/FakeSystem.h"
#include "support/TempDir.h"
#include "ui/win32/FormattedText.h"
#include "ui/win32/PreflightDialog.h"
#include "ui/win32/Resource.h"
#include "ui/win32/WideText.h"
#include "ui/win32/Win32WizardWindow.h"

namespace quillmere {
namespace {

using test::FakeSystem;
using test::TempDir;
using test::TextOf;
using test::WhenWindowShows;

// The DPI this run is for: 96 unless the run names another.
int ExpectedDpi() {
    char value[16] = {};
    if (GetEnvironmentVariableA("QUILLMERE_EXPECT_DPI", value, sizeof value) == 0) {
        return 96;
    }
    return std::atoi(value);
}

int ScreenDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

std::string Shot(const std::string& name) {
    std::filesystem::create_directories(QUILLMERE_SCREENSHOT_DIR);
    return std::string(QUILLMERE_SCREENSHOT_DIR) + "/" + name + "-" +
           std::to_string(ExpectedDpi()) + "dpi.png";
}

std::string ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return Utf8(name);
}

bool IsClass(HWND window, const char* name) {
    return lstrcmpiW(Wide(ClassOf(window)).c_str(), Wide(name).c_str()) == 0;
}

std::string Describe(HWND control) {
    std::string text = TextOf(control);
    if (text.size() > 40) {
        text = text.substr(0, 40) + "...";
    }
    return ClassOf(control) + " " + std::to_string(GetDlgCtrlID(control)) + " \"" + text + "\"";
}

std::string Describe(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

// A window's rectangle in its parent's client coordinates.
RECT RectInParent(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The rectangle `text` takes drawn in the control's font with `format`
// (DT_CALCRECT added) within `width`.
RECT TextRect(HWND control, const std::wstring& text, UINT format, LONG width) {
    HDC dc = GetDC(control);
    HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
    RECT r{0, 0, width, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_CALCRECT);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return r;
}

LONG LineHeight(HWND control) {
    HDC dc = GetDC(control);
    HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return tm.tmHeight;
}

// What the control's text needs beyond its room; empty when it fits.
std::string TextOverflow(HWND control) {
    const std::wstring text = WindowText(control);
    RECT client{};
    GetClientRect(control, &client);
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    auto tooSmall = [&](LONG needWidth, LONG needHeight) -> std::string {
        if (needWidth <= client.right && needHeight <= client.bottom) {
            return "";
        }
        return "its text takes " + std::to_string(needWidth) + "x" + std::to_string(needHeight) +
               ", it has " + std::to_string(client.right) + "x" + std::to_string(client.bottom);
    };
    if (IsClass(control, FORMATTED_TEXT_CLASS)) {
        const auto needed = static_cast<LONG>(SendMessageW(control, FTM_GETNEEDEDHEIGHT, 0, 0));
        return tooSmall(0, needed);
    }
    if (text.empty()) {
        return "";
    }
    if (IsClass(control, "Static")) {
        const LONG type = style & SS_TYPEMASK;
        if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != SS_LEFTNOWORDWRAP &&
            type != SS_SIMPLE) {
            return "";  // a rule, an icon
        }
        const bool oneLine = type == SS_LEFTNOWORDWRAP || type == SS_SIMPLE;
        const UINT format = DT_EXPANDTABS | (oneLine ? DT_SINGLELINE : DT_WORDBREAK) |
                            ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0);
        // A word wider than the control (a path) comes out wider than it.
        const RECT need = TextRect(control, text, format, client.right);
        return tooSmall(need.right, need.bottom);
    }
    if (IsClass(control, "Button")) {
        const LONG kind = style & BS_TYPEMASK;
        const RECT need = TextRect(control, text, DT_SINGLELINE, 0);
        if (kind == BS_GROUPBOX) {
            return tooSmall(need.right + 2 * GetSystemMetrics(SM_CXEDGE), need.bottom);
        }
        if (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON) {
            // The face's frame and the focus rectangle around the caption.
            return tooSmall(need.right + 4 * GetSystemMetrics(SM_CXEDGE),
                            need.bottom + 2 * GetSystemMetrics(SM_CYEDGE));
        }
        return "";
    }
    if (IsClass(control, "Edit") && !(style & ES_MULTILINE)) {
        return tooSmall(0, LineHeight(control));
    }
    return "";
}

std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> children;
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        children.push_back(c);
    }
    return children;
}

bool IsGroupBox(HWND control) {
    return IsClass(control, "Button") &&
           (GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
}

// The direct children of `parent`: each inside its client area with the
// room its text takes, none over another (but those in `stacked`, the
// pages, which take turns in one place; and what a group box frames).
void ExpectLaidOut(HWND parent, const std::string& where, const std::vector<HWND>& stacked = {}) {
    SCOPED_TRACE(where + " at " + std::to_string(ExpectedDpi()) + " DPI");
    RECT client{};
    GetClientRect(parent, &client);
    const std::vector<HWND> children = Children(parent);
    ASSERT_FALSE(children.empty());
    auto isStacked = [&](HWND c) {
        return std::find(stacked.begin(), stacked.end(), c) != stacked.end();
    };
    for (HWND c : children) {
        const RECT r = RectInParent(c);
        EXPECT_TRUE(Inside(r, client)) << Describe(c) << " at " << Describe(r)
                                       << " is cut off by its parent's " << Describe(client);
        EXPECT_EQ(TextOverflow(c), "") << Describe(c);
    }
    for (std::size_t i = 0; i < children.size(); ++i) {
        for (std::size_t j = i + 1; j < children.size(); ++j) {
            HWND a = children[i];
            HWND b = children[j];
            const RECT ra = RectInParent(a);
            const RECT rb = RectInParent(b);
            RECT overlap{};
            if ((isStacked(a) && isStacked(b)) || !IntersectRect(&overlap, &ra, &rb) ||
                (IsGroupBox(a) && Inside(rb, ra)) || (IsGroupBox(b) && Inside(ra, rb))) {
                continue;
            }
            ADD_FAILURE() << Describe(a) << " at " << Describe(ra) << " lies over " << Describe(b)
                          << " at " << Describe(rb);
        }
    }
}

// The window with every control shown that any run shows, holding the
// longest texts it holds.
class Win32Layout : public ::testing::Test {
  protected:
    TempDir exeDir;
    FakeSystem system{exeDir.path()};
    Win32WizardWindow window{false};
    TfrmMain form{window, system};

    void SetUp() override {
        window.attach(&form);
        form.Dispatch(&TfrmMain::FormCreate);
        window.show();
        test::PumpMessages();
    }
    void TearDown() override { test::ClearWatches(); }
    void fill() {
        WizardView& view = window;
        view.setWaitingText(
            "Waiting for the Sage ODBC driver (reading Sales Ledger Transactions): 12 s");
        view.setText("HTMLabel3", HomeDirNotFoundText);
        for (const char* name : {"cmdBrowse", "chkDrives", "cmdScan", "lblScan", "lblStatus",
                                 "lblURLHelp", "txtURL", "txtStatus", "pbMain"}) {
            view.setVisible(name, true);
        }
        view.addDrive("C:\\");
        view.addDrive("D:\\");
        view.setText("txtCompanySelect", "Brook & Vale Hartley Joinery and Shopfitting Ltd");
        view.setText("txtURL", "https://www.vuredevu.com/processSageImport.asp?id=4711");
        for (const char* line :
             {"Getting Chart of Accounts Categories...", "Getting sales ledger codes....",
              "Found 36 items.", "Getting sales ledger transactions....", "Found 898 items.",
              "Export from Sage Complete!", "Starting transfer of data", "Transfer Complete!"}) {
            view.addStatusLine(line);
        }
        view.setProgressMax(100);
        view.setProgressPosition(60);
    }
};

TEST_F(Win32Layout, EveryPageFitsTheWindowAndEveryControlItsPage) {
    ASSERT_EQ(ScreenDpi(), ExpectedDpi()) << "Wine did not take the DPI of this run";
    fill();
    std::vector<HWND> pages;
    const char* const names[] = {"tabIntro", "tabVersion", "tabLocate", "tabLogin", "tabOptions"};
    for (const char* name : names) {
        pages.push_back(window.control(name));
    }
    ExpectLaidOut(window.handle(), "the main window", pages);
    const char* const shots[] = {"page-0-welcome", "page-1-version", "page-2-locate",
                                 "page-3-logged-in", "page-4-finish"};
    for (int i = 0; i < 5; ++i) {
        window.setActivePage(i);
        ExpectLaidOut(pages[static_cast<std::size_t>(i)], names[i]);
        test::PumpMessages();
        EXPECT_TRUE(test::SaveScreenshot(window.handle(), Shot(shots[i])));
    }
    // The progress bar lies wholly on the finish page, under the memo.
    const RECT bar = RectInParent(window.control("pbMain"));
    const RECT memo = RectInParent(window.control("txtStatus"));
    RECT page{};
    GetClientRect(pages[4], &page);
    EXPECT_LE(memo.bottom, bar.top);
    EXPECT_LE(bar.bottom, page.bottom);
}

TEST_F(Win32Layout, TheChoosersAndTheQuestionBeforeSendingFitTheirTexts) {
    bool seen = false;
    WhenWindowShows("Company Selection...", [&](HWND chooser) {
        seen = true;
        ExpectLaidOut(chooser, "the company chooser");
        test::SaveScreenshot(chooser, Shot("dialog-company-selection"));
        test::Click(GetDlgItem(chooser, IDOK));
    });
    window.chooseCompany({{"Brook & Vale Hartley Ltd", "C:\\ProgramData\\Sage\\Brook&Vale"},
                          {"Wren & Hollis Joinery Ltd", "C:\\ProgramData\\Sage\\Wren"}});
    EXPECT_TRUE(seen);

    seen = false;
    WhenWindowShows("Select Directory", [&](HWND chooser) {
        seen = true;
        ExpectLaidOut(chooser, "the directory chooser");
        test::Click(GetDlgItem(chooser, IDOK));
    });
    window.chooseDirectory({"C:\\Sage\\Accounts", "D:\\Old\\Sage\\Accounts"});
    EXPECT_TRUE(seen);

    seen = false;
    WhenWindowShows("Select Chart of Accounts...", [&](HWND chooser) {
        seen = true;
        ExpectLaidOut(chooser, "the chart chooser");
        test::Click(GetDlgItem(chooser, IDOK));
    });
    window.chooseChart({"1 - Standard", "2 - Charity"});
    EXPECT_TRUE(seen);

    // The question before sending, naming a report whose path holds "&".
    const std::string text =
        SendQuestionText(ReportOutcome{2, 1, 3,
                                       "C:\\Users\\Jo\\AppData\\Local\\Temp\\quillmere-"
                                       "test-3294035129\\Brook&ValeHartleyLtd_12122026_1247."
                                       "report.html",
                                       ""});
    seen = false;
    WhenWindowShows([](HWND w) { return TextOf(w) == SendQuestionTitle; },
                    [&](HWND dialog) {
                        seen = true;
                        ExpectLaidOut(dialog, "the question before sending");
                        test::SaveScreenshot(dialog, Shot("dialog-send-question"));
                        test::Click(test::ChildStartingWith(dialog, KeepArchiveCaption));
                    });
    window.askBeforeSending(SendQuestion{2, 1, "", text});
    EXPECT_TRUE(seen);
}

// Check...: the checklist shows its lines whole, without scrolling either
// way, in a dialog the user can make larger still.
TEST_F(Win32Layout, TheCheckDialogShowsItsLinesWithoutScrolling) {
    form.ServiceBase = "https://127.0.0.1:1";
    fill();
    window.setActivePage(tabLogin);
    std::string shown;
    WhenWindowShows(
        [](HWND w) {
            return TextOf(w) == "Check" &&
                   TextOf(GetDlgItem(w, IDC_TXTCHECKS)).find("checks FAILED") != std::string::npos;
        },
        [&](HWND dialog) {
            HWND list = GetDlgItem(dialog, IDC_TXTCHECKS);
            shown = TextOf(list);
            PreflightDialog::ShowWaitingText(
                dialog,
                "Waiting for the Sage ODBC driver (counting Sales Ledger Transactions): 12 s");
            ExpectLaidOut(dialog, "the Check dialog");
            EXPECT_TRUE(GetWindowLongW(dialog, GWL_STYLE) & WS_THICKFRAME) << "it can be resized";
            // Lines wrap: nothing lies beyond the right edge.
            EXPECT_FALSE(GetWindowLongW(list, GWL_STYLE) & (WS_HSCROLL | ES_AUTOHSCROLL));
            RECT client{};
            GetClientRect(list, &client);
            const auto lines = static_cast<LONG>(SendMessageW(list, EM_GETLINECOUNT, 0, 0));
            EXPECT_LE(lines * LineHeight(list), client.bottom)
                << lines << " lines do not fit a list " << client.bottom << " high";
            test::SaveScreenshot(dialog, Shot("dialog-check"));
            test::PressKey(dialog, VK_ESCAPE);
        },
        nullptr, 60000);
    test::Click(window.control("cmdCheck"));
    EXPECT_NE(shown.find("checks FAILED"), std::string::npos);
    EXPECT_TRUE(test::AllWatchesServed());
}

}  // namespace
}  // namespace quillmere
