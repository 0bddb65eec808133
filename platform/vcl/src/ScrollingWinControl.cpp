// Scrolling windowed controls and their scroll bars.
#include "vcl/Controls.h"

#include <algorithm>

#include "vcl/TypInfo.h"

namespace vcl {

// ---- Scrolling ----
void TControlScrollBar::SetRange(int range)
{
    range_ = std::max(0, range);
    Update();
}

void TControlScrollBar::SetPosition(int position)
{
    RECT cr = control_->ClientRect();
    int page = bar_ == SB_HORZ ? cr.right : cr.bottom;
    position = std::clamp(position, 0, std::max(0, range_ - page));
    if (position == position_)
        return;
    int delta = position_ - position;
    position_ = position;
    if (auto* s = dynamic_cast<TScrollingWinControl*>(control_))
        s->ScrollBy(bar_ == SB_HORZ ? delta : 0, bar_ == SB_VERT ? delta : 0);
    Update();
}

void TControlScrollBar::Update()
{
    if (!control_->HandleAllocated())
        return;
    RECT cr = control_->ClientRect();
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    si.nMin = 0;
    si.nMax = Visible && range_ > 0 ? range_ - 1 : 0;
    si.nPage = static_cast<UINT>(bar_ == SB_HORZ ? cr.right : cr.bottom);
    si.nPos = position_;
    SetScrollInfo(control_->Handle(), bar_, &si, TRUE);
}

void TControlScrollBar::ScrollMessage(TMessage& m)
{
    RECT cr = control_->ClientRect();
    int page = bar_ == SB_HORZ ? cr.right : cr.bottom;
    switch (LOWORD(static_cast<DWORD>(m.WParam))) {
    case SB_LINEUP: SetPosition(position_ - Increment); break;
    case SB_LINEDOWN: SetPosition(position_ + Increment); break;
    case SB_PAGEUP: SetPosition(position_ - page); break;
    case SB_PAGEDOWN: SetPosition(position_ + page); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: SetPosition(static_cast<SHORT>(HIWORD(static_cast<DWORD>(m.WParam)))); break;
    case SB_TOP: SetPosition(0); break;
    case SB_BOTTOM: SetPosition(range_); break;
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
    : TWinControl(owner), horz_(std::make_unique<TControlScrollBar>(this, SB_HORZ)),
      vert_(std::make_unique<TControlScrollBar>(this, SB_VERT))
{
}

void TScrollingWinControl::CreateWnd()
{
    TWinControl::CreateWnd();
    horz_->Update();
    vert_->Update();
}

void TScrollingWinControl::ScrollBy(int dx, int dy)
{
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
    if (m.LParam == 0)
        horz_->ScrollMessage(m);
    else
        DefaultHandler(m);
}

void TScrollingWinControl::WMVScroll(TMessage& m)
{
    if (m.LParam == 0)
        vert_->ScrollMessage(m);
    else
        DefaultHandler(m);
}

} // namespace vcl
