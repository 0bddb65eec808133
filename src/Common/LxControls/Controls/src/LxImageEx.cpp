#include "LxControls/LxImageEx.h"

#include "ControlDraw.h"
#include "vcl/Forms.h"
#include "vcl/TypInfo.h"

using namespace vcl;

namespace lx {

TClass& TLxImageEx::Class()
{
    static TClass cls(u"TLxImageEx", &TLxImage::Class(), [](TComponent* o) { return new TLxImageEx(o); });
    return cls;
}

TLxImageEx::TLxImageEx(TComponent* owner) : TLxImage(owner), textFontName_(Font()->Name()) {}

void TLxImageEx::SetText(const String& text)
{
    if (text == overlayText_)
        return;
    overlayText_ = text;
    MeasureText();
    Invalidate();
}

void TLxImageEx::SetTextSize(int size)
{
    textSize_ = size;
    Font()->SetSize(size);
    Invalidate();
}

void TLxImageEx::SetTextLeft(int left)
{
    textLeft_ = std::max(0, left);
    textRect_.left = textLeft_;
}

void TLxImageEx::SetTextTop(int top)
{
    textTop_ = std::max(0, top);
    textRect_.top = textTop_;
}

void TLxImageEx::ApplyTextFont()
{
    TFont* font = Canvas()->Font();
    font->SetSize(textSize_);
    font->SetStyle(textStyle_);
    font->SetColor(textColor_);
    font->SetName(textFontName_);
}

void TLxImageEx::MeasureText()
{
    // Outside painting the canvas borrows the screen's DC for measuring.
    HDC screen = nullptr;
    if (!Canvas()->HandleAllocated()) {
        screen = GetDC(nullptr);
        Canvas()->SetHandle(screen);
    }
    ApplyTextFont();
    int widest = 0;
    int crs = 0;
    size_t start = 0;
    for (;;) {
        const size_t end = overlayText_.find(u'\r', start);
        const String line = overlayText_.substr(start, end == String::npos ? String::npos : end - start);
        if (!line.empty())
            widest = std::max(widest, Canvas()->TextWidth(line));
        if (end == String::npos)
            break;
        ++crs;
        start = end + 1;
    }
    const bool noWidth = widest == 0;
    boxWidth_ = (noWidth ? Canvas()->TextWidth(overlayText_) : widest) + 10;
    lineCount_ = crs + 1 + (noWidth ? 1 : 0);
    boxHeight_ = Canvas()->TextHeight(overlayText_) * lineCount_;
    if (screen) {
        Canvas()->SetHandle(nullptr);
        ReleaseDC(nullptr, screen);
    }
}

void TLxImageEx::Paint()
{
    PaintPicture(Canvas());
    TCanvas* c = Canvas();
    MeasureText();
    c->Brush()->SetStyle(bsClear);
    textRect_ = RECT{textLeft_, textTop_, textLeft_ + boxWidth_, textTop_ + boxHeight_};
    RECT r{textRect_.left, textRect_.top, textRect_.left + c->TextWidth(overlayText_) + 12, textRect_.bottom};
    CanvasDrawText(c, overlayText_, r, 0);
}

void TLxImageEx::ButtonDown(POINT p)
{
    if (PtInRect(&textRect_, p))
        textSelected_ = true;
    else
        SetTextSelected(false);
    dragging_ = true;
    lastMouse_ = p;
    Invalidate();
}

void TLxImageEx::DragTo(POINT p)
{
    if (!dragging_ || !textSelected_) {
        ClipCursor(nullptr);
        return;
    }
    moved_ = true;
    ::SetCursor(Screen()->Cursors(crDrag));
    const RECT client = ClientRect();
    int left = std::max(0, p.x + textLeft_ - lastMouse_.x);
    if (left + boxWidth_ > client.right - TextMarginX)
        left = std::max(0, client.right - TextMarginX - boxWidth_);
    if (left < client.left + TextMarginX)
        left = std::max(0, client.left + TextMarginX);
    int top = std::max(0, p.y + textTop_ - lastMouse_.y);
    if (top < client.top + TextMarginY)
        top = std::max(0, client.top + TextMarginY);
    if (top + boxHeight_ > client.bottom - TextMarginY)
        top = std::max(0, client.bottom - TextMarginY - boxHeight_);
    const POINT origin = ClientOrigin();
    RECT confine = client;
    OffsetRect(&confine, origin.x, origin.y);
    ClipCursor(&confine);
    SetTextLeft(left);
    SetTextTop(top);
    Invalidate();
    lastMouse_ = p;
}

void TLxImageEx::ButtonUp()
{
    const bool moved = dragging_ && moved_;
    dragging_ = false;
    moved_ = false;
    // The cursor is free again as soon as the drag ends.
    ClipCursor(nullptr);
    ::SetCursor(Screen()->Cursors(crDefault));
    if (moved && OnTextMoved)
        OnTextMoved(this);
}

void TLxImageEx::WndProc(TMessage& m)
{
    const POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
    switch (m.Msg) {
    case WM_SETCURSOR:
        // Answered as handled, so the cursor shown while dragging stays.
        m.Result = 1;
        return;
    case WM_LBUTTONDOWN:
        TLxImage::WndProc(m);
        ButtonDown(p);
        return;
    case WM_MOUSEMOVE:
        TLxImage::WndProc(m);
        DragTo(p);
        return;
    case WM_LBUTTONUP:
        TLxImage::WndProc(m);
        ButtonUp();
        return;
    default:
        TLxImage::WndProc(m);
    }
}

} // namespace lx
