// The menu editor's design items bound to the elements of a menu page of the
// menu model: pictures, frames (a title's or chapter's thumbnail with its
// border) and text labels. A drag, a nudge or an edit on the design surface
// is written into the element; a write that fails puts the item's own
// earlier writes back. The group's decoration picture follows its frame,
// button or label on the surface and in the model.
#pragma once

#include <memory>
#include <string>

#include "MenuDesigner/DVDMenuDesignEx.h"
#include "Vistaboard.h"
#include "com/ComPtr.h"

namespace menudesign {

class TMenuEditor;

// The layout record of a group and of a button-frame resource: fifteen ints
// (mask, image and highlight rectangles with their levels). For a group the
// mask rectangle holds the frame's (or main picture's) layout box, the image
// rectangle the border's, the highlight rectangle the decoration's.
struct TResLayout {
    int MskLeft = 0, MskTop = 0, MskWidth = 0, MskHeight = 0, MskLevel = 0;
    int ImgLeft = 0, ImgTop = 0, ImgWidth = 0, ImgHeight = 0, ImgLevel = 0;
    int HLLeft = 0, HLTop = 0, HLWidth = 0, HLHeight = 0, HLLevel = 0;
};
static_assert(sizeof(TResLayout) == 15 * sizeof(int));

// No resource kind: the item is not a navigation button's main picture.
inline constexpr int kNoResourceKind = -10;

// What every bound item shares: the editor, the link and target of the
// title or chapter it shows or leads to, the group's decoration picture with
// the offsets it keeps to the item, and the pointer handling that hides the
// floating tools once a drag really starts.
template <class Base>
class TBoundItem : public Base {
public:
    void SetEditor(TMenuEditor* editor) { Editor = editor; }
    // Fires OnActivate (a double click on an item with a target).
    virtual void Activate();
    // The decoration picture and its offsets relative to this item's size.
    void SetGroupPicture(TDiagramItem* picture);

    TMenuEditor* Editor = nullptr;
    TDiagramItem* GroupPicture = nullptr; // an item of the same page
    float GroupOffsetX = 0;
    float GroupOffsetY = 0;
    TResLayout Layout;
    int LinkTitle = -1;
    int LinkChapter = -1;
    int TargetTitle = -1;
    int TargetChapter = -1;
    bool HasTarget = false;
    double ElementAngle = 0; // as read from the element
    vcl::TNotifyEvent OnActivate;

protected:
    void Notification(vcl::TComponent* component, vcl::TOperation operation) override;
    void Pressed(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
    void Moving(vcl::TShiftState shift, int x, int y) override;
    void DblClick() override;
    void CheckMoved() override;
    void CheckRotated() override;
    // Sets the editor's page-changed and structure-changed marks.
    void MarkEdited();
    // The item's rounded position written to the model elements of the
    // group picture; false when one of them refused it.
    bool WriteGroupPicturePos();
    bool GroupPictureIsFrame() const;
    POINT m_press{};
    // Set while the item shows a picture rendered from its own element.
    bool m_holdingChanges = false;
};

// A picture of the page: a free picture, a button's main picture or a group decoration.
class TDVDMenuImageEx2 : public TBoundItem<TDVDMenuImageEx> {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    TDVDMenuImageEx2();
    ~TDVDMenuImageEx2() override;

    enum TRole { roFree = 0, roButton = 1, roDecoration = 2 };

    void Bind(IMenuVisionElement* element);
    IMenuVisionElement* GetElement() const { return m_element.Get(); }

    // Fits the element and the group picture's element to the record's
    // proportions at the element's composer width. Answers false always (a
    // record width of 0 or an unknown composer size leaves them untouched).
    bool ApplyLayout(const TResLayout& layout);
    // Writes the position to the element and the group picture's elements;
    // false, with the old position put back, when a write failed.
    bool MoveTo(float left, float top, double scale);
    // A picture of the palette as the element's source.
    bool ApplyImageResource(const std::u16string& file);
    // A navigation button's picture and highlight from the palette.
    bool ApplyButtonResource(const std::u16string& file, const std::u16string& highlightFile, const TResLayout* layout);
    // Renders the element again and shows it (the change hook held off).
    bool RefreshFromElement();

    int ResourceKind = kNoResourceKind;
    TRole Role = roFree;
    bool IsEditablePicture = false;              // a free picture of kind 1
    TDVDMenuImageEx2* EditablePicture = nullptr; // the editable picture it contains

protected:
    void Notification(vcl::TComponent* component, vcl::TOperation operation) override;
    void CheckResized() override;
    void Notify(TMenuChangeKind kind) override;
    bool NavigationButtonMode() const override { return Role == roButton; }

private:
    com::ComPtr<IMenuVisionElement> m_element;
};

// A frame of a title or chapter page: the thumbnail element (kind 1, the
// link to the media source) and the border element (kind 3) shown as one item.
class TDVDMenuFrameEx2 : public TBoundItem<TDVDMenuFrameEx> {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    TDVDMenuFrameEx2();
    ~TDVDMenuFrameEx2() override;

    void SetFrameElement(IMenuVisionElement* element);
    void SetBorderElement(IMenuVisionElement* element);
    IMenuVisionElement* FrameElement() const { return m_frame.Get(); }
    IMenuVisionElement* BorderElement() const { return m_border.Get(); }
    // The thumbnail's link to its media source (null without a frame element).
    com::ComPtr<IMenuLinkElement> LinkElement() const;

    bool MoveTo(float left, float top, double scale);
    void ApplyLayout(const TResLayout& layout);
    bool ApplyFrameResource(const std::u16string& frameFile, const std::u16string& maskFile,
                            const std::u16string& highlightFile, const TResLayout* layout);

    // The thumbnail for the customize-menu dialog. Times in milliseconds;
    // value is passed through unchanged.
    bool GetLinkPortion(LONGLONG& start, LONGLONG& end, int& value);
    bool ReadThumbPortion(LONGLONG& start, LONGLONG& end, int& value);
    std::u16string GetThumbFile();
    bool HasCustomThumbnail();
    bool CustomThumbIsVideo();
    // 0 none, 1 the page's focused picture, 2 this frame.
    void SetThumbTarget(int mode) { ThumbTarget = mode; }
    bool ShowThumbPicture(const BITMAPINFOHEADER* header, const BYTE* bits);
    void SetThumbVideo(const std::u16string& file, int value, LONGLONG start, LONGLONG end, int kind);
    bool SetThumbSourceEx(const std::u16string& file, int value, LONGLONG start, LONGLONG end, int custom, int kind);
    bool SetLinkPortion(int value, LONGLONG start, LONGLONG end);

    int ThumbTarget = 0;
    int GroupPictureBaseWidth = 0; // taken at the first resize
    int GroupPictureBaseHeight = 0;

protected:
    void CheckResized() override;
    void CheckRotated() override;
    void Notify(TMenuChangeKind kind) override;

private:
    com::ComPtr<IMenuVisionElement> m_frame;
    com::ComPtr<IMenuVisionElement> m_border;
};

// A text label bound to a text element of the page.
class TDVDMenuLabelEx2 : public TBoundItem<TDVDMenuLabelEx> {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    TDVDMenuLabelEx2();
    ~TDVDMenuLabelEx2() override;

    void Bind(IMenuVisionElement* element);
    IMenuVisionElement* GetElement() const { return m_element.Get(); }
    // A copy 30 to the right and 30 down, not bound and on no page yet.
    std::unique_ptr<TDVDMenuLabelEx2> CloneLabel() const;

    // For the font bar: the element's font and colour (sizes positive and
    // snapped); the font kept for labels the user added; the label's font at
    // its own size; a font applied to the label and written to the element.
    bool ReadModelFont(vcl::TFont* font);
    void ReadSavedFont(vcl::TFont* font) const;
    void GetSizedFont(vcl::TFont* font) const;
    void ApplyFont(vcl::TFont* font);
    // Takes the font and its size without writing to the element or reporting.
    void TakeFont(vcl::TFont* font);
    vcl::TFont* SavedFont() const { return m_savedFont.get(); }

    bool ModelWritesOn = true;
    bool NegativeFontSize = false; // the element's LOGFONT height is positive
    bool FontFromModel = true;     // false for labels the user added
    bool InButtonGroup = false;

    // The element's box takes the label's, which holds the text: the model
    // draws the text in its own box.
    void WriteTextBox();

protected:
    void CheckResized() override;
    void Notify(TMenuChangeKind kind) override;

private:
    com::ComPtr<IMenuVisionElement> m_element;
    std::unique_ptr<vcl::TFont> m_savedFont;
};

} // namespace menudesign
