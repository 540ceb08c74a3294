/*
 * Simulates user input on this thread's windows by sending or posting the messages real actions
 * would produce, and reads back what controls and message boxes show. Modal windows are answered
 * through watches: WhenWindowShows queues a match, an answer, a window to skip and a deadline, and
 * arms one thread timer. Poll runs on that timer inside whatever message loop is pumping,
 * including a modal one. It hands the first visible match to its answer, which usually clicks the
 * window shut and so ends that modal loop.
 */
#include "WindowDriver.h"

#include "app/SendDecision.h"

#include <commctrl.h>

#include <deque>

#include "Screenshot.h"
#include "ui/win32/WideText.h"

namespace quillmere::test {

namespace {

// The message box's text and icon controls.
constexpr int MessageTextId = 0xFFFF;
constexpr int MessageIconId = 0x0440;

// One armed watch. `except` is never matched, and `deadline` is a GetTickCount value after which
// the watch may be dropped.
struct Watch {
    std::function<bool(HWND)> match;
    std::function<void(HWND)> answer;
    HWND except;
    DWORD deadline;
};

// Function-local static queue of watches in arming order. It is shared by Poll, WhenWindowShows,
// ClearWatches and AllWatchesServed.
std::deque<Watch>& Watches() {
    static std::deque<Watch> watches;
    return watches;
}

UINT_PTR& WatchTimer() {
    static UINT_PTR timer = 0;
    return timer;
}

struct Search {
    const Watch* watch;
    HWND found = nullptr;
};

// Skips `except` and hidden windows, and returns FALSE on the first match to stop the enumeration.
BOOL CALLBACK Visit(HWND hwnd, LPARAM lp) {
    auto* search = reinterpret_cast<Search*>(lp);
    if (hwnd != search->watch->except && IsWindowVisible(hwnd) && search->watch->match(hwnd)) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

// Serves at most one watch per tick, and watches are tried in arming order. When the queue is
// empty, the timer is killed and its id reset so the next WhenWindowShows arms a new one.
void CALLBACK Poll(HWND, UINT, UINT_PTR, DWORD) {
    auto& watches = Watches();
    if (watches.empty()) {
        KillTimer(nullptr, WatchTimer());
        WatchTimer() = 0;
        return;
    }
    for (auto it = watches.begin(); it != watches.end(); ++it) {
        Search search{&*it};
        EnumThreadWindows(GetCurrentThreadId(), Visit, reinterpret_cast<LPARAM>(&search));
        if (search.found) {
            // The answer is moved out and the watch erased before the answer runs. An answer may
            // arm new watches, which would invalidate `it`, or enter a modal loop in which Poll
            // runs again.
            std::function<void(HWND)> answer = std::move(it->answer);
            watches.erase(it);
            answer(search.found);
            return;
        }
    }
    // Only the oldest watch can expire. The signed difference keeps the test correct across tick
    // wraparound: a deadline of 100 with the tick at 50 gives -50, so the watch stays.
    if (static_cast<LONG>(GetTickCount() - watches.front().deadline) > 0) {
        watches.pop_front();
    }
}

// Whether every control of a window is a static or a button.
BOOL CALLBACK CheckStaticOrButton(HWND child, LPARAM lp) {
    wchar_t cls[32] = {};
    GetClassNameW(child, cls, 32);
    if (lstrcmpiW(cls, L"Static") != 0 && lstrcmpiW(cls, L"Button") != 0) {
        *reinterpret_cast<bool*>(lp) = false;
        return FALSE;
    }
    return TRUE;
}

bool OnlyStaticsAndButtons(HWND window) {
    bool only = true;
    EnumChildWindows(window, CheckStaticOrButton, reinterpret_cast<LPARAM>(&only));
    return only;
}

BOOL CALLBACK CollectText(HWND child, LPARAM lp) {
    reinterpret_cast<std::vector<std::string>*>(lp)->push_back(Utf8(WindowText(child)));
    return TRUE;
}

BOOL CALLBACK CollectShownText(HWND child, LPARAM lp) {
    reinterpret_cast<std::vector<std::string>*>(lp)->push_back(ShownText(child));
    return TRUE;
}

// Returns "" when no icon is set, and "other" when the handle matches none of the stock icons.
// LoadIconW with a null instance returns the system's shared handle, so comparing handles is
// enough.
std::string IconName(HWND box) {
    const auto shown =
        reinterpret_cast<HICON>(SendDlgItemMessageW(box, MessageIconId, STM_GETICON, 0, 0));
    if (!shown) {
        return "";
    }
    const std::pair<LPCWSTR, const char*> icons[] = {{IDI_HAND, "error"},
                                                     {IDI_EXCLAMATION, "warning"},
                                                     {IDI_ASTERISK, "information"},
                                                     {IDI_QUESTION, "question"}};
    for (const auto& [id, name] : icons) {
        if (LoadIconW(nullptr, id) == shown) {
            return name;
        }
    }
    return "other";
}

}  // namespace

void Click(HWND button) {
    SendMessageW(button, BM_CLICK, 0, 0);
}

// Posts to the focused control, or to `dialog` when nothing has focus. Messages are then pumped
// through IsDialogMessageW, so Enter, Escape and Tab act as the dialog manager would have them
// act.
void PressKey(HWND dialog, UINT virtualKey) {
    HWND focus = GetFocus();
    HWND target = focus ? focus : dialog;
    PostMessageW(target, WM_KEYDOWN, virtualKey, 1);
    PostMessageW(target, WM_KEYUP, virtualKey, 0xC0000001);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (!IsDialogMessageW(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

void TypeText(HWND edit, const std::string& utf8) {
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Wide(utf8).c_str()));
}

// CB_SETCURSEL alone does not send CBN_SELCHANGE, so the owner is sent the notification
// explicitly.
void ChooseComboEntry(HWND combo, int index) {
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo));
}

void SetItemChecked(HWND listView, int item, bool checked) {
    ListView_SetCheckState(listView, item, checked ? TRUE : FALSE);
}

void SelectListViewItem(HWND listView, int item) {
    // The first call clears the selection and focus marks from every item (index -1), so only
    // `item` ends up selected.
    ListView_SetItemState(listView, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemState(listView, item, LVIS_SELECTED | LVIS_FOCUSED,
                          LVIS_SELECTED | LVIS_FOCUSED);
}

std::string TextOf(HWND window) {
    return Utf8(WindowText(window));
}

std::string ShownText(HWND control) {
    const std::string text = TextOf(control);
    wchar_t name[16] = {};
    GetClassNameW(control, name, 16);
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    const LONG type = style & SS_TYPEMASK;
    const bool textStatic = lstrcmpiW(name, L"Static") == 0 &&
                            (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT ||
                             type == SS_LEFTNOWORDWRAP || type == SS_SIMPLE);
    // Only text-style statics without SS_NOPREFIX strip "&". For example, "R&&D" yields "R&D" and
    // "&Yes" yields "Yes". A trailing lone "&" is kept because no character follows it.
    if (!textStatic || (style & SS_NOPREFIX)) {
        return text;
    }
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;  // "&&" shows one "&"; "&x" shows x, underlined
        }
        shown += text[i];
    }
    return shown;
}

std::vector<std::string> ChildTexts(HWND window) {
    std::vector<std::string> texts;
    EnumChildWindows(window, CollectText, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

void WhenWindowShows(std::function<bool(HWND)> match, std::function<void(HWND)> answer, HWND except,
                     int timeoutMs) {
    // The deadline wraps with DWORD arithmetic, and Poll's signed comparison allows for that. The
    // 25 ms timer is created only when none is running.
    Watches().push_back({std::move(match), std::move(answer), except,
                         GetTickCount() + static_cast<DWORD>(timeoutMs)});
    if (!WatchTimer()) {
        WatchTimer() = SetTimer(nullptr, 0, 25, Poll);
    }
}

void WhenWindowShows(const std::string& title, std::function<void(HWND)> answer, HWND except) {
    WhenWindowShows([title](HWND hwnd) { return TextOf(hwnd) == title; }, std::move(answer),
                    except);
}

SeenBox ReadMessageBox(HWND box) {
    SeenBox seen;
    seen.title = TextOf(box);
    seen.text = ShownText(GetDlgItem(box, MessageTextId));
    seen.icon = IconName(box);
    // Buttons are listed in this fixed id order, not in their on-screen order. Hidden or absent
    // ids are skipped.
    for (int id : {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO}) {
        HWND button = GetDlgItem(box, id);
        if (button && IsWindowVisible(button)) {
            seen.buttons.push_back(TextOf(button));
        }
    }
    return seen;
}

bool IsMessageBox(HWND window) {
    return GetDlgItem(window, MessageTextId) != nullptr && OnlyStaticsAndButtons(window);
}

void AnswerMessageBox(SeenBox* seen, int buttonId, const std::string& screenshot) {
    // The box is read and captured before the click, because the click closes it. `seen` must
    // still be alive when the box appears.
    WhenWindowShows(IsMessageBox, [seen, buttonId, screenshot](HWND box) {
        if (seen) {
            *seen = ReadMessageBox(box);
        }
        if (!screenshot.empty()) {
            SaveScreenshot(box, screenshot);
        }
        Click(GetDlgItem(box, buttonId));
    });
}

namespace {

struct CaptionSearch {
    std::string caption;
    HWND found = nullptr;
};

BOOL CALLBACK MatchCaption(HWND child, LPARAM data) {
    auto& s = *reinterpret_cast<CaptionSearch*>(data);
    // `rfind(caption, 0) == 0` is a prefix test, so an empty caption matches the first visible
    // child.
    if (TextOf(child).rfind(s.caption, 0) == 0 && IsWindowVisible(child)) {
        s.found = child;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

HWND ChildStartingWith(HWND window, const std::string& caption) {
    CaptionSearch search{caption, nullptr};
    EnumChildWindows(window, MatchCaption, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void AnswerSendQuestion(const std::string& caption, std::vector<std::string>* seen, int timeoutMs) {
    WhenWindowShows([](HWND w) { return TextOf(w) == SendQuestionTitle; },
                    [caption, seen](HWND dialog) {
                        if (seen) {
                            // `seen` is emptied first, so it holds only this dialog's texts.
                            seen->clear();
                            EnumChildWindows(dialog, CollectShownText,
                                             reinterpret_cast<LPARAM>(seen));
                        }
                        Click(ChildStartingWith(dialog, caption));
                    },
                    nullptr, timeoutMs);
}

// The timer keeps running after the queue is cleared. Poll kills it on its next tick once it finds
// the queue empty.
void ClearWatches() {
    Watches().clear();
}

bool AllWatchesServed() {
    return Watches().empty();
}

// Unlike PressKey, this loop bypasses the dialog manager, so keyboard navigation messages are
// dispatched raw.
void PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace quillmere::test
