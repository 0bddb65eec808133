// Menus: items in a tree, main menus (a form's menu bar) and popup menus on
// the window layer's menus; owner drawing through OnMeasureItem/OnDrawItem
// or the default painter (image list, check and radio marks, shortcut text).
#pragma once

#include "vcl/Controls.h"
#include "vcl/Graphics.h"

namespace vcl {

// A key with scShift, scCtrl or scAlt added.
using TShortCut = WORD;
inline constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000;
TShortCut ShortCut(WORD key, TShiftState shift);
String ShortCutToText(TShortCut shortCut);

class TMenu;
using TMenuDrawItemEvent = std::function<void(TObject* sender, TCanvas* canvas, RECT rect, bool selected)>;
using TMenuMeasureItemEvent = std::function<void(TObject* sender, TCanvas* canvas, int& width, int& height)>;

class TMenuItem : public TComponent {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TMenuItem(TComponent* owner);
    ~TMenuItem() override;

    String Caption() const { return m_caption; }
    void SetCaption(const String& caption);
    bool Checked() const { return m_checked; }
    void SetChecked(bool on);
    bool RadioItem() const { return m_radioItem; }
    void SetRadioItem(bool on);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool on);
    bool Visible() const { return m_visible; }
    void SetVisible(bool on);
    bool Default() const { return m_default; }
    void SetDefault(bool on);
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);
    TShortCut ShortCut() const { return m_shortCut; }
    void SetShortCut(TShortCut shortCut);
    bool IsLine() const { return m_caption == u"-"; }

    int Count() const { return static_cast<int>(m_items.size()); }
    TMenuItem* Items(int index) const { return m_items.at(static_cast<size_t>(index)); }
    TMenuItem* Parent() const { return m_parent; }
    int MenuIndex() const;
    void Add(TMenuItem* item);
    void Insert(int index, TMenuItem* item);
    void Remove(TMenuItem* item); // the item is no longer a child; not freed
    void Delete(int index);       // frees the item
    void Clear();
    TMenu* GetParentMenu() const;
    // The number WM_COMMAND carries for this item.
    UINT Command() const { return m_command; }

    virtual void Click();
    // The default painting of an owner-drawn item, and its size.
    virtual void DrawItem(TCanvas* canvas, RECT rect, bool selected);
    virtual void MeasureItem(TCanvas* canvas, int& width, int& height);

    TNotifyEvent OnClick;
    TMenuDrawItemEvent OnDrawItem;
    TMenuMeasureItemEvent OnMeasureItem;

private:
    friend class TMenu;
    void Changed();
    void AppendTo(HMENU menu, bool ownerDraw);

    String m_caption;
    bool m_checked = false, m_radioItem = false, m_enabled = true, m_visible = true, m_default = false;
    int m_imageIndex = -1;
    TShortCut m_shortCut = 0;
    std::vector<TMenuItem*> m_items; // owned
    TMenuItem* m_parent = nullptr;
    TMenu* m_menu = nullptr; // set on the root item
    UINT m_command;
};

class TMenu : public TComponent {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TMenu(TComponent* owner);
    ~TMenu() override;

    TMenuItem* Items() const { return m_items.get(); }
    HMENU Handle();
    TImageList* Images() const { return m_images; }
    void SetImages(TImageList* images);
    bool OwnerDraw() const { return m_ownerDraw; }
    void SetOwnerDraw(bool on);
    // Items are owner-drawn with OwnerDraw or an image list.
    bool IsOwnerDraw() const { return m_ownerDraw || m_images; }
    TMenuItem* FindItem(UINT command) const;
    // Clicks the item with this shortcut (enabled and visible, as its parents
    // are): true when there is one.
    bool IsShortCut(WORD key, TShiftState shift);

    // Menu messages of the window that shows a menu (WM_COMMAND from a menu,
    // WM_MEASUREITEM and WM_DRAWITEM of menu items): true when handled.
    static bool HandleMenuMessage(TMessage& m);

protected:
    virtual bool IsPopup() const { return true; }
    // The items changed: the menu is built again.
    virtual void MenuChanged();
    void DropHandle();

private:
    friend class TMenuItem;
    std::unique_ptr<TMenuItem> m_items;
    TImageList* m_images = nullptr;
    bool m_ownerDraw = false;
    HMENU m_handle = nullptr;
};

class TMainMenu : public TMenu {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TMainMenu(TComponent* owner) : TMenu(owner) {}
    // The window whose menu bar this is (set by the form).
    void SetWindow(HWND wnd);

protected:
    bool IsPopup() const override { return false; }
    void MenuChanged() override;

private:
    HWND m_window = nullptr;
};

class TPopupMenu : public TMenu {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TPopupMenu(TComponent* owner) : TMenu(owner) {}
    // Shows the menu at a screen point and runs until it closes; the chosen
    // item's OnClick runs after that.
    virtual void Popup(int x, int y);
    TComponent* PopupComponent = nullptr;
    TNotifyEvent OnPopup;
};

} // namespace vcl
