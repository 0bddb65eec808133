// TLxImageEx: the picture view on which a caption text is dragged over the
// photo to place it. The text box stays inside the client area less the
// text margins while it is dragged, and the cursor stays on the control.
#pragma once

#include "LxControls/LxImage.h"

namespace lx {

class TLxImageEx : public TLxImage {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxImageEx(vcl::TComponent* owner);

    // The control's text is the overlay; lines are separated by CR.
    String OverlayText() const { return m_overlayText; }
    String GetText() const override { return m_overlayText; }
    void SetText(const String& text) override;
    String TextFontName() const { return m_textFontName; }
    void SetTextFontName(const String& name) { SetLook(m_textFontName, name); }
    int TextSize() const { return m_textSize; }
    void SetTextSize(int size);
    vcl::TColor TextColor() const { return m_textColor; }
    void SetTextColor(vcl::TColor color) { SetLook(m_textColor, color); }
    vcl::TFontStyles TextStyle() const { return m_textStyle; }
    void SetTextStyle(vcl::TFontStyles style) { SetLook(m_textStyle, style); }
    bool TextSelected() const { return m_textSelected; }
    void SetTextSelected(bool on) { SetLook(m_textSelected, on); }
    // The text box's top-left corner (a negative value becomes 0); setting it
    // does not repaint.
    int TextLeft() const { return m_textLeft; }
    void SetTextLeft(int left);
    int TextTop() const { return m_textTop; }
    void SetTextTop(int top);
    // The text box as last painted.
    RECT TextRect() const { return m_textRect; }
    // Distances the box keeps from the client edges while it is dragged.
    int TextMarginX = 0;
    int TextMarginY = 0;
    // The measured box: the widest line + 10 by the text height per line.
    int TextBoxWidth() const { return m_boxWidth; }
    int TextBoxHeight() const { return m_boxHeight; }
    int TextLineCount() const { return m_lineCount; }

    // Fired on the button release that ends a drag in which the text moved.
    vcl::TNotifyEvent OnTextMoved;

protected:
    void Paint() override;
    void WndProc(vcl::TMessage& message) override;
    // The text is dragged instead of the picture.
    void MouseMove(vcl::TShiftState, int, int) override {}

private:
    template <class V>
    void SetLook(V& field, V value)
    {
        if (field == value) return;
        field = value;
        Invalidate();
    }
    // Puts the overlay font on the canvas, which must have a DC.
    void ApplyTextFont();
    // Measures the box and the line count with the overlay font.
    void MeasureText();
    void ButtonDown(POINT p);
    void DragTo(POINT p);
    void ButtonUp();

    String m_overlayText;
    String m_textFontName;
    int m_textSize = 12;
    vcl::TColor m_textColor = vcl::clBlack;
    vcl::TFontStyles m_textStyle = 0;
    int m_textLeft = 10;
    int m_textTop = 10;
    RECT m_textRect{};
    int m_boxWidth = 0;
    int m_boxHeight = 0;
    int m_lineCount = 0;
    bool m_textSelected = false;
    bool m_dragging = false;
    bool m_moved = false;
    POINT m_lastMouse{};
};

} // namespace lx
