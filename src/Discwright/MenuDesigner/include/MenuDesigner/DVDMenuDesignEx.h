// The menu editor's editing behaviour on the DVD menu elements
// (DVDMenuDesign.h): nudging and resizing by keys, the cursor kept on the
// page while dragging, change notifications after a drag, pictures handed in
// as raw 32-bit buffers by the menu model, limits that keep a turned frame on
// the page, and for text labels a border that moves them, a text cursor
// inside and in-place editing on the editing page (DVDMenuPageEx.h).
#pragma once

#include <functional>
#include <memory>

#include "MenuDesigner/DVDMenuDesign.h"
#include "MenuDesigner/RawPicture.h"

namespace menudesign {

class TDVDMenuPageEx;

// What changed, as the elements and the menu editor report it.
enum TMenuChangeKind : int {
    mcMoved = 0,
    mcResized = 1,
    mcRotated = 2,
    mcLabelText = 3,
    mcLabelFont = 4,
    mcPicture = 5,
    mcContent = 6, // a frame's content, or the page background
    mcPageAudio = 7,
    mcChapters = 8,
};
using TMenuChangeEvent = std::function<void(vcl::TObject* sender, TMenuChangeKind kind)>;

// What a label tells its page about the pointer (LParam: a TMenuLabelRecord*).
inline constexpr UINT CM_MENULABEL_DOWN = 0xB0D4;
inline constexpr UINT CM_MENULABEL_MOVE = 0xB0D5;
inline constexpr UINT CM_MENULABEL_CLICK = 0xB0D6;
// Posted to the editing page after a press (WParam: the element): the page
// then moves the focus to the element, if it still holds it.
inline constexpr UINT CM_MENUITEM_PRESSED = 0xB0D7;

struct TMenuLabelRecord {
    UINT msg = 0;
    TDiagramItem* element = nullptr;
    vcl::TMouseButton button = vcl::mbLeft;
    vcl::TShiftState shift = 0;
    int x = 0, y = 0;
};

// ---- Rules of pictures and frames (tested as tables) ----

// Whether a corner grip's delta goes through the page check: only the
// directions that grow the element at that corner are checked.
bool CornerCheckApplies(int code, float dx, float dy);

// Whether a box (the rounded turned bounds) lies strictly inside the page.
bool StrictlyInsidePage(const RECT& box, float pageWidth, float pageHeight);

// Whether a drag step may change a turned frame's bounds: a move always; a
// corner grip, on a frame not strictly inside the page, only when it shrinks
// the frame; on one inside, only while the moved corner stays inside.
bool FrameStepPasses(int code, PointF delta, const RECT& box, float pageWidth, float pageHeight);

// The common editing behaviour of the three element classes.
template <class Base>
class TEditingItem : public Base {
public:
    ~TEditingItem() override { OnChange = nullptr; }
    TMenuChangeEvent OnChange; // after a drag or an edit
    vcl::TNotifyEvent OnPress; // at the end of every press
    // The page as the editing page it is (null on another panel).
    TDVDMenuPageEx* EditingPage() const;

protected:
    void MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
    void MouseMove(vcl::TShiftState shift, int x, int y) override;
    void MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
    void KeyDown(WORD& key, vcl::TShiftState shift) override;

    // Hooks of the element classes around the pointer's messages.
    virtual void Pressed(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {}
    virtual void Moving(vcl::TShiftState shift, int x, int y) {}
    virtual void Released(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {}

    // After a release: what the drag changed, reported once.
    virtual void CheckMoved();
    virtual void CheckResized();
    virtual void CheckRotated();
    // Reports a change; the bound items write it into the model first.
    virtual void Notify(TMenuChangeKind kind)
    {
        if (OnChange) OnChange(this, kind);
    }

    // Ctrl+arrows move by one page unit, Shift+arrows resize by one through
    // the right or bottom grip; true when the key made a nudge.
    bool NudgeKey(WORD key, vcl::TShiftState shift);
    // A whole drag of one step: begin, step, release at the cursor.
    void Nudge(int code, float dx, float dy);
};

extern template class TEditingItem<TDVDMenuImage>;
extern template class TEditingItem<TDVDMenuFrame>;
extern template class TEditingItem<TDVDMenuLabel>;

// A picture element showing the menu model's rendered picture.
class TDVDMenuImageEx : public TEditingItem<TDVDMenuImage> {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    TDVDMenuImageEx();
    // Refused (false, the old picture kept) unless it is a 32-bit top-down picture of the size its header gives.
    bool SetOutputImage(const BITMAPINFOHEADER* header, const BYTE* bits);
    const TRawPicture* OutputImage() const { return m_output.get(); }
    void PaintContent(lx::TGPGraphics* graphics) override;

protected:
    // A bound picture that acts as a navigation button keeps to the page like a frame.
    virtual bool NavigationButtonMode() const { return false; }
    void CMDragCheck(vcl::TMessage& m);

private:
    std::unique_ptr<TRawPicture> m_output;
};

// A picture frame with the model's picture and the title's content picture.
class TDVDMenuFrameEx : public TEditingItem<TDVDMenuFrame> {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    TDVDMenuFrameEx();
    bool SetOutputImage(const BITMAPINFOHEADER* header, const BYTE* bits);
    bool SetContentImage(const BITMAPINFOHEADER* header, const BYTE* bits);
    const TRawPicture* OutputImage() const { return m_output.get(); }
    const TRawPicture* ContentImage() const { return m_content.get(); }
    // The content rectangle from model pixels, relative to the frame at the page scale.
    void SetContentRect(const RECT& r);
    RECT GetContentRect() const { return m_contentRect; }
    // The content rectangle given relative to the frame in page units, as stored.
    void SetLocalContentRect(const RECT& r) { m_contentRect = r; }
    // The width the content rectangle was laid out at (0 until the first press or resize).
    double ReferenceWidth() const { return m_referenceWidth; }
    void SetBounds(float left, float top, float width, float height) override;
    void PaintContent(lx::TGPGraphics* graphics) override;

protected:
    void Pressed(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
    void CheckResized() override;
    void KeyDown(WORD& key, vcl::TShiftState shift) override;
    void CMDragCheck(vcl::TMessage& m);
    void CMDragApply(vcl::TMessage& m);

private:
    RECT TurnedBox() const;
    std::unique_ptr<TRawPicture> m_output;
    std::unique_ptr<TRawPicture> m_content;
    double m_referenceWidth = 0;
    RECT m_contentRect{};
    int m_lastCode = htNothing;
    PointF m_lastDelta;
    bool m_applyingDrag = false;
};

// A text label: moved by its border, edited in place inside it.
class TDVDMenuLabelEx : public TEditingItem<TDVDMenuLabel> {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    TDVDMenuLabelEx();

    float FontSizeEx() const { return m_fontSizeEx; }
    void SetFontSizeEx(float size);
    int TextAlpha() const { return m_textAlpha; }
    void SetTextAlpha(int alpha); // 0-255; other values are ignored
    int PlaceholderAlpha() const { return m_placeholderAlpha; }
    void SetPlaceholderAlpha(int alpha);
    bool ShowsPlaceholder() const { return m_showsPlaceholder; }
    void SetShowsPlaceholder(bool on) { m_showsPlaceholder = on; }
    int BorderWidth = 8;
    // No text cursor and no in-place editing (captions inside frames).
    bool ReadOnlyText = false;
    // The tick of the last press or release (the page's clock).
    DWORD PressTick() const { return m_pressTick; }
    // Only while selected: the page shows its placeholder here, or starts editing this label.
    void ClearCaption();
    void BeginEdit();

    int HitTest(int x, int y) override;
    vcl::TCursor GetHitCursor(int code) override;
    void PaintOverlay(lx::TGPGraphics* graphics) override;
    void RenderText(lx::TGPGraphics* graphics, RectF& layout, unsigned flags) override;
    // The text's em height in page pixels, as the menu model draws it.
    float TextPixels() const;
    // Whether a local point lies inside the border (the text area).
    bool InTextArea(int x, int y) const;

protected:
    void Pressed(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
    void Moving(vcl::TShiftState shift, int x, int y) override;
    void Released(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
    void KeyDown(WORD& key, vcl::TShiftState shift) override;
    void CMTextChanged(vcl::TMessage& m);
    void CMFontChanged(vcl::TMessage& m);
    void CMMouseEnter(vcl::TMessage& m);
    void CMMouseLeave(vcl::TMessage& m);

private:
    void TellPage(UINT msg, vcl::TMouseButton button, vcl::TShiftState shift, int x, int y);
    float m_fontSizeEx = 0;
    int m_textAlpha = 255;
    int m_placeholderAlpha = 100;
    bool m_showsPlaceholder = false;
    bool m_textArea = false;
    bool m_handlingKey = false;
    DWORD m_pressTick = 0;
    int m_lastFontSize = 0;
};

} // namespace menudesign
