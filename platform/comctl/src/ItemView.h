// What the item controls (list view, tree view) share: scrolling their
// content by pixels with Win32 scroll information, the in-place label editor
// and its begin/end protocol, and the custom-draw conversation with the parent.
#pragma once

#include <functional>
#include <string>

#include "Engine.h"

namespace comctl {

// ---- Scrolling ----

// The style bit that keeps an item control without scroll bars (LVS_NOSCROLL,
// TVS_NOSCROLL): it still scrolls when told to.
inline constexpr DWORD kNoScrollStyle = 0x2000;

// The visible part of a content area larger than the client area. The origin
// is the content point shown at the client's top-left corner; the window's
// scroll information holds it in pixels (the bars appear when the content
// does not fit).
class PixelScroll {
public:
    explicit PixelScroll(HWND wnd) : m_wnd(wnd) {}

    POINT Origin() const { return m_origin; }
    SIZE Content() const { return m_content; }
    // The part of the client area that shows content (the list view's report
    // view keeps its header out of it).
    void SetView(const RECT& view);
    RECT View() const { return m_view; }
    // Step of one line (arrow click, wheel notch is three lines) per bar.
    void SetLine(int bar, int pixels);
    // A relayout: the view, the line steps (horizontal, vertical) and the
    // content size, in that order.
    void Arrange(const RECT& view, SIZE lines, SIZE content);
    // New content size: the origin is clamped and the bars updated.
    void SetContent(SIZE content);
    // Moves the origin (clamped); answers whether it moved. The window is
    // repainted; `moved` runs first so the owner can follow (edits end, headers move).
    bool ScrollTo(POINT origin);
    bool ScrollBy(int dx, int dy) { return ScrollTo(POINT{m_origin.x + dx, m_origin.y + dy}); }
    // Scrolls the least so that a content rectangle becomes visible (or only
    // partly, when `partialOk` and part of it shows already).
    bool EnsureVisible(const RECT& content, bool partialOk);
    // WM_HSCROLL / WM_VSCROLL with the request code; WM_MOUSEWHEEL's delta.
    bool OnScroll(int bar, WORD code);
    bool OnWheel(int delta, bool horizontal);
    // WM_HSCROLL, WM_VSCROLL or WM_MOUSEWHEEL, whose notches scroll sideways
    // when `wheelHorizontal`.
    void OnScrollMessage(UINT msg, WPARAM wParam, bool wheelHorizontal);
    // Content and client coordinates.
    POINT ToClient(POINT content) const;
    RECT ToClient(RECT content) const;
    POINT ToContent(POINT client) const;

    std::function<void(POINT oldOrigin)> moved;

private:
    int MaxPos(int bar) const;
    void UpdateBars();

    HWND m_wnd;
    RECT m_view{};
    SIZE m_content{};
    POINT m_origin{};
    int m_line[2] = {16, 16};
    bool m_updating = false;
    bool m_again = false;
};

// ---- Label editing ----

// The in-place editor of an item's label: a system edit placed over the
// label, ended by Return (taking the text), Escape or the loss of focus
// (taking it, as the system does), or by the owner. The owner speaks the
// begin/end protocol of its notifications (LVN_ or TVN_ BEGINLABELEDIT and
// ENDLABELEDIT); the editor window may be subclassed or even destroyed by the
// application in between, which ends the edit without a notification.
class LabelEdit {
public:
    struct Owner {
        // Asks the parent (begin notification); false when it refuses.
        virtual bool AllowLabelEdit(INT_PTR item) = 0;
        // Tells the parent the result (end notification); `text` is null when
        // the edit was cancelled. Answers whether the item takes the text.
        virtual bool EndLabelEdit(INT_PTR item, const std::u16string* text) = 0;
        // Where the editor goes (client coordinates).
        virtual RECT LabelRect(INT_PTR item) = 0;

    protected:
        ~Owner() = default;
    };

    LabelEdit(HWND control, Owner& owner) : m_control(control), m_owner(owner) {}
    LabelEdit(const LabelEdit&) = delete;
    LabelEdit& operator=(const LabelEdit&) = delete;
    ~LabelEdit();

    // Creates the editor with the label's text, asks the parent and shows it
    // focused with the text selected. Null when the parent refused.
    HWND Begin(INT_PTR item, std::u16string_view text, HFONT font);
    // Ends the edit; the owner's end notification carries the text when
    // `take`. Nothing happens when no edit runs.
    void End(bool take);
    bool Active() const { return m_editor != nullptr; }
    HWND Editor() const { return m_editor; }
    INT_PTR Item() const { return m_item; }
    // Puts the editor over the label again (after scrolling or a layout change).
    void Place();

private:
    static LRESULT EditorProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void Forget();

    HWND m_control;
    Owner& m_owner;
    HWND m_editor = nullptr;
    WNDPROC m_previous = nullptr;
    INT_PTR m_item = -1;
    bool m_ending = false;
};

// ---- Custom draw ----

// One paint's custom-draw conversation with the parent, over the control's
// record (NMLVCUSTOMDRAW, NMTVCUSTOMDRAW: an NMCUSTOMDRAW first, then the
// text and background colours). The control paints its default look for
// every stage whose answer did not say CDRF_SKIPDEFAULT, with the colours the
// record holds afterwards and the DC's font when the answer said CDRF_NEWFONT.
template <class Record>
class CustomDrawPass {
public:
    CustomDrawPass(HWND wnd, HDC dc, const RECT& client) : m_wnd(wnd)
    {
        m_record.nmcd.hdc = dc;
        m_record.nmcd.rc = client;
    }
    Record& Rec() { return m_record; }

    // CDDS_PREPAINT for the control; false: the parent painted everything.
    bool Begin()
    {
        m_controlAnswer = Send(CDDS_PREPAINT);
        return !(m_controlAnswer & CDRF_SKIPDEFAULT);
    }
    bool WantsItems() const { return m_controlAnswer & CDRF_NOTIFYITEMDRAW; }

    // CDDS_ITEMPREPAINT (or a sub item's with CDDS_SUBITEM): the record's
    // item fields and colours are set by the caller first. Answers the
    // parent's flags (CDRF_DODEFAULT when the parent did not ask for items).
    LRESULT ItemPrePaint(DWORD stage = CDDS_ITEMPREPAINT)
    {
        if (!WantsItems()) return CDRF_DODEFAULT;
        return Send(stage);
    }
    // The matching post-paint when the item's answer asked for it.
    void ItemPostPaint(LRESULT itemAnswer, DWORD stage = CDDS_ITEMPOSTPAINT)
    {
        if (itemAnswer & CDRF_NOTIFYPOSTPAINT) Send(stage);
    }
    // CDDS_POSTPAINT for the control when its pre-paint answer asked for it.
    void End()
    {
        if (m_controlAnswer & CDRF_NOTIFYPOSTPAINT) {
            m_record.nmcd.dwItemSpec = 0;
            m_record.nmcd.uItemState = 0;
            m_record.nmcd.lItemlParam = 0;
            Send(CDDS_POSTPAINT);
        }
    }

private:
    LRESULT Send(DWORD stage)
    {
        m_record.nmcd.dwDrawStage = stage;
        return SendNotify(m_wnd, m_record.nmcd.hdr, NM_CUSTOMDRAW);
    }

    HWND m_wnd;
    Record m_record{};
    LRESULT m_controlAnswer = CDRF_DODEFAULT;
};

// ---- The window side ----

// What a list view and a tree view answer alike: painting (held while redraw
// is off), printing, the font, erasing, enabling and dialog codes. The view
// lays itself out and paints.
class ViewWindow : public LabelEdit::Owner {
protected:
    explicit ViewWindow(HWND wnd) : m_wnd(wnd) {}
    ~ViewWindow() = default;

    virtual void Layout() = 0;
    virtual void Paint(HDC dc, const RECT& update) = 0;
    // After a change of items, columns or looks: lay out and repaint.
    void Relayout()
    {
        InvalidateRect(m_wnd, nullptr, TRUE);
        Layout();
    }
    // Answers the messages above into `result`; false for any other.
    bool CommonMessage(UINT msg, WPARAM wParam, LRESULT* result);

    HWND m_wnd;
    HFONT m_font = nullptr;
    bool m_redraw = true;
};

} // namespace comctl
