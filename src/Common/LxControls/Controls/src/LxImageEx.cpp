/*
 * Lays a text over the picture and lets the left button drag it. WndProc hands each mouse message
 * to TLxImage first and then to ButtonDown, DragTo or ButtonUp. Paint measures the text and sets
 * m_textRect, the box against which ButtonDown tests a press. DragTo keeps that box inside the
 * client area and confines the cursor until ButtonUp frees it.
 */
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

TLxImageEx::TLxImageEx(TComponent* owner) : TLxImage(owner), m_textFontName(Font()->Name()) {}

void TLxImageEx::SetText(const String& text)
{
    if (text == m_overlayText) return;
    m_overlayText = text;
    MeasureText();
    Invalidate();
}

void TLxImageEx::SetTextSize(int size)
{
    m_textSize = size;
    Font()->SetSize(size);
    Invalidate();
}

// Moves one edge of the box only; the opposite edge follows when Paint builds the rectangle again.
void TLxImageEx::SetTextLeft(int left)
{
    m_textLeft = std::max(0, left);
    m_textRect.left = m_textLeft;
}

void TLxImageEx::SetTextTop(int top)
{
    m_textTop = std::max(0, top);
    m_textRect.top = m_textTop;
}

void TLxImageEx::ApplyTextFont()
{
    TFont* font = Canvas()->Font();
    font->SetSize(m_textSize);
    font->SetStyle(m_textStyle);
    font->SetColor(m_textColor);
    font->SetName(m_textFontName);
}

void TLxImageEx::MeasureText()
{
    // Outside painting the canvas borrows the screen's DC for measuring.
    HDC screen = nullptr;
    if (!Canvas()->HandleAllocated()) {
        screen = GetDC(nullptr);
        Canvas()->SetHandle(screen);
    }
    // The font must be set before measuring. Paint also relies on it staying on the canvas for
    // drawing the text.
    ApplyTextFont();
    int widest = 0;
    int crs = 0;
    size_t start = 0;
    for (;;) {
        const size_t end = m_overlayText.find(u'\r', start);
        const String line = m_overlayText.substr(start, end == String::npos ? String::npos : end - start);
        if (!line.empty()) widest = std::max(widest, Canvas()->TextWidth(line));
        if (end == String::npos) break;
        ++crs;
        start = end + 1;
    }
    const bool noWidth = widest == 0;
    m_boxWidth = (noWidth ? Canvas()->TextWidth(m_overlayText) : widest) + 10;
    // One carriage return gives 1 + 1 = 2 lines. A text without any width counts one more, so an
    // empty text gives 0 + 1 + 1 = 2.
    m_lineCount = crs + 1 + (noWidth ? 1 : 0);
    m_boxHeight = Canvas()->TextHeight(m_overlayText) * m_lineCount;
    if (screen) {
        // The canvas lets go of the DC before it is released, so it never holds a dead handle.
        Canvas()->SetHandle(nullptr);
        ReleaseDC(nullptr, screen);
    }
}

void TLxImageEx::Paint()
{
    PaintPicture(Canvas());
    TCanvas* c = Canvas();
    MeasureText();
    // A clear brush leaves the picture visible between the letters.
    c->Brush()->SetStyle(bsClear);
    m_textRect = RECT{m_textLeft, m_textTop, m_textLeft + m_boxWidth, m_textTop + m_boxHeight};
    RECT r{m_textRect.left, m_textRect.top, m_textRect.left + c->TextWidth(m_overlayText) + 12, m_textRect.bottom};
    CanvasDrawText(c, m_overlayText, r, 0);
}

void TLxImageEx::ButtonDown(POINT p)
{
    if (PtInRect(&m_textRect, p))
        m_textSelected = true;
    else
        SetTextSelected(false);
    // Set even for a press beside the text; DragTo moves the text only if it is selected as well.
    m_dragging = true;
    m_lastMouse = p;
    Invalidate();
}

void TLxImageEx::DragTo(POINT p)
{
    if (!m_dragging || !m_textSelected) {
        ClipCursor(nullptr);
        return;
    }
    m_moved = true;
    ::SetCursor(Screen()->Cursors(crDrag));
    const RECT client = ClientRect();
    // The text moves by the distance since the last message: left 40, mouse from 100 to 110, gives
    // 50.
    int left = std::max(0, p.x + m_textLeft - m_lastMouse.x);
    if (left + m_boxWidth > client.right - TextMarginX) left = std::max(0, client.right - TextMarginX - m_boxWidth);
    // Checked after the right margin, so the left one wins when the box is too wide. Vertically
    // the bottom margin is checked last, with 0 as the lowest top.
    if (left < client.left + TextMarginX) left = std::max(0, client.left + TextMarginX);
    int top = std::max(0, p.y + m_textTop - m_lastMouse.y);
    if (top < client.top + TextMarginY) top = std::max(0, client.top + TextMarginY);
    if (top + m_boxHeight > client.bottom - TextMarginY) top = std::max(0, client.bottom - TextMarginY - m_boxHeight);
    const POINT origin = ClientOrigin();
    RECT confine = client;
    // ClipCursor expects screen coordinates.
    OffsetRect(&confine, origin.x, origin.y);
    ClipCursor(&confine);
    SetTextLeft(left);
    SetTextTop(top);
    Invalidate();
    m_lastMouse = p;
}

void TLxImageEx::ButtonUp()
{
    // Read before the flags are cleared; a click without a move does not fire OnTextMoved.
    const bool moved = m_dragging && m_moved;
    m_dragging = false;
    m_moved = false;
    // The cursor is free again as soon as the drag ends.
    ClipCursor(nullptr);
    ::SetCursor(Screen()->Cursors(crDefault));
    if (moved && OnTextMoved) OnTextMoved(this);
}

void TLxImageEx::WndProc(TMessage& m)
{
    const POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
    switch (m.Msg) {
    case WM_SETCURSOR:
        // Answered as handled, so the cursor shown while dragging stays.
        m.Result = 1;
        // TLxImage does not see this message, so its hand cursor is not set here.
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
    default: TLxImage::WndProc(m);
    }
}

} // namespace lx
