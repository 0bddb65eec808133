// The floating font bar of the menu editor: a small borderless bar that
// stays on top over a selected text label and changes its font family,
// size, colour and the bold, italic and underline styles, restores the
// label's default font or gives the font to every label of the page. There
// is one bar at a time: made on first use, freed when it closes (Escape, a
// double click on the bar). The whole bar is a caption: it is dragged from
// anywhere that is not a control.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "LxControls/SkinForm.h"
#include "MenuDesigner/DVDMenuBound.h"
#include "MenuDesigner/MenuEditor.h"

namespace lx {
class TLxButton;
class TLxSkinButton;
class TLxComboBox;
class TLxColorCombox;
} // namespace lx

namespace menudesign {

// The sizes the bar offers, in order: every size up to 10, every 2nd up to
// 20, every 4th up to 48, every 6th up to 96, every 10th up to 196.
const std::vector<int>& FontBarSizes();

class TfrmFontSet : public lx::TSkinForm {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TfrmFontSet(vcl::TComponent* owner);
    ~TfrmFontSet() override;

    // Takes the label's font (at its rounded fractional size) into the
    // working font and shows it in the controls.
    void Attach(TDVDMenuLabelEx2* label);
    TDVDMenuLabelEx2* Element() const { return m_label; }
    vcl::TFont* WorkingFont() const { return m_font.get(); }

    // The controls' choices into the working font and the font to the label.
    // A control without a choice (a size or family the lists lack) keeps
    // what the label had.
    void ApplyFont();
    // The label's default font: its text element's, else the font it was added with.
    void RestoreDefault();
    // The working font to every label of the page (to this label alone without an editor).
    void ApplyToAll();

    lx::TLxComboBox* cbxName = nullptr;
    lx::TLxComboBox* cbxSize = nullptr;
    lx::TLxColorCombox* ccbColor = nullptr;
    lx::TLxButton* btnDefault = nullptr;
    lx::TLxButton* btnApplyAll = nullptr;
    lx::TLxSkinButton* sbtnBlod = nullptr;
    lx::TLxSkinButton* sbtnNoBlod = nullptr;
    lx::TLxSkinButton* sbtnStatic = nullptr;
    lx::TLxSkinButton* sbtnNoStatic = nullptr;
    lx::TLxSkinButton* sbtnUnderline = nullptr;
    lx::TLxSkinButton* sbtnNoUnderline = nullptr;

protected:
    void CreateParams(vcl::TCreateParams& params) override;
    void Notification(vcl::TComponent* component, vcl::TOperation operation) override;
    void DoClose(vcl::TCloseAction& action) override;
    bool KeyDown(WORD& key, vcl::TShiftState shift) override;

private:
    // One style's pair of buttons on the same spot: exactly one shows.
    struct TStylePair {
        lx::TLxSkinButton* on;
        lx::TLxSkinButton* off;
        vcl::TFontStyle style;
    };
    void CreateControls();
    void FitTopRow();
    static int TextWidthIn(vcl::TControl* control, const vcl::String& text);
    lx::TLxSkinButton* AddStyleButton(const vcl::String& name, const vcl::String& skin, int left);
    void ShowFont();
    void ToggleStyle(lx::TLxSkinButton* clicked);
    void WMNCHitTest(vcl::TMessage& m);
    void WMNCLButtonDblClk(vcl::TMessage& m);

    TDVDMenuLabelEx2* m_label = nullptr;
    std::unique_ptr<vcl::TFont> m_font;
    std::vector<TStylePair> m_styles;
    // The controls are being filled from the font: their change events do not apply.
    bool m_showing = false;
};

// The bar for the label at a screen point: its left at x, its bottom at y.
// Nothing for no label, or within a second of the last showing.
void ShowFontBarAt(int x, int y, TDVDMenuLabelEx2* label);
void CloseFontBar();
// The bar while one exists, else null.
TfrmFontSet* FrmFontSet();
// The milliseconds clock of the one-second guard (GetTickCount without one).
void SetFontBarClock(std::function<DWORD()> clock);

// The bar as the menu editor drives it.
class TMenuFontBar : public IMenuFontBar {
public:
    void ShowFor(TDVDMenuLabelEx2* label, POINT screen, vcl::TWinControl* host) override;
    void CloseBar() override { CloseFontBar(); }
};
// The one adapter every editor can be given.
TMenuFontBar& MenuFontBar();

} // namespace menudesign
