#include "ui/win32/PreflightDialog.h"

#include "sage/SageReader.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ui/win32/Resource.h"
#include "ui/win32/WideText.h"

namespace quillmere {

namespace {

// Ends the checks once the dialog has closed. Not an exception of the
// program's own: the checks turn those into failed lines.
struct ChecksStopped {};

struct State {
    HWND owner = nullptr;
    bool closed = false;
    POINT smallest{};  // the template's size: the dialog is made no smaller
};

void Append(HWND edit, const std::string& text) {
    const int length = GetWindowTextLengthW(edit);
    const std::wstring line = (length > 0 ? L"\r\n" : L"") + WindowsLines(text);
    SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(length), length);
    SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
}

// The room the checklist is made for: a line of the longest kind (a check's
// name, a path, the data sources) and every line of a check of a company.
constexpr int ListColumns = 110;
constexpr int ListLines = 26;

// Keeps the introduction on top, Close at the lower right with the waiting
// line beside it, and the list filling the space between them; the dialog
// can be made larger, and smaller down to its template's size.
void Layout(HWND dlg) {
    RECT client;
    GetClientRect(dlg, &client);
    RECT m{7, 10, 50, 14};  // margin, introduction's height, button width and height
    MapDialogRect(dlg, &m);
    RECT gap{0, 0, 3, 3};
    MapDialogRect(dlg, &gap);
    const int width = client.right - 2 * m.left;
    const int buttonTop = client.bottom - m.left - m.bottom;
    // The introduction takes as many lines as it needs at this width.
    HWND intro = GetDlgItem(dlg, IDC_CHECKINTRO);
    const std::wstring introText = WindowText(intro);
    HDC dc = GetDC(intro);
    HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(intro, WM_GETFONT, 0, 0)));
    RECT need{0, 0, width, 0};
    DrawTextW(dc, introText.c_str(), -1, &need,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(dc, old);
    ReleaseDC(intro, dc);
    const int introHeight = std::max<int>(m.top, need.bottom);
    MoveWindow(intro, m.left, m.left, width, introHeight, TRUE);
    const int listTop = m.left + introHeight + gap.bottom;
    MoveWindow(GetDlgItem(dlg, IDC_TXTCHECKS), m.left, listTop, width,
               buttonTop - gap.bottom - listTop, TRUE);
    MoveWindow(GetDlgItem(dlg, IDCANCEL), client.right - m.left - m.right, buttonTop, m.right,
               m.bottom, TRUE);
    HWND waiting = GetDlgItem(dlg, IDC_CHECKWAITING);
    RECT w;
    GetWindowRect(waiting, &w);
    const int lineHeight = w.bottom - w.top;
    MoveWindow(waiting, m.left, buttonTop + (m.bottom - lineHeight) / 2,
               width - m.right - gap.right, lineHeight, TRUE);
}

// Sizes the dialog for ListColumns x ListLines of the list's font, within
// the work area of its monitor, and centres it there over `owner`.
void FitToLines(HWND dlg, HWND owner) {
    HWND list = GetDlgItem(dlg, IDC_TXTCHECKS);
    HDC dc = GetDC(list);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(list, WM_GETFONT, 0, 0)));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(list, dc);
    RECT outer, client, listOuter, listClient;
    GetWindowRect(dlg, &outer);
    GetClientRect(dlg, &client);
    GetWindowRect(list, &listOuter);
    GetClientRect(list, &listClient);
    // What lies around the list's text: the dialog's frame and other
    // controls, the list's border and scroll bar, the edit's own margins.
    const LONG around =
        (outer.right - outer.left) - (listClient.right - listClient.left) + 2 * tm.tmAveCharWidth;
    const LONG aroundHeight = (outer.bottom - outer.top) - (listClient.bottom - listClient.top);
    LONG width = std::max(outer.right - outer.left, ListColumns * tm.tmAveCharWidth + around);
    LONG height = std::max(outer.bottom - outer.top, ListLines * tm.tmHeight + aroundHeight);
    MONITORINFO monitor{sizeof monitor, {}, {}, 0};
    GetMonitorInfoW(MonitorFromWindow(owner ? owner : dlg, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    width = std::min(width, work.right - work.left);
    height = std::min(height, work.bottom - work.top);
    // Never made smaller than this by the user, nor larger than the screen.
    auto* state = reinterpret_cast<State*>(GetWindowLongPtrW(dlg, DWLP_USER));
    state->smallest = {std::min(state->smallest.x, width), std::min(state->smallest.y, height)};
    RECT over = work;
    if (owner) {
        GetWindowRect(owner, &over);
    }
    LONG left = (over.left + over.right - width) / 2;
    LONG top = (over.top + over.bottom - height) / 2;
    left = std::clamp(left, work.left, work.right - width);
    top = std::clamp(top, work.top, work.bottom - height);
    SetWindowPos(dlg, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK CheckProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_INITDIALOG: {
            auto* state = reinterpret_cast<State*>(lp);
            SetWindowLongPtrW(dlg, DWLP_USER, lp);
            RECT r;
            GetWindowRect(dlg, &r);
            state->smallest = {r.right - r.left, r.bottom - r.top};
            SetFocus(GetDlgItem(dlg, IDCANCEL));
            return FALSE;  // the focus is set
        }
        case WM_SIZE:
            Layout(dlg);
            return TRUE;
        case WM_GETMINMAXINFO:
            if (auto* state = reinterpret_cast<State*>(GetWindowLongPtrW(dlg, DWLP_USER))) {
                reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize = state->smallest;
            }
            return TRUE;
        case WM_COMMAND:
            // Close, Enter, Escape and the close box end it at any time: the
            // window answers again at once.
            if (LOWORD(wp) == IDCANCEL || LOWORD(wp) == IDOK) {
                auto* state = reinterpret_cast<State*>(GetWindowLongPtrW(dlg, DWLP_USER));
                if (!state->closed) {
                    state->closed = true;
                    if (state->owner) {
                        EnableWindow(state->owner, TRUE);
                    }
                    ShowWindow(dlg, SW_HIDE);
                }
            }
            return TRUE;
        default:
            return FALSE;
    }
}

// A fixed-pitch font, so that the checklist's columns line up.
HFONT ChecklistFont(HWND owner) {
    HDC dc = GetDC(owner);
    const int height = -MulDiv(9, GetDeviceCaps(dc, LOGPIXELSY), 72);
    ReleaseDC(owner, dc);
    return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       FIXED_PITCH | FF_MODERN, L"Courier New");
}

// Handles one message for the dialog; false when the thread's loop is to
// end (WM_QUIT, posted again for the loop that waits for it).
bool Handle(HWND dlg, MSG& msg) {
    if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        return false;
    }
    if (!IsDialogMessageW(dlg, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return true;
}

}  // namespace

void PreflightDialog::ShowWaitingText(HWND dialog, const std::string& text) {
    HWND line = GetDlgItem(dialog, IDC_CHECKWAITING);
    SetWindowTextW(line, Wide(text).c_str());
    ShowWindow(line, text.empty() ? SW_HIDE : SW_SHOWNA);
    RedrawWindow(dialog, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void PreflightDialog::Execute(HWND owner, const PreflightSettings& settings, System& system) {
    State state{owner};
    HWND dlg = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_CHECK), owner,
                                  CheckProc, reinterpret_cast<LPARAM>(&state));
    if (!dlg) {
        return;
    }
    HFONT font = ChecklistFont(owner);
    HWND edit = GetDlgItem(dlg, IDC_TXTCHECKS);
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    FitToLines(dlg, owner);
    Layout(dlg);
    if (owner) {
        EnableWindow(owner, FALSE);  // modal
    }
    ShowWindow(dlg, SW_SHOW);

    bool quit = false;
    const auto pump = [&] {
        MSG msg;
        while (!state.closed && !quit && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            quit = !Handle(dlg, msg);
        }
    };
    pump();
    // While the check waits for the Sage driver, the dialog stays alive: its
    // waiting line counts the seconds, and Close or Escape stop the check (a
    // driver call it waits for ends with its reader process).
    PreflightSettings running = settings;
    running.pump = [&] {
        pump();
        if (state.closed || quit) {
            throw ChecksStopped{};
        }
    };
    running.waiting = [&](const std::string& doing, int seconds) {
        ShowWaitingText(dlg, seconds > 0 ? WaitingText(doing, seconds) : std::string());
    };
    try {
        const std::vector<CheckLine> lines =
            RunPreflight(running, system, [&](const CheckLine& line) {
                if (state.closed || quit) {
                    throw ChecksStopped{};
                }
                Append(edit, CheckLineText(line));
                UpdateWindow(edit);
                pump();
            });
        if (!state.closed) {
            Append(edit, AllChecksHold(lines) ? "\nEvery check holds."
                                              : "\nSome checks FAILED: see what to do above.");
        }
    } catch (const ChecksStopped&) {
    } catch (const std::exception& e) {
        if (!state.closed) {
            Append(edit, std::string("\nThe check stopped: ") + e.what());
        }
    }
    // The list stays until the user closes it.
    MSG msg;
    while (!state.closed && !quit) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == -1) {
            break;
        }
        quit = !Handle(dlg, msg);
    }
    if (owner) {
        EnableWindow(owner, TRUE);
        SetActiveWindow(owner);
    }
    DestroyWindow(dlg);
    DeleteObject(font);
}

}  // namespace quillmere
