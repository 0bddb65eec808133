// The skinned form, base of every window of the program. It finds its skin
// item in the global skin engine (by its component name first, then by
// SkinName), turns the item's frame part into frame metrics, an optional
// window shape and an optional skinned band inside the client area, paints
// background, caption text and caption buttons from the item's parts, lays
// out child controls from the item's named parts, and does all of it again
// whenever the skin is reloaded.
//
// Parts of a form's item, by id: 0 frame and background (state 0 inactive,
// 1 active; Margins the frame metrics, Padding the ExtendFrame, Shape the
// FormShape), 1 caption text, 2 system-menu icon, 3 restore, 4 minimize,
// 5 maximize, 6 close; 7 and above with a Name and no states lay out the
// form's control of that name. An item without a drawable part 0 leaves the
// form unskinned.
//
// Form files: a class derived from TSkinForm, made with the one-argument
// constructor, reads "<ClassName>.xfm" for each of its class levels below
// TSkinForm from the program folder, else from its "xforms" folder, else
// from the same files compiled into the program as the Qt resources
// ":/xforms/<ClassName>.xfm" (CMake: dw_add_xforms(<target> <file>...)). With
// none of them, AfterConstruction throws EResNotFound "Resource <class> not
// found".
#pragma once

#include "LxControls/FormBase.h"
#include "LxControls/SkinEngine.h"

namespace lx {

class TSkinForm;

// A form class without any form description.
class EResNotFound : public vcl::Exception {
public:
    using vcl::Exception::Exception;
};

extern const vcl::EnumInfo ControlShapeTypeInfo;
extern const vcl::EnumInfo KeepingSizeTypeInfo;

// The outline of the form's window. Every change renews the window region.
class TSkinFormShape : public vcl::TPersistent {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TSkinFormShape(TSkinForm* form) : m_form(form) {}

    TControlShapeType ShapeType() const { return m_shapeType; }
    void SetShapeType(TControlShapeType value);
    // The corner ellipse's width and height of fstRoundRect.
    int Value1() const { return m_value1; }
    void SetValue1(int value);
    int Value2() const { return m_value2; }
    void SetValue2(int value);
    void Assign(vcl::TPersistent* source) override;
    // A skin part's shape: its type, width and height.
    void Assign(const TSkinControlShape& shape);

private:
    void Set(int& field, int value);
    TSkinForm* m_form;
    TControlShapeType m_shapeType = fstNormal;
    int m_value1 = 0, m_value2 = 0;
};

// How wide the skinned band along each edge of the client area is (-1 on
// any side skins the whole client area). Every change repaints the form.
class TExtendFrame : public vcl::TPersistent {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TExtendFrame(TSkinForm* form) : m_form(form) {}

    int Left() const { return m_left; }
    int Top() const { return m_top; }
    int Right() const { return m_right; }
    int Bottom() const { return m_bottom; }
    void SetLeft(int value) { Set(m_left, value); }
    void SetTop(int value) { Set(m_top, value); }
    void SetRight(int value) { Set(m_right, value); }
    void SetBottom(int value) { Set(m_bottom, value); }
    bool IsZero() const { return m_left == 0 && m_top == 0 && m_right == 0 && m_bottom == 0; }
    bool AnyWhole() const { return m_left == -1 || m_top == -1 || m_right == -1 || m_bottom == -1; }
    void Assign(vcl::TPersistent* source) override;
    // A skin part's padding.
    void Assign(const TBorderMargins& padding);
    void Reset();

private:
    void Set(int& field, int value);
    void SetAll(int left, int top, int right, int bottom);
    TSkinForm* m_form;
    int m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
};

class TSkinForm : public TBaseForm {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    // A form described by form files (see the top of this file).
    explicit TSkinForm(vcl::TComponent* owner);
    // A form built in code only.
    TSkinForm(vcl::TComponent* owner, int dummy);
    ~TSkinForm() override;
    void AfterConstruction() override;
    // While the form is being read, also loads the skin file of that name,
    // so that an item named like the form is found.
    void SetName(const String& name) override;

    TSkinItem* Item() const { return m_item; }
    const String& SkinName() const { return m_skinName; }
    void SetSkinName(const String& name);
    bool FullSkin();
    void SetFullSkin(bool value);
    TSkinFormShape* FormShape() const { return m_formShape.get(); }
    TExtendFrame* ExtendFrame() const { return m_extendFrame.get(); }
    vcl::TNotifyEvent OnLoadSkin;

    // The client area shows the skin in a band (or whole).
    bool IsClientSkinned();
    // The part of the client area the skin leaves alone (client coordinates);
    // empty when the whole client area is skinned.
    RECT InnerRect();

    // Looks the item up and applies it; answers whether the form is skinned.
    bool LoadSkinItem(const String& name, bool onlyIfFound);
    void UpdateWindowRegion(bool redraw) override;

protected:
    void BeginNonClientPaint(HDC dc, bool excludeClient) override;
    void PaintFrame() override;
    virtual void PaintSkinBackground();
    void LoadSkin() override;
    HRGN CreateWindowRegion() override;
    void Paint() override;
    void ApplySkinItem(TSkinItem* item);

private:
    void Init();
    void ReadFormFiles();
    void PaintCaptionText(const RECT& window);
    void BindChildControls(TSkinItem* item);
    bool Skinnable();
    void WMEraseBkgnd(vcl::TMessage& m);
    void WMNCActivate(vcl::TMessage& m);
    void CMSkinChanged(vcl::TMessage& m);

    TSkinItem* m_item = nullptr;
    String m_skinName = u"SkinForm";
    bool m_fullSkin = false;
    bool m_regionApplied = false;
    bool m_updatingRegion = false;
    bool m_readsFormFiles = false;
    std::unique_ptr<TSkinFormShape> m_formShape;
    std::unique_ptr<TExtendFrame> m_extendFrame;
};

} // namespace lx
