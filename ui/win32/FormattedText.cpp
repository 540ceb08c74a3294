/*
 * Draws a label window whose text is split at CR, LF or CR LF, with each line drawn bold when
 * wrapped in "<b>...</b>" (or always, under FTS_BOLD) and bulleted when it starts "<li>". The
 * window keeps a heap Fonts block in its extra bytes from WM_NCCREATE until WM_NCDESTROY, and
 * every other message relies on it. WM_SETFONT stores the given font and builds a bold copy that
 * the control owns. DrawLines both paints and measures, so WM_PAINT and FTM_GETNEEDEDHEIGHT wrap
 * the text in exactly the same way.
 */
#include "ui/win32/FormattedText.h"

#include <string>
#include <vector>

#include "ui/win32/Resource.h"
#include "ui/win32/WideText.h"

namespace quillmere {

namespace {

// The fonts a label draws with: the dialog's, and a bold one made from it.
struct Fonts {
    // Belongs to whoever sent WM_SETFONT and is never deleted here; only `bold` is created and
    // freed by this control.
    HFONT normal = nullptr;
    HFONT bold = nullptr;
};

Fonts* FontsOf(HWND hwnd) {
    return reinterpret_cast<Fonts*>(GetWindowLongPtrW(hwnd, 0));
}

// Needs the Fonts block from WM_NCCREATE. The previous bold font is freed first, so repeated
// WM_SETFONT calls do not leak. A null font or a failed GetObjectW leaves `bold` null, and
// DrawLines then falls back to the normal font.
void SetFonts(HWND hwnd, HFONT font) {
    Fonts* fonts = FontsOf(hwnd);
    if (fonts->bold) {
        DeleteObject(fonts->bold);
        fonts->bold = nullptr;
    }
    fonts->normal = font;
    LOGFONTW lf{};
    if (font && GetObjectW(font, sizeof lf, &lf)) {
        lf.lfWeight = FW_BOLD;
        fonts->bold = CreateFontIndirectW(&lf);
    }
}

// Always yields at least one line. Empty text gives {""}, and "a\r\nb\n" gives {"a","b",""}
// because CR LF counts as a single break.
std::vector<std::wstring> SplitLines(const std::wstring& text) {
    std::vector<std::wstring> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r' || text[i] == L'\n') {
            if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') {
                ++i;
            }
            lines.emplace_back();
        } else {
            lines.back() += text[i];
        }
    }
    return lines;
}

// With an empty `close`, only the prefix must match. Callers strip "<b>" before "<li>", so
// "<b><li>x</b>" becomes a bold bullet, while "<li><b>x</b>" becomes a plain bullet that shows its
// tags literally.
bool StripMarkup(std::wstring& line, const wchar_t* open, const wchar_t* close) {
    const std::wstring o(open), c(close);
    if (line.compare(0, o.size(), o) != 0) {
        return false;
    }
    if (!c.empty() &&
        (line.size() < o.size() + c.size() || line.compare(line.size() - c.size(), c.size(), c))) {
        return false;
    }
    line = line.substr(o.size(), line.size() - o.size() - c.size());
    return true;
}

// Draws the text into `client` (only measures it when `draw` is false);
// returns the height it takes.
int DrawLines(HWND hwnd, HDC dc, const RECT& client, bool draw) {
    Fonts* fonts = FontsOf(hwnd);
    HFONT normal =
        fonts->normal ? fonts->normal : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    HFONT bold = fonts->bold ? fonts->bold : normal;
    const bool allBold = (GetWindowLongW(hwnd, GWL_STYLE) & FTS_BOLD) != 0;
    HGDIOBJ old = SelectObject(dc, normal);
    TEXTMETRICW tm;
    GetTextMetricsW(dc, &tm);
    SIZE bulletSize{};
    GetTextExtentPoint32W(dc, L"\x2022", 1, &bulletSize);
    // The bullet sits one average character in, and the item's text starts after the bullet plus
    // three average characters.
    const int indent = bulletSize.cx + tm.tmAveCharWidth * 3;

    int y = client.top;
    for (std::wstring line : SplitLines(WindowText(hwnd))) {
        const bool isBold = StripMarkup(line, L"<b>", L"</b>") || allBold;
        const bool bullet = StripMarkup(line, L"<li>", L"");
        SelectObject(dc, isBold ? bold : normal);
        int left = client.left;
        if (bullet) {
            if (draw) {
                TextOutW(dc, left + tm.tmAveCharWidth, y, L"\x2022", 1);
            }
            left += indent;
        }
        // A blank line still takes one line of height.
        if (line.empty()) {
            y += tm.tmHeight;
            continue;
        }
        RECT r{left, y, client.right, client.bottom};
        const UINT format = DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX;
        RECT measure = r;
        // Measures on a copy so that `r` keeps the full width and bottom for drawing; the measured
        // height covers every wrapped row.
        DrawTextW(dc, line.c_str(), static_cast<int>(line.size()), &measure, format | DT_CALCRECT);
        if (draw) {
            DrawTextW(dc, line.c_str(), static_cast<int>(line.size()), &r, format);
        }
        y += measure.bottom - measure.top;
    }
    SelectObject(dc, old);
    return y - client.top;
}

void Paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    // Lets the parent choose the background, just as it would for a static control; a null brush
    // falls back to the button face colour.
    auto brush = reinterpret_cast<HBRUSH>(SendMessageW(GetParent(hwnd), WM_CTLCOLORSTATIC,
                                                       reinterpret_cast<WPARAM>(dc),
                                                       reinterpret_cast<LPARAM>(hwnd)));
    FillRect(dc, &client, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    DrawLines(hwnd, dc, client, true);
    EndPaint(hwnd, &ps);
}

int NeededHeight(HWND hwnd) {
    RECT client;
    GetClientRect(hwnd, &client);
    HDC dc = GetDC(hwnd);
    const int height = DrawLines(hwnd, dc, client, false);
    ReleaseDC(hwnd, dc);
    return height;
}

LRESULT CALLBACK FormattedTextProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_NCCREATE:
            // Must exist before any other message arrives, since SetFonts, WM_GETFONT and
            // DrawLines dereference it without checking.
            SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(new Fonts));
            break;
        case WM_NCDESTROY: {
            Fonts* fonts = FontsOf(hwnd);
            if (fonts && fonts->bold) {
                DeleteObject(fonts->bold);
            }
            delete fonts;
            // Cleared so that a late FontsOf returns null rather than a freed block.
            SetWindowLongPtrW(hwnd, 0, 0);
            break;
        }
        case WM_SETFONT:
            SetFonts(hwnd, reinterpret_cast<HFONT>(wp));
            if (LOWORD(lp)) {
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(FontsOf(hwnd)->normal);
        case WM_SETTEXT: {
            const LRESULT r = DefWindowProcW(hwnd, msg, wp, lp);
            InvalidateRect(hwnd, nullptr, TRUE);
            return r;
        }
        case WM_ENABLE:
        case WM_STYLECHANGED:
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_ERASEBKGND:
            return 1;  // WM_PAINT fills the background
        case WM_PAINT:
            Paint(hwnd);
            return 0;
        case WM_NCHITTEST:
            return HTTRANSPARENT;  // a label: clicks reach the page behind it
        case FTM_GETNEEDEDHEIGHT:
            return NeededHeight(hwnd);
        default:
            break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

void RegisterFormattedText(HINSTANCE instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // Registers only once per instance; later calls return here.
    if (GetClassInfoExW(instance, L"" FORMATTED_TEXT_CLASS, &wc)) {
        return;
    }
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = FormattedTextProc;
    // Room at offset 0 for the Fonts pointer.
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = L"" FORMATTED_TEXT_CLASS;
    RegisterClassExW(&wc);
}

}  // namespace quillmere
