// The element kinds of a DVD menu page on the design surface: a picture, a
// picture frame (where a title or chapter shows), a text label that sizes
// itself to its text, and the menu page with its background picture. These
// classes fix each kind's option presets, the label's automatic sizing, the
// veil of a hot or pressed frame outside design mode and the page background.
// The editing behaviour comes with DVDMenuDesignEx.h.
#pragma once

#include <memory>

#include "MenuDesigner/DiagramPanel.h"

namespace menudesign {

class TDVDMenuPage;

class TDVDMenuItem : public TDiagramItem {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    // The page the element lives on (every element of the program lives on a menu page).
    TDVDMenuPage* OwnerPage() const;
};

// A picture: no tab stop.
class TDVDMenuImage : public TDVDMenuItem {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    TDVDMenuImage();
};

// A picture frame: a tab stop with the hand cursor outside design mode that
// keeps its aspect while resized; veiled while hot or pressed outside design mode.
class TDVDMenuFrame : public TDVDMenuImage {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    TDVDMenuFrame();
    void PaintContent(lx::TGPGraphics* graphics) override;
};

// RenderText's flag: measure into the layout rectangle instead of drawing.
inline constexpr unsigned kMeasureText = 0x400;

// A text label, sized to its text while AutoSize is on; it may overlap.
class TDVDMenuLabel : public TDVDMenuItem {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    TDVDMenuLabel();
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool on) override;
    // 0 left, 1 right, 2 centre: how the text is measured.
    int Alignment() const { return m_alignment; }
    void SetAlignment(int alignment);
    void PaintContent(lx::TGPGraphics* graphics) override;
    // Draws the text into the layout rectangle, or with kMeasureText writes
    // the measured rectangle back into it.
    virtual void RenderText(lx::TGPGraphics* graphics, RectF& layout, unsigned flags) = 0;
    // Sizes the label to its text, keeping Left and Top (nothing while
    // AutoSize is off or a stored record is read): never below the minimum
    // box, and no wider than the room to the page's right edge, where the
    // text wraps and the label grows down instead.
    void AdjustSize();
    // The box a template gave the text: the label keeps at least that size.
    void SetMinimumBox(float width, float height);
    // A longer text wraps inside the minimum box's width and the label grows
    // down only (captions under frames, which stand side by side).
    void SetKeepsBoxWidth(bool on);
    float MinimumWidth() const { return m_minimumWidth; }
    float MinimumHeight() const { return m_minimumHeight; }

protected:
    void CMFontChanged(vcl::TMessage& m);
    void CMTextChanged(vcl::TMessage& m);

private:
    bool m_autoSize = true;
    int m_alignment = 0;
    float m_minimumWidth = 0, m_minimumHeight = 0;
    bool m_keepsBoxWidth = false;
};

class TDVDMenuItemList : public TDiagramItemList {
public:
    using TDiagramItemList::TDiagramItemList;
    TDVDMenuItem* Items(int index) const { return static_cast<TDVDMenuItem*>(TDiagramItemList::Items(index)); }
};

// The menu page: a design panel with a background picture stretched over the page.
class TDVDMenuPage : public TDiagramPanel {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TDVDMenuPage(vcl::TComponent* owner);
    ~TDVDMenuPage() override;

    TDVDMenuItemList* Items() const { return static_cast<TDVDMenuItemList*>(TDiagramPanel::Items()); }
    vcl::TPicture* Background() const { return m_background.get(); }
    const vcl::String& BackgroundFile() const { return m_backgroundFile; }
    // False, keeping the picture, when the file is missing or unreadable.
    bool LoadBackground(const vcl::String& fileName);

protected:
    void CreateParams(vcl::TCreateParams& params) override;
    std::unique_ptr<TDiagramItemList> CreateItemList() override;
    void PaintBackground(lx::TGPGraphics* graphics) override;
    // The background picture changed: its drawable copy is made again.
    virtual void BackgroundChanged();

private:
    std::unique_ptr<vcl::TPicture> m_background;
    // The background as a GDI+ bitmap, drawn in page units through the page's transform.
    std::unique_ptr<lx::TGPBitmap> m_backgroundImage;
    vcl::String m_backgroundFile;
};

} // namespace menudesign
