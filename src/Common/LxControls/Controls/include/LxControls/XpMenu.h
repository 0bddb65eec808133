// Menus painted in flat colours instead of the skin: TXpMenu makes one main
// or popup menu owner-drawn and paints its items (an icon column, a framed
// highlight, grey disabled text, a dot for checked radio items, the item's
// image); TXpAllMenu carries the colour settings and hands the menus of a
// form to a main-menu painter and a popup painter.
#pragma once

#include <memory>
#include <type_traits>

#include "vcl/Forms.h"
#include "vcl/Menus.h"

namespace lx {

class TXpMenu : public vcl::TComponent {
public:
    explicit TXpMenu(vcl::TComponent* owner);
    ~TXpMenu() override;

    vcl::TColor SelectedColor = 0xF3D9C0;
    vcl::TColor BKcolor = 0xFBFEFF;
    vcl::TColor Tabcolor = vcl::clBtnFace;
    vcl::TColor SideLineColor = vcl::clGray;
    vcl::TColor CheckBoxColor = vcl::clGray;
    int Tabwidth = 20;
    bool ShowBold = false;
    vcl::TColor FontColor = 0;
    vcl::TColor BackGroundColor = vcl::clBtnFace;

    vcl::TMenu* Menu() const { return m_menu; }
    // Makes the menu owner-drawn and hooks every item; null detaches.
    void SetMenu(vcl::TMenu* menu);

    void DrawItem(vcl::TMenuItem* item, vcl::TCanvas* canvas, RECT rect, bool selected);
    void DrawBarItem(vcl::TMenuItem* item, vcl::TCanvas* canvas, RECT rect, bool selected);
    void MeasureItem(vcl::TCanvas* canvas, int& width);

protected:
    void Notification(vcl::TComponent* component, vcl::TOperation operation) override;

private:
    void Hook(vcl::TMenuItem* item, bool bar);
    void FillFrame(vcl::TCanvas* canvas, const RECT& rect);

    vcl::TMenu* m_menu = nullptr;
};

class TXpAllMenu : public vcl::TComponent {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TXpAllMenu(vcl::TComponent* owner);
    ~TXpAllMenu() override;

    vcl::TColor SelectedColor() const { return m_main->SelectedColor; }
    void SetSelectedColor(vcl::TColor c) { Both(&TXpMenu::SelectedColor, c); }
    vcl::TColor BKcolor() const { return m_main->BKcolor; }
    void SetBKcolor(vcl::TColor c) { Both(&TXpMenu::BKcolor, c); }
    vcl::TColor Tabcolor() const { return m_main->Tabcolor; }
    void SetTabcolor(vcl::TColor c) { Both(&TXpMenu::Tabcolor, c); }
    int Tabwidth() const { return m_main->Tabwidth; }
    void SetTabwidth(int w) { Both(&TXpMenu::Tabwidth, w); }
    vcl::TColor SideLineColor() const { return m_main->SideLineColor; }
    void SetSideLineColor(vcl::TColor c) { Both(&TXpMenu::SideLineColor, c); }
    vcl::TColor CheckBoxColor() const { return m_main->CheckBoxColor; }
    void SetCheckBoxColor(vcl::TColor c) { Both(&TXpMenu::CheckBoxColor, c); }
    bool ShowBold() const { return m_main->ShowBold; }
    void SetShowBold(bool on) { Both(&TXpMenu::ShowBold, on); }
    vcl::TColor FontColor() const { return m_main->FontColor; }
    void SetFontColor(vcl::TColor c) { Both(&TXpMenu::FontColor, c); }
    vcl::TColor BackGroundColor() const { return m_main->BackGroundColor; }
    void SetBackGroundColor(vcl::TColor c);
    bool Active() const { return m_active; }
    void SetActive(bool on) { m_active = on; }

    TXpMenu* MainPainter() const { return m_main; }
    TXpMenu* PopupPainter() const { return m_popup; }
    // Gives the form's main menu and popup menus to the painters; the
    // program calls it when a form becomes active.
    void ActiveFormChanged(vcl::TCustomForm* form);
    // Gives the form's popup menus to the popup painter.
    void ApplyToForm(vcl::TCustomForm* form);

private:
    template <class V>
    void Both(V TXpMenu::*field, V value)
    {
        m_main->*field = value;
        m_popup->*field = value;
    }
    void PaintMenuBar(vcl::TMainMenu* menu);

    struct BrushDeleter {
        void operator()(std::remove_pointer_t<HBRUSH>* brush) const { DeleteObject(brush); }
    };
    TXpMenu* m_main; // owned as components
    TXpMenu* m_popup;
    bool m_active = false;
    // The menu bar's background; the menu keeps using it, so it lives as long as this.
    std::unique_ptr<std::remove_pointer_t<HBRUSH>, BrushDeleter> m_brush;
};

} // namespace lx
