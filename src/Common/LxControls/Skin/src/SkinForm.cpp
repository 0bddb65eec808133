/*
 * Gives a form its frame, caption, buttons, client band and window shape from a skin item.
 * LoadSkinItem finds the item by name, ApplySkinItem copies its margins, padding and shape into
 * the form's own objects, and the paint methods then draw parts 0 and 1 in window coordinates. The
 * shape and extend-frame objects call back into the form when they are set, to rebuild the region
 * or redraw. m_item is a plain pointer to an item the skin engine's files own, so it must be
 * dropped and looked up again whenever the skin is reloaded.
 */
#include "LxControls/SkinForm.h"

#include "LxControls/LxCommon.h"
#include "LxControls/LxXmlForms.h"
#include "vcl/TypInfo.h"

using namespace vcl;

namespace lx {

const EnumInfo ControlShapeTypeInfo{u"TControlShapeType",
                                    {u"fstNormal", u"fstRect", u"fstRoundRect", u"fstEllipse", u"fstAuto"}};
const EnumInfo KeepingSizeTypeInfo{u"TKeepingSizeType", {u"kstUndefine", u"kstClient", u"kstWindow"}};

namespace {

// Parts 2 to 6 are the icon and buttons bound in ApplySkinItem; ids from 7 up may describe child
// controls.
constexpr int kFramePart = 0, kCaptionPart = 1, kFirstControlPart = 7;

// The frame part that makes a form skinned: part 0 with something to draw.
TSkinItemPart* FramePart(TSkinItem* item)
{
    TSkinItemPart* frame = item ? item->FindPart(kFramePart) : nullptr;
    return frame && frame->HasStates() ? frame : nullptr;
}

} // namespace

// ---- TSkinFormShape ----

TClass& TSkinFormShape::Class()
{
    static TClass cls = [] {
        TClass c(u"TSkinFormShape", &TPersistent::Class());
        Publisher<TSkinFormShape>(c)
            .Enum(u"ShapeType", ControlShapeTypeInfo, &TSkinFormShape::ShapeType, &TSkinFormShape::SetShapeType)
            .Integer(u"Value1", &TSkinFormShape::Value1, &TSkinFormShape::SetValue1)
            .Integer(u"Value2", &TSkinFormShape::Value2, &TSkinFormShape::SetValue2);
        return c;
    }();
    return cls;
}

void TSkinFormShape::Set(int& field, int value)
{
    // Leaving early on an equal value saves rebuilding the window region, which would repaint the
    // window.
    if (field == value) return;
    field = value;
    m_form->UpdateWindowRegion(true);
}

void TSkinFormShape::SetShapeType(TControlShapeType value)
{
    if (m_shapeType == value) return;
    m_shapeType = value;
    m_form->UpdateWindowRegion(true);
}

void TSkinFormShape::SetValue1(int value)
{
    Set(m_value1, value);
}
void TSkinFormShape::SetValue2(int value)
{
    Set(m_value2, value);
}

void TSkinFormShape::Assign(TPersistent* source)
{
    if (auto* other = dynamic_cast<TSkinFormShape*>(source)) {
        // Each setter that changes something rebuilds the region by itself, so up to three
        // rebuilds can follow.
        SetShapeType(other->m_shapeType);
        SetValue1(other->m_value1);
        SetValue2(other->m_value2);
        return;
    }
    TPersistent::Assign(source);
}

void TSkinFormShape::Assign(const TSkinControlShape& shape)
{
    SetShapeType(shape.ShapeType);
    // The skin's width and height land in Value1 and Value2, which CreateWindowRegion uses as the
    // corner size of a rounded rectangle.
    SetValue1(shape.Width);
    SetValue2(shape.Height);
}

// ---- TExtendFrame ----

TClass& TExtendFrame::Class()
{
    static TClass cls = [] {
        TClass c(u"TExtendFrame", &TPersistent::Class());
        Publisher<TExtendFrame>(c)
            .Integer(u"Left", &TExtendFrame::Left, &TExtendFrame::SetLeft)
            .Integer(u"Top", &TExtendFrame::Top, &TExtendFrame::SetTop)
            .Integer(u"Right", &TExtendFrame::Right, &TExtendFrame::SetRight)
            .Integer(u"Bottom", &TExtendFrame::Bottom, &TExtendFrame::SetBottom);
        return c;
    }();
    return cls;
}

void TExtendFrame::Set(int& field, int value)
{
    if (field == value) return;
    field = value;
    m_form->RedrawAll();
}

// Sets the four sides with a single redraw, where the separate setters would redraw up to four
// times. It redraws even if nothing changed.
void TExtendFrame::SetAll(int left, int top, int right, int bottom)
{
    m_left = left;
    m_top = top;
    m_right = right;
    m_bottom = bottom;
    m_form->RedrawAll();
}

void TExtendFrame::Assign(TPersistent* source)
{
    if (auto* other = dynamic_cast<TExtendFrame*>(source)) {
        SetAll(other->m_left, other->m_top, other->m_right, other->m_bottom);
        return;
    }
    TPersistent::Assign(source);
}

void TExtendFrame::Assign(const TBorderMargins& padding)
{
    SetAll(padding.Left, padding.Top, padding.Right, padding.Bottom);
}

void TExtendFrame::Reset()
{
    SetAll(0, 0, 0, 0);
}

// ---- TSkinForm ----

TClass& TSkinForm::Class()
{
    static TClass cls = [] {
        // The registered factory uses the two-argument constructor, so a form made through it does
        // not read form files.
        TClass c(u"TSkinForm", &TBaseForm::Class(), [](TComponent* owner) { return new TSkinForm(owner, 0); });
        Publisher<TSkinForm>(c)
            .Str(u"SkinName", &TSkinForm::SkinName, &TSkinForm::SetSkinName)
            .Boolean(u"SkinEnabled", &TSkinForm::SkinEnabled, &TSkinForm::SetSkinEnabled)
            .Boolean(u"FullSkin", &TSkinForm::FullSkin, &TSkinForm::SetFullSkin)
            .Enum(u"KeepingSize", KeepingSizeTypeInfo, &TSkinForm::KeepingSize, &TSkinForm::SetKeepingSize)
            .Object(u"NCMetrics", &TSkinForm::NCMetrics)
            .Object(u"FormShape", &TSkinForm::FormShape)
            .Object(u"ExtendFrame", &TSkinForm::ExtendFrame)
            .Object(u"CloseButton", &TSkinForm::CloseButton)
            .Object(u"RestoreButton", &TSkinForm::RestoreButton)
            .Object(u"MaxButton", &TSkinForm::MaxButton)
            .Object(u"MinButton", &TSkinForm::MinButton)
            .Object(u"CustomButton", &TSkinForm::CustomButton)
            .Object(u"SysMenuIcon", &TSkinForm::SysMenuIcon)
            .Boolean(u"TaskIcon", &TSkinForm::TaskIcon, &TSkinForm::SetTaskIcon)
            .Boolean(u"ShowAnimate", &TSkinForm::ShowAnimate, &TSkinForm::SetShowAnimate)
            .Integer(u"AnimateTime", &TSkinForm::AnimateTime, &TSkinForm::SetAnimateTime)
            .Boolean(u"AutoDock", &TSkinForm::AutoDock, &TSkinForm::SetAutoDock)
            .Enum(u"DockPos", AutoDockPosInfo, &TSkinForm::DockPos, &TSkinForm::SetDockPos)
            .Method(u"OnBeforeDock", &TSkinForm::OnBeforeDock)
            .Method(u"OnAfterDock", &TSkinForm::OnAfterDock)
            .Method(u"OnLoadSkin", &TSkinForm::OnLoadSkin);
        OnMessage(c, WM_ERASEBKGND, &TSkinForm::WMEraseBkgnd);
        OnMessage(c, WM_NCACTIVATE, &TSkinForm::WMNCActivate);
        OnMessage(c, CM_SKINCHANGED, &TSkinForm::CMSkinChanged);
        return c;
    }();
    return cls;
}

TSkinForm::TSkinForm(TComponent* owner) : TBaseForm(owner, 0)
{
    Init();
    // Only noted here; the reading waits for AfterConstruction, when the derived class exists.
    m_readsFormFiles = true;
}

TSkinForm::TSkinForm(TComponent* owner, int dummy) : TBaseForm(owner, dummy)
{
    Init();
}

void TSkinForm::Init()
{
    // Both objects must exist before the handler is added, because a skin change leads to
    // ApplySkinItem, which writes to them.
    m_formShape = std::make_unique<TSkinFormShape>(this);
    m_extendFrame = std::make_unique<TExtendFrame>(this);
    SkinEngine()->AddChangeHandler(this, [this](TLxSkinEngine*, BYTE phase) {
        // Reload calls with phase 0 and then 1; acting on one of them sends the message through
        // the form and its children once.
        if (phase == 1) BroadcastSkinChanged(this);
    });
}

TSkinForm::~TSkinForm()
{
    // The handler holds this form's pointer, so it must be gone before the form is.
    SkinEngine()->RemoveChangeHandler(this);
}

void TSkinForm::AfterConstruction()
{
    // A derived class is only complete here, so its form files are read here,
    // before the skin is looked up and OnCreate runs.
    if (m_readsFormFiles && &ClassType() != &Class() && !(ComponentState() & csDesigning)) ReadFormFiles();
    TBaseForm::AfterConstruction();
}

void TSkinForm::ReadFormFiles()
{
    String fileName;
    // The sources are tried in order and the first that succeeds ends the search; the compiled
    // form is the last resort before the exception.
    if (InitXMLFormComponent(this, Class(), String(), fileName) ||
        InitXMLFormComponent(this, Class(), u"xforms", fileName) || InitCompiledFormComponent(this, Class()))
        return;
    throw EResNotFound(u"Resource " + ClassName() + u" not found");
}

void TSkinForm::SetName(const String& name)
{
    TBaseForm::SetName(name);
    // Reads a skin file named after the form while the form is loading, so that its items are
    // known when LoadSkin looks for one of that name. A missing file is no error here.
    if ((ComponentState() & csLoading) && !name.empty()) SkinEngine()->LoadSkinFile(name);
}

// ---- Finding and applying the skin ----

void TSkinForm::SetSkinName(const String& name)
{
    if (m_skinName == name) return;
    m_skinName = name;
    // While the form loads, the name is just stored; LoadSkin does the lookup later.
    if (ComponentState() & csLoading) return;
    // Passing false means an unknown name takes the current skin off instead of leaving it on.
    LoadSkinItem(name, false);
    if (!SkinActive()) SetColor(clBtnFace);
    FrameChanged(true);
    RedrawAll();
}

void TSkinForm::LoadSkin()
{
    // Saved first because LoadSkinItem overwrites m_skinName as soon as it finds an item, even one
    // without a drawable frame.
    const String fallback = m_skinName;
    const bool differs = Name() != m_skinName;
    // An item named after the form wins over SkinName. A form "MainForm" with the skin "Dialog"
    // tries "MainForm" first and returns to "Dialog" if that gives no active skin.
    const bool active = LoadSkinItem(Name(), differs);
    if (differs && !active) LoadSkinItem(fallback, false);
    if (OnLoadSkin) OnLoadSkin(this);
    TBaseForm::LoadSkin();
}

// With onlyIfFound a missing item changes nothing; without it a null item is applied, which
// removes the skin. The result says whether the form now has a frame to draw, not whether the item
// was found.
bool TSkinForm::LoadSkinItem(const String& name, bool onlyIfFound)
{
    TLxSkinEngine* engine = SkinEngine();
    TSkinItem* item = engine->GetItem(name);
    if (item) {
        // Inherited parts are taken in before the item is applied, so an inherited frame counts
        // too.
        if (!item->InheritFrom.empty()) item->InheritParts(engine->GetItem(item->InheritFrom));
        m_skinName = name;
    } else if (onlyIfFound) {
        return false;
    }
    // Set before applying, because changing the form shape below can rebuild the window region at
    // once, and that reads m_item.
    m_item = item;
    ApplySkinItem(item);
    const bool active = FramePart(item) != nullptr;
    if (active != SkinActive())
        SetSkinActive(active); // rebuilds the frame
    else if (SkinEnabled())
        RebuildFrame();
    return active;
}

void TSkinForm::ApplySkinItem(TSkinItem* item)
{
    if (TSkinItemPart* frame = FramePart(item)) {
        // Makes DrawPicture ignore the part's transparency mode. The part belongs to the engine's
        // item, so the setting holds for whoever else draws with it.
        frame->Opaque = true;
        if (frame->KeepingSize != kstUndefine) SetKeepingSize(frame->KeepingSize);
        m_formShape->Assign(frame->Shape);
        // Empty padding leaves the form's own extend frame as it was.
        if (!frame->Padding.IsEmpty()) m_extendFrame->Assign(frame->Padding);
        // The skin's top margin covers the top border and the caption band.
        TNCMetrics* nc = NCMetrics();
        const int top = SystemMetrics()->Top();
        nc->BeginUpdate();
        // With a skin top margin of 30 and a top border of 4, the first two values are 26 and 4.
        nc->SetAll(frame->Margins.Top - top, top, frame->Margins.Left, frame->Margins.Right, frame->Margins.Bottom);
        nc->EndUpdate();
        frame->ApplyToControl(this);
    } else if (SkinActive()) {
        // Metrics are reset only if a skin was active, so a form that never had one keeps its own
        // settings.
        m_extendFrame->Reset();
        NCMetrics()->BeginUpdate();
        NCMetrics()->Reset();
        NCMetrics()->EndUpdate();
    }
    // These run for a null item too, so the buttons let go of the old skin's parts.
    SysMenuIcon()->SetPart(item, 2);
    RestoreButton()->SetPart(item, 3);
    MinButton()->SetPart(item, 4);
    MaxButton()->SetPart(item, 5);
    CloseButton()->SetPart(item, 6);
    UpdateCaptionButtons();
    LayoutCaptionButtons();
    BindChildControls(item);
}

void TSkinForm::BindChildControls(TSkinItem* item)
{
    if (!item) return;
    for (const auto& part : item->Parts) {
        // A part is bound to a child only if it has an id of 7 or more, a name and no states of
        // its own; the name must be that of a component on this form.
        if (part->Id < kFirstControlPart || part->Name.empty() || part->HasStates()) continue;
        if (auto* control = dynamic_cast<TControl*>(FindComponent(part->Name))) part->ApplyToControl(control);
    }
}

void TSkinForm::CMSkinChanged(TMessage& m)
{
    DispatchInherited(Class(), m);
    // The old item goes with the reload; nothing of it may be drawn any more.
    m_item = nullptr;
    // LoadSkin sets m_item again when an item is found; otherwise it stays null and the form
    // counts as not skinnable.
    LoadSkin();
    FrameChanged(true);
    RedrawAll();
}

// ---- The skinned client band ----

bool TSkinForm::FullSkin()
{
    // Can be true while the stored flag is false: a borderless form or a whole-client extend frame
    // also covers the full client area.
    return m_fullSkin || BorderStyle() == bsNone || m_extendFrame->AnyWhole();
}

void TSkinForm::SetFullSkin(bool value)
{
    if (m_fullSkin == value) return;
    m_fullSkin = value;
    RedrawAll();
}

bool TSkinForm::IsClientSkinned()
{
    return FullSkin() || !m_extendFrame->IsZero();
}

// The part of the client area left to the form's own colour. A 400 by 300 client with sides 5, 30,
// 5, 5 gives 5, 30, 395, 295. An empty rectangle means the skin covers everything, and callers
// test for it with right > left.
RECT TSkinForm::InnerRect()
{
    if (FullSkin()) return RECT{};
    RECT r = ClientRect();
    r.left += m_extendFrame->Left();
    r.top += m_extendFrame->Top();
    r.right -= m_extendFrame->Right();
    r.bottom -= m_extendFrame->Bottom();
    return r.left < r.right && r.top < r.bottom ? r : RECT{};
}

bool TSkinForm::Skinnable()
{
    return m_item && IsCustomFrame();
}

// ---- Painting ----

void TSkinForm::BeginNonClientPaint(HDC dc, bool excludeClient)
{
    // The client area is cut out of the window's DC so that painting the frame does not overwrite
    // it.
    if (!excludeClient) return;
    RECT client = ClientRect();
    ClientToWindowRect(Handle(), client);
    ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
}

void TSkinForm::PaintSkinBackground()
{
    if (!m_item) return;
    // Drawn at the size of the whole window, with the active or inactive state chosen by NCActive.
    if (TSkinItemState* state = m_item->SelectPartState(kFramePart, true, NCActive(), false))
        state->Draw(Canvas(), RECT{0, 0, Width(), Height()});
}

void TSkinForm::PaintFrame()
{
    PaintSkinBackground();
    // Background first, text and buttons over it. The m_item test must come before
    // PaintCaptionText, which uses the pointer unchecked.
    if (!m_item || BorderStyle() == bsNone) return;
    PaintCaptionText(RECT{0, 0, Width(), Height()});
    PaintCaptionButtons(Canvas());
}

namespace {

// Text in the canvas's font, transparent, with DrawText's layout flags.
void DrawCanvasText(TCanvas* canvas, const String& text, RECT rect, UINT flags)
{
    HDC dc = canvas->Handle();
    // This draws on the DC behind the canvas's back, so the font, mode and colour are put back
    // afterwards.
    HGDIOBJ old = SelectObject(dc, canvas->Font()->Handle());
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = SetTextColor(dc, ColorToRGB(canvas->Font()->Color()));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, flags);
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    SelectObject(dc, old);
}

} // namespace

void TSkinForm::PaintCaptionText(const RECT& window)
{
    // Nothing is drawn if the caption is switched off, hidden in the skin or has no state for the
    // current activation.
    TSkinItemPart* caption = m_item->FindPart(kCaptionPart);
    TSkinItemState* state = caption ? caption->SelectState(true, NCActive(), false) : nullptr;
    if (!ShowCaptionText() || !state || !caption->Visible) return;
    RECT text = caption->Position.CalcRect(window);
    const TFormBorderStyle style = BorderStyle();
    const TBorderIcons icons = BorderIcons();
    const bool withButtons = (style == bsSingle || style == bsSizeable) &&
                             (icons & ((1u << biMinimize) | (1u << biMaximize)));
    // Room is kept at the right for buttons: 50 pixels if either minimize or maximize is among the
    // icons, otherwise 25.
    text.right -= withButtons ? 50 : 25;
    // Without its icon the caption starts where the icon's middle would be.
    const RECT icon = SysMenuIcon()->BoundsRect();
    const bool iconShown = SysMenuIcon()->Visible() && (style == bsSingle || style == bsSizeable);
    // Applies only when the icon shares the text's top and lies to its left: an icon from 8 to 24
    // with text at 28 moves the text to 16.
    if (!iconShown && !IsRectEmpty(&icon) && icon.top == text.top && text.left >= icon.right)
        text.left = (icon.left + icon.right) / 2;
    TCanvas* canvas = Canvas();
    // The state's font is laid over the form's, and the form's font is put back at the end for
    // whatever is painted next.
    canvas->Font()->Assign(Font());
    state->Font.ApplyToFont(canvas->Font());
    static const UINT kAlign[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
    // An alignment outside the table falls back to left.
    const UINT align = state->Alignment < 3 ? kAlign[state->Alignment] : DT_LEFT;
    DrawCanvasText(canvas, Caption(), text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | align);
    canvas->Font()->Assign(Font());
}

void TSkinForm::Paint()
{
    if (Skinnable() && IsClientSkinned()) {
        // The band shows the same window-sized picture as the frame around it.
        HDC dc = Canvas()->Handle();
        const int saved = SaveDC(dc);
        const RECT inner = InnerRect();
        // Must happen while the origin is still the client's, as the inner rectangle is in client
        // coordinates.
        if (inner.right > inner.left) ExcludeClipRect(dc, inner.left, inner.top, inner.right, inner.bottom);
        RECT client = ClientRect();
        ClientToWindowRect(Handle(), client);
        POINT origin;
        GetViewportOrgEx(dc, &origin);
        // Moves the origin so that window coordinates work in the client DC: with the client at 8,
        // 30 in the window, window point 8, 30 falls on client point 0, 0. The old origin is added
        // because the DC may already be shifted.
        SetViewportOrgEx(dc, origin.x - client.left, origin.y - client.top, nullptr);
        PaintFrame();
        // The canvas drops its selected objects before RestoreDC changes the DC under it.
        Canvas()->Refresh();
        RestoreDC(dc, saved);
    }
    TBaseForm::Paint();
}

void TSkinForm::WMEraseBkgnd(TMessage& m)
{
    // With double buffering on, just a message whose two parameters are equal is handled here;
    // others go to the inherited handler.
    const bool bufferedOnly = DoubleBuffered() && static_cast<LPARAM>(m.WParam) != m.LParam;
    if (!Skinnable() || !IsClientSkinned() || bufferedOnly) {
        DispatchInherited(Class(), m);
        return;
    }
    // Only the inner rectangle is the form's colour; Paint draws the band.
    const RECT inner = InnerRect();
    if (inner.right > inner.left) {
        HDC dc = reinterpret_cast<HDC>(m.WParam);
        const int saved = SaveDC(dc);
        // The inherited handler fills as usual, but the clip keeps it out of the band and so
        // avoids flicker there.
        IntersectClipRect(dc, inner.left, inner.top, inner.right, inner.bottom);
        DispatchInherited(Class(), m);
        RestoreDC(dc, saved);
    }
    // Tells Windows the background is done, also when the skin covers the whole client and nothing
    // was erased.
    m.Result = 1;
}

void TSkinForm::WMNCActivate(TMessage& m)
{
    DispatchInherited(Class(), m);
    if (!Skinnable() || !IsClientSkinned()) return;
    TSkinItemPart* frame = FramePart(m_item);
    // With a single state the active and inactive looks are the same, so there is nothing to
    // repaint.
    if (!frame || frame->StateCount() < 2) return;
    // The band inside the client area changes look with the frame.
    const RECT client = ClientRect();
    const RECT inner = InnerRect();
    HRGN band = CreateRectRgnIndirect(&client);
    HRGN hole = CreateRectRgnIndirect(&inner);
    // The band is the client area less the inner rectangle; an empty inner rectangle takes nothing
    // away and the whole client is repainted.
    CombineRgn(band, band, hole, RGN_DIFF);
    RedrawWindow(Handle(), nullptr, band, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    // RedrawWindow does not take over the region, so both are deleted here.
    DeleteObject(hole);
    DeleteObject(band);
    // Paints at once, so the band does not lag behind the frame.
    UpdateWindow(Handle());
}

// ---- Window shape ----

HRGN TSkinForm::CreateWindowRegion()
{
    // Null stands for a plain, unshaped window: no handle yet, minimised, or no active skin.
    if (!HandleAllocated() || IsIconic(Handle()) || !SkinEnabled() || !SkinActive()) return nullptr;
    const int w = Width(), h = Height();
    switch (m_formShape->ShapeType()) {
    // The added pixel keeps the window's last column and row inside the region.
    case fstRect: return CreateRectRgn(0, 0, w + 1, h + 1);
    case fstRoundRect: return CreateRoundRectRgn(0, 0, w + 1, h + 1, m_formShape->Value1(), m_formShape->Value2());
    case fstEllipse: return CreateEllipticRgn(0, 0, w + 1, h + 1);
    case fstAuto:
        // The outline follows the transparent parts of the frame's picture, fitted to the window's
        // size.
        if (TSkinItemState* state = m_item ? m_item->SelectPartState(kFramePart, true, NCActive(), false) : nullptr)
            return state->CreateRegion(w, h);
        return nullptr;
    case fstNormal: break;
    }
    return nullptr;
}

void TSkinForm::UpdateWindowRegion(bool redraw)
{
    // SetWindowRgn sends window messages before it returns, and these can lead back here; the flag
    // stops the recursion.
    if (m_updatingRegion || !HandleAllocated()) return;
    m_updatingRegion = true;
    HWND wnd = Handle();
    if (!IsIconic(wnd)) {
        HRGN region = CreateWindowRegion();
        // Called for a new shape or to remove an old one; with neither there is nothing to do.
        // Once accepted, the region belongs to Windows and must not be used or deleted here.
        if ((region || m_regionApplied) && !SetWindowRgn(wnd, region, redraw) && region) {
            DeleteObject(region); // refused: still ours
            region = nullptr;
        }
        if (redraw) Invalidate();
        m_regionApplied = region != nullptr;
    } else if (m_regionApplied) {
        // A minimised window loses its shape, and a later call after it is restored builds it
        // again.
        SetWindowRgn(wnd, nullptr, redraw);
        m_regionApplied = false;
        if (redraw) Invalidate();
    }
    m_updatingRegion = false;
}

} // namespace lx
