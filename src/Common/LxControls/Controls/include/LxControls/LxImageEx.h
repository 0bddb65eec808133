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
    String OverlayText() const { return overlayText_; }
    String GetText() const override { return overlayText_; }
    void SetText(const String& text) override;
    String TextFontName() const { return textFontName_; }
    void SetTextFontName(const String& name) { SetLook(textFontName_, name); }
    int TextSize() const { return textSize_; }
    void SetTextSize(int size);
    vcl::TColor TextColor() const { return textColor_; }
    void SetTextColor(vcl::TColor color) { SetLook(textColor_, color); }
    vcl::TFontStyles TextStyle() const { return textStyle_; }
    void SetTextStyle(vcl::TFontStyles style) { SetLook(textStyle_, style); }
    bool TextSelected() const { return textSelected_; }
    void SetTextSelected(bool on) { SetLook(textSelected_, on); }
    // The text box's top-left corner (a negative value becomes 0); setting it
    // does not repaint.
    int TextLeft() const { return textLeft_; }
    void SetTextLeft(int left);
    int TextTop() const { return textTop_; }
    void SetTextTop(int top);
    // The text box as last painted.
    RECT TextRect() const { return textRect_; }
    // Distances the box keeps from the client edges while it is dragged.
    int TextMarginX = 0;
    int TextMarginY = 0;
    // The measured box: the widest line + 10 by the text height per line.
    int TextBoxWidth() const { return boxWidth_; }
    int TextBoxHeight() const { return boxHeight_; }
    int TextLineCount() const { return lineCount_; }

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
        if (field == value)
            return;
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

    String overlayText_;
    String textFontName_;
    int textSize_ = 12;
    vcl::TColor textColor_ = vcl::clBlack;
    vcl::TFontStyles textStyle_ = 0;
    int textLeft_ = 10;
    int textTop_ = 10;
    RECT textRect_{};
    int boxWidth_ = 0;
    int boxHeight_ = 0;
    int lineCount_ = 0;
    bool textSelected_ = false;
    bool dragging_ = false;
    bool moved_ = false;
    POINT lastMouse_{};
};

} // namespace lx
