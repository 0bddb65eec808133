// Scrolling windowed controls and their scroll bars.
#include "vcl/Controls.h"

#include <algorithm>

#include "vcl/TypInfo.h"

namespace vcl {

// ---- Scrolling ----
void TControlScrollBar::SetRange(int range)
{
    // A negative range counts as 0, which leaves nothing to scroll.
    m_range = std::max(0, range);
    Update();
}

// The position stays between 0 and the range less one page: with a range of 500 and a client width
// of 200, a request for 400 becomes 300. A range smaller than the page leaves only 0.
void TControlScrollBar::SetPosition(int position)
{
    RECT cr = m_control->ClientRect();
    int page = m_bar == SB_HORZ ? cr.right : cr.bottom;
    position = std::clamp(position, 0, std::max(0, m_range - page));
    if (position == m_position) return;
    // The children move against the scroll position: going from 0 to 50 gives a delta of -50, so
    // they shift up or left by 50.
    int delta = m_position - position;
    m_position = position;
    if (auto* s = dynamic_cast<TScrollingWinControl*>(m_control))
        s->ScrollBy(m_bar == SB_HORZ ? delta : 0, m_bar == SB_VERT ? delta : 0);
    Update();
}

void TControlScrollBar::Update()
{
    // Without a window the values just stay in the fields; CreateWnd calls Update again once there
    // is one.
    if (!m_control->HandleAllocated()) return;
    RECT cr = m_control->ClientRect();
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    si.nMin = 0;
    // nMax is inclusive, so a range of 500 spans 0 to 499. A maximum of 0 fits within one page,
    // which makes the system hide the bar.
    si.nMax = Visible && m_range > 0 ? m_range - 1 : 0;
    si.nPage = static_cast<UINT>(m_bar == SB_HORZ ? cr.right : cr.bottom);
    si.nPos = m_position;
    SetScrollInfo(m_control->Handle(), m_bar, &si, TRUE);
}

void TControlScrollBar::ScrollMessage(TMessage& m)
{
    RECT cr = m_control->ClientRect();
    int page = m_bar == SB_HORZ ? cr.right : cr.bottom;
    switch (LOWORD(static_cast<DWORD>(m.WParam))) {
    case SB_LINEUP: SetPosition(m_position - Increment); break;
    case SB_LINEDOWN: SetPosition(m_position + Increment); break;
    case SB_PAGEUP: SetPosition(m_position - page); break;
    case SB_PAGEDOWN: SetPosition(m_position + page); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: SetPosition(static_cast<SHORT>(HIWORD(static_cast<DWORD>(m.WParam)))); break;
    case SB_TOP: SetPosition(0); break;
    // Passing the full range is enough, as SetPosition cuts it to the last full page.
    case SB_BOTTOM: SetPosition(m_range); break;
    default: break;
    }
}

TClass& TScrollingWinControl::Class()
{
    static TClass cls = [] {
        TClass c(u"TScrollingWinControl", &TWinControl::Class());
        OnMessage(c, WM_HSCROLL, &TScrollingWinControl::WMHScroll);
        OnMessage(c, WM_VSCROLL, &TScrollingWinControl::WMVScroll);
        return c;
    }();
    return cls;
}

TScrollingWinControl::TScrollingWinControl(TComponent* owner)
    : TWinControl(owner), m_horz(std::make_unique<TControlScrollBar>(this, SB_HORZ)),
      m_vert(std::make_unique<TControlScrollBar>(this, SB_VERT))
{
}

void TScrollingWinControl::CreateWnd()
{
    TWinControl::CreateWnd();
    m_horz->Update();
    m_vert->Update();
}

void TScrollingWinControl::ScrollBy(int dx, int dy)
{
    // Alignment is held off so that moving one child does not realign the others halfway through
    // the loop.
    DisableAlign();
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        c->SetBounds(c->Left() + dx, c->Top() + dy, c->Width(), c->Height());
    }
    EnableAlign();
    Invalidate();
}

void TScrollingWinControl::WMHScroll(TMessage& m)
{
    // LParam is 0 for the window's own bar; otherwise it is the handle of a scroll bar control,
    // whose message is not ours to act on.
    if (m.LParam == 0)
        m_horz->ScrollMessage(m);
    else
        DefaultHandler(m);
}

void TScrollingWinControl::WMVScroll(TMessage& m)
{
    if (m.LParam == 0)
        m_vert->ScrollMessage(m);
    else
        DefaultHandler(m);
}

} // namespace vcl
