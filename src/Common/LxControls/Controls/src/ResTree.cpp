// The resource tree's rows, layout, painting, hit testing and the forwarding
// of mouse messages to rows. Selection, dragging, moving, deleting and
// renaming are in ResTreeEdit.cpp.
#include "LxControls/ResTree.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "base/WString.h"
#include "vcl/Forms.h"
#include "vcl/TypInfo.h"

using namespace vcl;

namespace lx {

namespace {

bool FileExists(const String& fileName)
{
    std::error_code ec;
    return !fileName.empty() && std::filesystem::is_regular_file(base::Utf16ToUtf8(fileName), ec);
}

String Trimmed(const String& text)
{
    size_t first = 0, last = text.size();
    while (first < last && text[first] <= u' ')
        ++first;
    while (last > first && text[last - 1] <= u' ')
        --last;
    return text.substr(first, last - first);
}

int RectWidth(const RECT& r) { return r.right - r.left; }
int RectHeight(const RECT& r) { return r.bottom - r.top; }

POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

bool Contains(const RECT& r, int x, int y)
{
    POINT p{x, y};
    return PtInRect(&r, p) != 0;
}

// A frame of one colour inside r.
void Frame(TCanvas* c, const RECT& r, TColor colour)
{
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(colour);
    c->FrameRect(r);
}

void Fill(TCanvas* c, const RECT& r, TColor colour)
{
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(colour);
    c->FillRect(r);
}

// Text of a row on a clear background in the canvas's font and colour.
void DrawRowText(TCanvas* c, const String& text, RECT r, UINT format, TColor colour)
{
    c->Font()->SetColor(colour);
    c->TextExtent(String());   // selects the font and its colour into the DC
    SetBkMode(c->Handle(), TRANSPARENT);
    DrawTextW(c->Handle(), text.c_str(), static_cast<int>(text.size()), &r, format | DT_NOPREFIX);
}

// A row's function button: its skin state, or a framed face without one. A
// state that gives a font is a plain face that takes the caption in that
// font's colour; one without a font carries its own picture of what it does.
void DrawFunButton(TCanvas* c, const RECT& r, TSkinItemState* state, bool hot, const String& caption, TColor back)
{
    if (state && state->Draw(c, r)) {
        if (state->Font.Loaded)
            DrawRowText(c, caption, r, DT_SINGLELINE | DT_CENTER | DT_VCENTER,
                state->Font.Color != clNone ? state->Font.Color : clBlack);
        return;
    }
    Fill(c, r, back);
    Frame(c, r, hot ? clBlue : clGray);
    DrawRowText(c, caption, r, DT_SINGLELINE | DT_CENTER | DT_VCENTER, clBlack);
}

} // namespace

// ---------------------------------------------------------------- TResSkinRef

bool TResSkinRef::SetName(const String& name)
{
    if (name == name_)
        return false;
    name_ = name;
    lookedUp_ = false;
    return true;
}

TSkinItemPart* TResSkinRef::Part()
{
    if (name_.empty())
        return nullptr;
    if (!lookedUp_ || generation_ != SkinEngine()->Generation()) {
        part_ = SkinEngine()->GetItemPart(name_, 0);
        generation_ = SkinEngine()->Generation();
        lookedUp_ = true;
    }
    return part_;
}

TSkinItemState* TResSkinRef::State(int index)
{
    TSkinItemPart* part = Part();
    return part ? part->GetState(index) : nullptr;
}

// ---------------------------------------------------------------- TItem

TClass& TItem::Class()
{
    static TClass cls = [] {
        TClass c(u"TItem", &TCollectionItem::Class());
        Publisher<TItem>(c)
            .Str(u"Caption", &TItem::Caption, &TItem::SetCaption)
            .Str(u"ImageFile", &TItem::ImageFile, &TItem::SetImageFile)
            .Str(u"SkinName", &TItem::SkinName, &TItem::SetSkinName)
            .Str(u"ButtonSkinName", &TItem::ButtonSkinName, &TItem::SetButtonSkinName)
            .Boolean(u"Selected", &TItem::Selected, &TItem::SetSelected)
            .Boolean(u"Expanded", &TItem::Expanded, &TItem::SetExpanded)
            .Boolean(u"AcceptDrop", &TItem::AcceptDrop, &TItem::SetAcceptDrop);
        OnMessage(c, CM_MOUSEENTER, &TItem::CMMouseEnter);
        OnMessage(c, CM_MOUSELEAVE, &TItem::CMMouseLeave);
        OnMessage(c, WM_MOUSEMOVE, &TItem::WMMouseMove);
        return c;
    }();
    return cls;
}

TItem::TItem(TCollection* collection) : TCollectionItem(collection), picture_(std::make_unique<TGPGraphic>())
{
    // A row constructed on a collection is in it at once, as the rows of
    // derived classes are made.
    SetCollection(collection);
    AttachToTree();
}

TItem::~TItem()
{
    Detach();
    picture_.reset();
}

void TItem::Detach()
{
    if (tree_ && !tree_->Destroying())
        tree_->Forget(this);
    if (!Collection())
        return;
    SetCollection(nullptr);
    if (tree_ && !tree_->Destroying() && !tree_->Locked() && tree_->HandleAllocated())
        PostMessageW(tree_->Handle(), RTM_RELAYOUT, 0, 0);
}

void TItem::AttachToTree()
{
    if (auto* items = dynamic_cast<TResItems*>(Collection()))
        tree_ = items->Tree();
    else if (auto* groups = dynamic_cast<TGroups*>(Collection()))
        tree_ = groups->Tree();
    if (tree_)
        color_ = tree_->HotColor();
}

void TItem::SetCollection(TCollection* collection)
{
    TCollectionItem::SetCollection(collection);
    AttachToTree();
}

void TItem::Assign(TPersistent* source)
{
    auto* other = dynamic_cast<TItem*>(source);
    if (!other) {
        TCollectionItem::Assign(source);
        return;
    }
    left_ = other->left_;
    top_ = other->top_;
    width_ = other->width_;
    height_ = other->height_;
    caption_ = other->caption_;
    displayCaption_ = other->displayCaption_;
    thumbWidth_ = other->thumbWidth_;
    thumbHeight_ = other->thumbHeight_;
    thumbRect_ = other->thumbRect_;
    selected_ = other->selected_;
    expanded_ = other->expanded_;
    imageFile_ = other->imageFile_;
}

String TItem::DisplayName() const
{
    return caption_.empty() ? TCollectionItem::DisplayName() : caption_;
}

int TItem::Level() const
{
    int level = 0;
    for (TGroup* g = IsGroup() ? static_cast<const TGroup*>(this)->ParentGroup() : nullptr; g; g = g->ParentGroup())
        ++level;
    return level;
}

TCanvas* TItem::Canvas() const { return tree_ ? tree_->Canvas() : nullptr; }

void TItem::WndProc(TMessage& message) { Dispatch(message); }

void TItem::Send(UINT msg, WPARAM wParam, LPARAM lParam)
{
    TMessage m{msg, wParam, lParam};
    WndProc(m);
}

void TItem::SetCaption(const String& text)
{
    if (text == caption_)
        return;
    caption_ = text;
    displayCaption_ = text;
    Changed(false);
}

void TItem::SetSelected(bool value)
{
    if (value == selected_)
        return;
    selected_ = value;
    if (tree_) {
        if (value)
            tree_->AddToSelection(this);
        else
            tree_->RemoveFromSelection(this);
    }
    Redraw();
}

void TItem::SetExpanded(bool value)
{
    if (value == expanded_)
        return;
    expanded_ = value;
    if (IsGroup() && tree_ && !tree_->Locked())
        tree_->Relayout();
}

void TItem::SetImageFile(const String& fileName)
{
    if (fileName == imageFile_)
        return;
    imageFile_ = fileName;
    if (!FileExists(fileName))
        return;
    try {
        picture_->LoadFromFile(fileName);
    } catch (const std::exception&) {
        return;
    }
    if (painted_)
        Redraw();
}

void TItem::SetSkinName(const String& name)
{
    if (skin_.SetName(name))
        Redraw();
}

void TItem::SetButtonSkinName(const String& name)
{
    if (buttonSkin_.SetName(name))
        Redraw();
}

void TItem::SetAcceptDrop(bool value)
{
    acceptDrop_ = value;
    if (tree_ && tree_->IsDragging())
        Redraw();
}

void TItem::SetThumbnailSize(int width, int height)
{
    thumbWidth_ = width;
    thumbHeight_ = height;
}

void TItem::SetButtonSize(int width, int height)
{
    buttonWidth_ = width;
    buttonHeight_ = height;
    buttonPos_ = POINT{};
}

TSkinItemState* TItem::BackgroundState(int which)
{
    static constexpr int kStates[] = {3, 1, 2};   // normal, hot, selected
    return skin_.State(kStates[which]);
}

TSkinItemState* TItem::ButtonState(bool hot) { return buttonSkin_.State(hot ? 1 : 0); }

bool TItem::BeginRowPaint(int& saved)
{
    if (!tree_ || tree_->Locked() || !tree_->HandleAllocated() || !tree_->Canvas()->HandleAllocated())
        return false;
    HDC dc = tree_->Canvas()->Handle();
    saved = SaveDC(dc);
    if (TEdit* editor = tree_->Editor(); editor && editor->Visible())
        ExcludeClipRect(dc, editor->Left(), editor->Top(), editor->Left() + editor->Width(),
            editor->Top() + editor->Height());
    POINT origin;
    GetViewportOrgEx(dc, &origin);
    SetViewportOrgEx(dc, origin.x + left_, origin.y + top_, nullptr);
    IntersectClipRect(dc, 0, 0, width_, height_);
    SetBkMode(dc, TRANSPARENT);
    return true;
}

void TItem::EndRowPaint(int saved)
{
    tree_->Canvas()->Refresh();
    RestoreDC(tree_->Canvas()->Handle(), saved);
}

void TItem::Redraw()
{
    // Rows are drawn from the tree's paint: a row repaints by invalidating its
    // rectangle, so the double-buffered surface stays the one place drawn on.
    if (!tree_ || tree_->Locked() || !tree_->HandleAllocated() || !painted_)
        return;
    if (auto* media = dynamic_cast<TResItem*>(this); media && media->Group() && !media->Group()->Expanded())
        return;
    RECT r = rowRect_;
    r.left = left_;
    InvalidateRect(tree_->Handle(), &r, FALSE);
}

void TItem::RedrawButtons()
{
    if (tree_ && !tree_->IsDragging())
        Redraw();
}

void TItem::ShortenCaption(int available)
{
    TCanvas* c = Canvas();
    displayCaption_ = caption_;
    if (!c || c->TextWidth(caption_) <= available - 15)
        return;
    const int limit = IsGroup() ? available - 40 : available - 30;
    String text = caption_;
    while (!text.empty() && c->TextWidth(text) >= limit)
        text.pop_back();
    displayCaption_ = text + u"...";
}

void TItem::DrawItem()
{
    TCanvas* c = Canvas();
    if (!c)
        return;
    painted_ = true;
    color_ = tree_->HotColor();
    if (IsGroup()) {
        thumbRect_ = RECT{TGroup::ExpandBoxWidth + 5, (height_ - thumbHeight_) / 2, 0, 0};
        thumbRect_.right = thumbRect_.left + thumbWidth_;
    } else {
        thumbRect_ = RECT{5, (height_ - thumbHeight_) / 2, 0, 0};
        thumbRect_.right = thumbRect_.left + (imageFile_.empty() ? 5 : thumbWidth_);
    }
    thumbRect_.bottom = thumbRect_.top + thumbHeight_;
    const int boxRight = thumbRect_.right;
    captionRect_ = tree_->ShowButton()
        ? RECT{boxRight + 10, 10, width_, 10 + thumbHeight_ / 2}
        : RECT{boxRight + 10, 2, width_, height_};

    const RECT all{0, 0, width_, height_};
    if (selected_) {
        TSkinItemState* state = BackgroundState(2);
        if (!state || !state->Draw(c, all)) {
            Fill(c, all, clSilver);
            Frame(c, all, clGray);
        }
    } else if (hot_) {
        if (TSkinItemState* state = BackgroundState(1))
            state->Draw(c, all);
    } else {
        TSkinItemState* state = BackgroundState(0);
        if (!state || !state->Draw(c, all))
            Fill(c, all, tree_->BackgroudColor());
    }
    if (IsGroup())
        static_cast<TGroup*>(this)->DrawExpandBox(false);

    // The insertion line of a drag: where the dragged rows would go.
    if (hot_ && tree_->IsDragging() && acceptDrop_ && !selected_) {
        TItem* source = tree_->dragSource_;
        const bool pairing = !source || source->IsGroup() == IsGroup();
        if (pairing) {
            c->Pen()->SetColor(clRed);
            c->Pen()->SetWidth(2);
            const int y = dropUpper_ ? 0 : height_ - 1;
            c->MoveTo(0, y);
            c->LineTo(width_, y);
            c->Pen()->SetWidth(1);
        }
    }

    if (picture_->Empty())
        LoadThumbnail(imageFile_);
    else
        DrawThumbnail(picture_.get());
    c->Font()->SetColor(clBlack);
    c->Pen()->SetColor(clGray);
}

void TItem::LoadThumbnail(const String& fileName)
{
    if (!FileExists(fileName))
        return;
    try {
        picture_->LoadFromFile(fileName);
        DrawThumbnail(picture_.get());
    } catch (const std::exception&) {
        // An unreadable thumbnail leaves the row without a picture.
    }
}

void TItem::DrawThumbnail(TGraphic* graphic)
{
    TCanvas* c = Canvas();
    if (!c || !graphic || graphic->Empty())
        return;
    const double w = graphic->Width(), h = graphic->Height();
    const int boxW = RectWidth(thumbRect_), boxH = RectHeight(thumbRect_);
    double drawn = h * boxW / w;
    if (w / h > 1.78)
        drawn = boxW / 16.0 * 9;
    const int height = std::min(boxH, static_cast<int>(drawn));
    const int top = std::max<int>(thumbRect_.top, thumbRect_.top + static_cast<int>(std::lround((boxH - height) / 2.0)));
    pictureRect_ = RECT{thumbRect_.left, top, thumbRect_.right, top + height};
    try {
        graphic->Draw(c, pictureRect_);
    } catch (const std::exception&) {
        // A picture that fails to draw leaves its box empty.
    }
}

void TItem::SetHotPart(int part)
{
    if (part == hotPart_)
        return;
    hotPart_ = part;
    RedrawButtons();
}

void TItem::UpdateCursor(int x, int y)
{
    bool inName = false;
    if (tree_->EnableEdit()) {
        const int right = captionRect_.left + tree_->MeasureText(displayCaption_) + 2;
        const int bottom = captionRect_.top + captionRect_.bottom / 2;
        inName = x >= captionRect_.left && x < right && y >= captionRect_.top && y < bottom;
    }
    tree_->SetCursor(inName ? crIBeam : crDefault);
}

void TItem::CMMouseEnter(TMessage&)
{
    hot_ = true;
    Redraw();
}

void TItem::CMMouseLeave(TMessage&)
{
    hot_ = false;
    hotPart_ = hpNone;
    Redraw();
}

void TItem::WMMouseMove(TMessage& m)
{
    if (!tree_ || !tree_->IsDragging() || selected_)
        return;
    const bool upper = GET_Y_LPARAM(m.LParam) < height_ / 2;
    dropUpper_ = upper;
    if (lastDropHalf_ != static_cast<int>(upper)) {
        lastDropHalf_ = upper;
        Redraw();
    }
}

// ---------------------------------------------------------------- TResItem

TClass& TResItem::Class()
{
    static TClass cls = [] {
        TClass c(u"TResItem", &TItem::Class());
        Publisher<TResItem>(c)
            .Integer(u"ImageIndex", &TResItem::ImageIndex, &TResItem::SetImageIndex)
            .Str(u"TimeText", &TResItem::TimeText, &TResItem::SetTimeText);
        OnMessage(c, CM_MOUSEENTER, &TResItem::CMMouseEnter);
        OnMessage(c, CM_MOUSELEAVE, &TResItem::CMMouseLeave);
        OnMessage(c, WM_LBUTTONDOWN, &TResItem::WMLButtonDown);
        OnMessage(c, WM_LBUTTONUP, &TResItem::WMLButtonUp);
        OnMessage(c, WM_MOUSEMOVE, &TResItem::WMMouseMove);
        return c;
    }();
    return cls;
}

TResItem::TResItem(TCollection* collection) : TItem(collection)
{
    height_ = 30;
    buttonWidth_ = 20;
    buttonHeight_ = 15;
    if (tree_)
        SetThumbnailSize(tree_->ItemThumbnailWidth(), tree_->ItemThumbnailHeight());
}

void TResItem::Assign(TPersistent* source)
{
    TItem::Assign(source);
    if (auto* other = dynamic_cast<TResItem*>(source)) {
        imageIndex_ = other->imageIndex_;
        timeText_ = other->timeText_;
    }
    functions_ = (1u << fuEdit) | (1u << fuDelete);
}

void TResItem::SetCollection(TCollection* collection)
{
    TItem::SetCollection(collection);
    if (tree_)
        SetThumbnailSize(tree_->ItemThumbnailWidth(), tree_->ItemThumbnailHeight());
}

TGroup* TResItem::Group() const
{
    auto* items = dynamic_cast<TResItems*>(Collection());
    return items ? items->Group() : nullptr;
}

void TResItem::SetGroup(TGroup* group)
{
    if (group == Group() && Collection())
        return;
    if (group)
        SetCollection(group->Items());
    else if (tree_)
        SetCollection(tree_->SingleItems());
}

void TResItem::SetTimeText(const String& text)
{
    timeText_ = text;
    Redraw();
}

void TResItem::DrawItem()
{
    TItem::DrawItem();
    TCanvas* c = Canvas();
    if (!c)
        return;
    const RECT& box = thumbRect_;
    if (buttonPos_.x == 0 && buttonPos_.y == 0)
        buttonPos_ = POINT{box.right + 10, box.top + RectHeight(box) / 2 + 5};
    captionRect_ = RECT{box.right + 10, box.top, width_ - 10, box.top + RectHeight(box) / 4 * 3};
    c->Font()->Assign(tree_->Font());
    c->Font()->SetColor(clBlack);
    c->Brush()->SetStyle(bsClear);
    const int lineHeight = c->TextHeight(u"Y");
    int bottom = captionRect_.bottom;
    const String time = Trimmed(timeText_);
    if (!time.empty()) {
        const RECT timeRect{captionRect_.left, bottom - lineHeight, captionRect_.right, bottom};
        DrawRowText(c, time, timeRect, DT_SINGLELINE | DT_LEFT, clGray);
        bottom -= lineHeight + 5;
    }
    captionRect_.top = bottom - lineHeight;
    captionRect_.bottom = bottom;
    ShortenCaption(RectWidth(captionRect_));
    DrawRowText(c, displayCaption_, captionRect_, DT_SINGLELINE | DT_LEFT, clBlack);
    if (tree_->ShowButton())
        DrawButtons();
}

void TResItem::DrawButtons()
{
    TCanvas* c = Canvas();
    const RECT& box = thumbRect_;
    const int top = box.top + RectHeight(box) / 2 + 5;
    buttonRect_ = RECT{width_ - buttonWidth_ - 20, top, width_ - 20, top + buttonHeight_};
    if (!c || !(selected_ || hot_))
        return;
    const bool overButton = hotPart_ == hpEditButton;
    DrawFunButton(c, buttonRect_, ButtonState(overButton), overButton, u"Edit", tree_->BackgroudColor());
}

void TResItem::CMMouseEnter(TMessage& m) { TItem::CMMouseEnter(m); }
void TResItem::CMMouseLeave(TMessage& m) { TItem::CMMouseLeave(m); }

void TResItem::WMMouseMove(TMessage& m)
{
    TItem::WMMouseMove(m);
    if (!tree_ || tree_->IsDragging())
        return;
    const POINT p = PointOf(m.LParam);
    const bool onButton = tree_->ShowButton() && Contains(buttonRect_, p.x, p.y);
    SetHotPart(onButton ? hpEditButton : hpNone);
    UpdateCursor(p.x, p.y);
}

void TResItem::WMLButtonDown(TMessage&)
{
    pressed_ = true;
    armed_ = hotPart_ == hpEditButton;
}

void TResItem::WMLButtonUp(TMessage&)
{
    pressed_ = false;
    // The tree's click handling reports the button; here it is only disarmed.
    armed_ = false;
    if (tree_ && tree_->Cursor() == crIBeam && !tree_->IsDragging()) {
        tree_->SetCursor(crDefault);
        tree_->BeginEdit();
    }
}

// ---------------------------------------------------------------- TResItems

TResItems::TResItems(TResTree* tree, TGroup* group)
    : TCollection([](TCollection* c) { return new TResItem(c); }, group ? static_cast<TPersistent*>(group) : tree),
      tree_(tree), group_(group)
{
}

// ---------------------------------------------------------------- TGroups

TGroups::TGroups(TResTree* tree, TGroup* group)
    : TCollection([](TCollection* c) { return new TGroup(c); }, group ? static_cast<TPersistent*>(group) : tree),
      tree_(tree), group_(group)
{
}

TGroup* TGroups::Add() { return static_cast<TGroup*>(TCollection::Add()); }

TGroup* TGroups::GetItem(int index) const { return static_cast<TGroup*>(Items(index)); }

void TGroups::Update(TCollectionItem* item)
{
    TCollection::Update(item);
    if (tree_ && !tree_->Locked() && !tree_->Destroying())
        tree_->Relayout();
}

// ---------------------------------------------------------------- TGroup

TClass& TGroup::Class()
{
    static TClass cls = [] {
        TClass c(u"TGroup", &TItem::Class());
        Publisher<TGroup>(c)
            .Object(u"Items", &TGroup::Items)
            .Object(u"Groups", &TGroup::Groups)
            .Integer(u"ImageIndex", &TGroup::ImageIndex, &TGroup::SetImageIndex)
            .Str(u"TimeText", &TGroup::TimeText, &TGroup::SetTimeText)
            .Str(u"ExpandNormalSkinName", &TGroup::ExpandNormalSkinName, &TGroup::SetExpandNormalSkinName)
            .Str(u"ExpandSelectedSkinName", &TGroup::ExpandSelectedSkinName, &TGroup::SetExpandSelectedSkinName)
            .Str(u"ExpandHotSkinName", &TGroup::ExpandHotSkinName, &TGroup::SetExpandHotSkinName)
            .Str(u"ExpandbtnHotSkinName", &TGroup::ExpandbtnHotSkinName, &TGroup::SetExpandbtnHotSkinName)
            .Str(u"UnExpandNormalSkinName", &TGroup::UnExpandNormalSkinName, &TGroup::SetUnExpandNormalSkinName)
            .Str(u"UnExpandSelectedSkinName", &TGroup::UnExpandSelectedSkinName,
                &TGroup::SetUnExpandSelectedSkinName)
            .Str(u"UnExpandHotSkinName", &TGroup::UnExpandHotSkinName, &TGroup::SetUnExpandHotSkinName)
            .Str(u"UnExpandbtnHotSkinName", &TGroup::UnExpandbtnHotSkinName, &TGroup::SetUnExpandbtnHotSkinName);
        OnMessage(c, CM_MOUSEENTER, &TGroup::CMMouseEnter);
        OnMessage(c, CM_MOUSELEAVE, &TGroup::CMMouseLeave);
        OnMessage(c, WM_LBUTTONDOWN, &TGroup::WMLButtonDown);
        OnMessage(c, WM_LBUTTONUP, &TGroup::WMLButtonUp);
        OnMessage(c, WM_MOUSEMOVE, &TGroup::WMMouseMove);
        return c;
    }();
    return cls;
}

TGroup::TGroup(TCollection* collection)
    : TItem(collection), items_(std::make_unique<TResItems>(tree_, this)),
      groups_(std::make_unique<TGroups>(tree_, this))
{
    height_ = 30;
    buttonWidth_ = 35;
    buttonHeight_ = 20;
    if (tree_)
        SetThumbnailSize(tree_->GroupThumbnailWidth(), tree_->GroupThumbnailHeight());
}

TGroup::~TGroup()
{
    // Out of the tree first: a relayout while the rows below go must not
    // walk into this group.
    Detach();
    items_.reset();
    groups_.reset();
}

void TGroup::Assign(TPersistent* source)
{
    TItem::Assign(source);
    if (auto* other = dynamic_cast<TGroup*>(source)) {
        imageIndex_ = other->imageIndex_;
        timeText_ = other->timeText_;
    }
}

TGroup* TGroup::ParentGroup() const
{
    auto* groups = dynamic_cast<TGroups*>(Collection());
    return groups ? groups->Group() : nullptr;
}

void TGroup::SetImageIndex(int index)
{
    imageIndex_ = index;
    Changed(false);
}

void TGroup::SetTimeText(const String& text)
{
    timeText_ = text;
    Redraw();
}

int TGroup::ExpandedContentHeight() const
{
    int height = 0;
    for (int i = 0; i < groups_->Count(); ++i) {
        TGroup* sub = groups_->GetItem(i);
        height += sub->Height();
        if (sub->Expanded())
            height += sub->ExpandedContentHeight();
    }
    for (int i = 0; i < items_->Count(); ++i)
        height += items_->GetItem(i)->Height();
    return height;
}

void TGroup::DrawExpandBox(bool buttonHot)
{
    TCanvas* c = Canvas();
    if (!c)
        return;
    expandRect_ = RECT{0, 0, ExpandBoxWidth, height_};
    // Expanded names first, collapsed ones 4 further: normal, selected, hot, box hot.
    const int which = buttonHot ? 3 : selected_ ? 1 : hot_ ? 2 : 0;
    TSkinItemState* state = expandSkins_[(expanded_ ? 0 : 4) + which].State(0);
    if (state && state->Draw(c, expandRect_))
        return;
    Fill(c, expandRect_, buttonHot ? color_ : selected_ ? clSilver : tree_->BackgroudColor());
    Frame(c, expandRect_, clGray);
    // A plain box: a chevron pointing right when collapsed, down when expanded.
    const int cx = ExpandBoxWidth / 2, cy = height_ / 2;
    c->Pen()->SetColor(0x00505050);
    c->Pen()->SetWidth(2);
    if (expanded_)
        c->Polyline({POINT{cx - 4, cy - 2}, POINT{cx, cy + 2}, POINT{cx + 4, cy - 2}});
    else
        c->Polyline({POINT{cx - 2, cy - 4}, POINT{cx + 2, cy}, POINT{cx - 2, cy + 4}});
    c->Pen()->SetWidth(1);
}

void TGroup::DrawItem()
{
    TItem::DrawItem();
    TCanvas* c = Canvas();
    if (!c)
        return;
    const RECT& box = thumbRect_;
    c->Font()->Assign(tree_->Font());
    c->Font()->SetColor(clBlack);
    c->Brush()->SetStyle(bsClear);
    const int textHeight = c->TextHeight(caption_.empty() ? String(u"Y") : caption_);
    const int lineHeight = c->TextHeight(u"Y");
    captionRect_ = RECT{box.right + 10, box.top + 3, box.right + 10 + width_ - thumbWidth_ - 10, 0};
    captionRect_.bottom = captionRect_.top + textHeight + 3;
    timeRect_ = RECT{captionRect_.left, captionRect_.bottom + 5, captionRect_.right,
        captionRect_.bottom + lineHeight + 7};
    if (buttonPos_.x == 0 && buttonPos_.y == 0)
        buttonPos_ = POINT{captionRect_.left, height_ - buttonHeight_ - 5};
    ShortenCaption(RectWidth(captionRect_) - 20);
    if (tree_->ShowButton())
        DrawRowText(c, displayCaption_, captionRect_, DT_SINGLELINE | DT_LEFT, clBlack);
    else
        DrawRowText(c, displayCaption_, RECT{captionRect_.left, 0, captionRect_.right, height_},
            DT_SINGLELINE | DT_LEFT | DT_VCENTER, clBlack);
    const String time = Trimmed(timeText_);
    if (!time.empty())
        DrawRowText(c, time, timeRect_, DT_SINGLELINE | DT_LEFT, clGray);
    if (tree_->ShowButton())
        DrawButtons();
}

void TGroup::DrawButtons()
{
    TCanvas* c = Canvas();
    buttonRect_ = RECT{width_ - buttonWidth_ - 20, height_ - buttonHeight_ - 5, width_ - 20, height_ - 5};
    if (!c)
        return;
    const bool overButton = hot_ && hotPart_ == hpImportButton;
    DrawFunButton(c, buttonRect_, ButtonState(overButton), overButton, u"Import", tree_->BackgroudColor());
    if (hotPart_ == hpExpandBox)
        DrawExpandBox(true);
}

void TGroup::CMMouseEnter(TMessage& m) { TItem::CMMouseEnter(m); }
void TGroup::CMMouseLeave(TMessage& m) { TItem::CMMouseLeave(m); }

void TGroup::WMMouseMove(TMessage& m)
{
    TItem::WMMouseMove(m);
    if (!tree_)
        return;
    if (tree_->IsDragging()) {
        armed_ = false;
        return;
    }
    const POINT p = PointOf(m.LParam);
    int part = hpNone;
    if (tree_->ShowButton()) {
        if (Contains(buttonRect_, p.x, p.y))
            part = hpImportButton;
        else if (Contains(expandRect_, p.x, p.y))
            part = hpExpandBox;
    }
    SetHotPart(part);
    UpdateCursor(p.x, p.y);
}

void TGroup::WMLButtonDown(TMessage& m)
{
    pressed_ = true;
    armed_ = hotPart_ == hpImportButton;
    const POINT p = PointOf(m.LParam);
    if (tree_ && Contains(expandRect_, p.x, p.y))
        tree_->ToggleExpanded(this);
}

void TGroup::WMLButtonUp(TMessage&)
{
    pressed_ = false;
    if (armed_) {
        armed_ = false;
        hotPart_ = hpNone;
    }
    if (tree_ && tree_->Cursor() == crIBeam && !tree_->IsDragging()) {
        tree_->SetCursor(crDefault);
        tree_->BeginEdit();
    }
}

// ---------------------------------------------------------------- TResTree

TClass& TResTree::Class()
{
    static TClass cls = [] {
        TClass c(u"TResTree", &TScrollingWinControl::Class(), [](TComponent* o) { return new TResTree(o); });
        Publisher<TResTree>(c)
            .Object(u"ITems", &TResTree::ITems, &TResTree::SetITems)
            .Object(u"SingleItems", &TResTree::SingleItems)
            .Object(u"Images", &TResTree::Images, &TResTree::SetImages)
            .Object(u"SmallImages", &TResTree::SmallImages, &TResTree::SetSmallImages)
            .Boolean(u"EnableDrag", &TResTree::EnableDrag, &TResTree::SetEnableDrag)
            .Boolean(u"EnableEdit", &TResTree::EnableEdit, &TResTree::SetEnableEdit)
            .Integer(u"ItemThumbnailWidth", &TResTree::ItemThumbnailWidth, &TResTree::SetItemThumbnailWidth)
            .Integer(u"ItemThumbnailHeight", &TResTree::ItemThumbnailHeight, &TResTree::SetItemThumbnailHeight)
            .Integer(u"GroupThumbnailWidth", &TResTree::GroupThumbnailWidth, &TResTree::SetGroupThumbnailWidth)
            .Integer(u"GroupThumbnailHeight", &TResTree::GroupThumbnailHeight, &TResTree::SetGroupThumbnailHeight)
            .Integer(u"EditBtnWidth", &TResTree::EditBtnWidth, &TResTree::SetEditBtnWidth)
            .Integer(u"EditBtnHeight", &TResTree::EditBtnHeight, &TResTree::SetEditBtnHeight)
            .Str(u"ScrollBarSkin", &TResTree::ScrollBarSkin, &TResTree::SetScrollBarSkin)
            .Boolean(u"ExpandedAll", &TResTree::ExpandedAll, &TResTree::SetExpandedAll)
            .Boolean(u"GroupSelectUn", &TResTree::GroupSelectUn, &TResTree::SetGroupSelectUn)
            .Color(u"BackgroudColor", &TResTree::BackgroudColor, &TResTree::SetBackgroudColor)
            .Color(u"HotColor", &TResTree::HotColor, &TResTree::SetHotColor)
            .Boolean(u"ShowButton", &TResTree::ShowButton, &TResTree::SetShowButton)
            .Enum(u"BorderStyle", BorderStyleInfo, &TResTree::BorderStyle, &TResTree::SetBorderStyle)
            .Str(u"ExpandBoxSkinName", &TResTree::ExpandBoxSkinName, &TResTree::SetExpandBoxSkinName)
            .Str(u"UnExpandBoxSkinName", &TResTree::UnExpandBoxSkinName, &TResTree::SetUnExpandBoxSkinName)
            .Method(u"OnClickItem", &TResTree::OnClickItem)
            .Method(u"OnDragFinish", &TResTree::OnDragFinish);
        OnMessage(c, WM_MOUSEWHEEL, &TResTree::WMMouseWheel);
        OnMessage(c, WM_DROPFILES, &TResTree::WMDropFiles);
        OnMessage(c, RTM_RELAYOUT, &TResTree::WMRelayout);
        c.AddMessage(WM_ERASEBKGND, [](TObject*, TMessage& m) { m.Result = 1; });
        return c;
    }();
    return cls;
}

TResTree::TResTree(TComponent* owner)
    : TScrollingWinControl(owner), groups_(std::make_unique<TGroups>(this, nullptr)),
      singleItems_(std::make_unique<TResItems>(this, nullptr)), canvas_(std::make_unique<TCanvas>()),
      scrollBar_(std::make_unique<TNCScrollBar>(this, SkinEngine()))
{
    ControlStyle |= csClickEvents | csDoubleClicks | csOpaque;
    SetDoubleBuffered(true);
    SetBounds(Left(), Top(), 150, 300);
    HorzScrollBar()->Visible = false;
    VertScrollBar()->Increment = 50;
    timer_ = new TTimer(this);
    timer_->SetEnabled(false);
    timer_->SetInterval(150);
    timer_->OnTimer = [this](TObject* sender) { AutoScrollTick(sender); };
    SetColor(clBlack);
    SetTabStop(true);
}

TResTree::~TResTree()
{
    destroying_ = true;
    timer_->SetEnabled(false);
    scrollBar_.reset();
    try {
        groups_.reset();
        singleItems_.reset();
    } catch (const std::exception&) {
        // Freeing rows runs their destructors and handlers; a failure there
        // must not stop the tree from going.
    }
    canvas_->SetHandle(nullptr);
    DestroyComponents();
}

void TResTree::CreateParams(TCreateParams& params)
{
    TScrollingWinControl::CreateParams(params);
    params.Style |= WS_VSCROLL;
    if (borderStyle_ == bsSingle)
        params.Style |= WS_BORDER;
}

void TResTree::CreateWnd()
{
    TScrollingWinControl::CreateWnd();
    scrollBar_->AttachControl(this, true);
    DragAcceptFiles(Handle(), TRUE);
}

void TResTree::Notification(TComponent* component, TOperation operation)
{
    TScrollingWinControl::Notification(component, operation);
    if (operation != opRemove)
        return;
    if (component == images_)
        images_ = nullptr;
    if (component == smallImages_)
        smallImages_ = nullptr;
    if (component == editor_)
        editor_ = nullptr;
}

// ---- Properties ----

void TResTree::SetImages(TImageList* list)
{
    if (images_)
        images_->RemoveFreeNotification(this);
    images_ = list;
    if (list)
        list->FreeNotification(this);
}

void TResTree::SetSmallImages(TImageList* list)
{
    if (smallImages_)
        smallImages_->RemoveFreeNotification(this);
    smallImages_ = list;
    if (list)
        list->FreeNotification(this);
}

void TResTree::SetItemThumbnailWidth(int width)
{
    if (width == itemThumbWidth_)
        return;
    itemThumbWidth_ = width;
    Invalidate();
}

void TResTree::SetItemThumbnailHeight(int height)
{
    if (height == itemThumbHeight_)
        return;
    itemThumbHeight_ = height;
    topItemHeight_ = height + 10;
    Invalidate();
}

void TResTree::SetGroupThumbnailWidth(int width)
{
    if (width == groupThumbWidth_)
        return;
    groupThumbWidth_ = width;
    Invalidate();
}

void TResTree::SetGroupThumbnailHeight(int height)
{
    if (height == groupThumbHeight_)
        return;
    groupThumbHeight_ = height;
    Invalidate();
}

void TResTree::SetEditBtnWidth(int width)
{
    if (width == editBtnWidth_)
        return;
    editBtnWidth_ = width;
    Invalidate();
}

void TResTree::SetEditBtnHeight(int height)
{
    if (height == editBtnHeight_)
        return;
    editBtnHeight_ = height;
    Invalidate();
}

String TResTree::ScrollBarSkin() const { return scrollBar_ ? scrollBar_->SkinName() : String(); }

void TResTree::SetScrollBarSkin(const String& name) { scrollBar_->SetSkinName(name); }

void TResTree::SetExpandedAll(bool on)
{
    expandedAll_ = on;
    ForEachRow([on](TItem* row) {
        if (row->IsGroup())
            row->expanded_ = on;
    }, false);
    Relayout();
}

void TResTree::SetBackgroudColor(TColor color)
{
    if (color == backgroundColor_)
        return;
    backgroundColor_ = color;
    Invalidate();
}

void TResTree::SetHotColor(TColor color)
{
    if (color == hotColor_)
        return;
    hotColor_ = color;
    Invalidate();
}

void TResTree::SetShowButton(bool on)
{
    if (on == showButton_)
        return;
    showButton_ = on;
    Invalidate();
}

void TResTree::SetBorderStyle(TBorderStyle style)
{
    if (style == borderStyle_)
        return;
    borderStyle_ = style;
    if (HandleAllocated())
        RecreateWnd();
}

// ---- Layout and painting ----

bool TResTree::PlaceRow(TItem* row, int left, int width, bool full)
{
    const int clientHeight = ClientHeight();
    total_ += row->height_;
    if (!full && y_ > clientHeight)
        return false;
    if (firstVisible_ >= 0 && firstBelow_ < 0 && y_ > clientHeight)
        firstBelow_ = static_cast<int>(chain_.size());
    row->left_ = left;
    row->top_ = y_;
    row->width_ = width;
    row->rowRect_ = RECT{left, y_, ClientWidth() - 2, y_ + row->height_};
    chain_.push_back(row);
    y_ += row->height_;
    if (firstVisible_ < 0 && row->rowRect_.bottom > 0)
        firstVisible_ = static_cast<int>(chain_.size()) - 1;
    return true;
}

bool TResTree::LayoutGroup(TGroup* group, int level, bool full)
{
    const int clientWidth = ClientWidth();
    if (!PlaceRow(group, level * 20 + 2, clientWidth - level * 20 - 4, full))
        return false;
    if (!group->Expanded())
        return true;
    for (int i = 0; i < group->Groups()->Count(); ++i)
        if (!LayoutGroup(group->Groups()->GetItem(i), level + 1, full))
            return false;
    const int left = level * 20 + 12;
    for (int i = 0; i < group->Items()->Count(); ++i)
        if (!PlaceRow(group->Items()->GetItem(i), left, clientWidth - left - 2, full))
            return false;
    return true;
}

void TResTree::Layout(bool full)
{
    y_ = 2 - VertScrollBar()->Position();
    total_ = 4;
    firstVisible_ = firstBelow_ = -1;
    chain_.clear();
    bool more = true;
    for (int i = 0; more && i < groups_->Count(); ++i)
        more = LayoutGroup(groups_->GetItem(i), 0, full);
    // Media rows of no group come after every group, at the tree's row height.
    for (int i = 0; more && i < singleItems_->Count(); ++i) {
        TResItem* row = singleItems_->GetItem(i);
        row->height_ = topItemHeight_;
        more = PlaceRow(row, 2, ClientWidth() - 4, full);
    }
    if (!full || rangeGuard_)
        return;
    rangeGuard_ = true;
    VertScrollBar()->SetRange(total_);
    rangeGuard_ = false;
}

void TResTree::Relayout()
{
    if (rangeGuard_ || destroying_ || !HandleAllocated())
        return;
    Layout(true);
    Invalidate();
}

void TResTree::PaintWindow(HDC dc)
{
    canvas_->Lock();
    canvas_->SetHandle(dc);
    RECT client = ClientRect();
    Fill(canvas_.get(), client, backgroundColor_);
    canvas_->Font()->Assign(Font());
    if (!rangeGuard_)
        Layout(true);
    PaintRows();
    canvas_->SetHandle(nullptr);
    canvas_->Unlock();
}

void TResTree::PaintRows()
{
    if (Locked() || firstVisible_ < 0)
        return;
    const int end = firstBelow_ >= 0 ? firstBelow_ : static_cast<int>(chain_.size());
    for (int i = firstVisible_; i < end; ++i)
        PaintRow(chain_[static_cast<size_t>(i)]);
}

void TResTree::PaintRow(TItem* row)
{
    int saved = 0;
    if (!row->BeginRowPaint(saved))
        return;
    try {
        row->DrawItem();
    } catch (const std::exception&) {
        // A row that fails to draw must not keep the others from painting.
    }
    row->EndRowPaint(saved);
}

void TResTree::Resize()
{
    TScrollingWinControl::Resize();
    Relayout();
}

void TResTree::SetScrollPos(int position)
{
    VertScrollBar()->SetPosition(position);
}

void TResTree::ScrollByRows(int delta)
{
    SetScrollPos(VertScrollBar()->Position() + delta);
}

void TResTree::ToggleExpanded(TGroup* group)
{
    if (group->Expanded())
        ScrollByRows(-group->ExpandedContentHeight());
    group->expanded_ = !group->expanded_;
    SetHotRow(nullptr);
    if (group->Items()->Count() > 0 || group->Groups()->Count() > 0)
        Relayout();
    else
        group->Redraw();
}

void TResTree::MakeVisible(TItem* row)
{
    if (!row)
        return;
    Layout(true);
    const int height = ClientHeight();
    if (row->Top() + row->Height() > height)
        ScrollByRows(row->Top() + row->Height() - height);
    else if (row->Top() < 0)
        ScrollByRows(row->Top());
    Relayout();
}

// ---- Hit testing ----

namespace {

TItem* HitGroup(TGroup* group, int x, int y)
{
    if (Contains(group->RowRect(), x, y))
        return group;
    if (!group->Expanded())
        return nullptr;
    for (int i = 0; i < group->Items()->Count(); ++i)
        if (Contains(group->Items()->GetItem(i)->RowRect(), x, y))
            return group->Items()->GetItem(i);
    for (int i = 0; i < group->Groups()->Count(); ++i)
        if (TItem* hit = HitGroup(group->Groups()->GetItem(i), x, y))
            return hit;
    return nullptr;
}

} // namespace

TItem* TResTree::ItemAt(int x, int y)
{
    for (int i = 0; i < groups_->Count(); ++i)
        if (TItem* hit = HitGroup(groups_->GetItem(i), x, y))
            return hit;
    TItem* found = nullptr;
    for (int i = 0; i < singleItems_->Count(); ++i)
        if (Contains(singleItems_->GetItem(i)->RowRect(), x, y))
            found = singleItems_->GetItem(i);
    return found;
}

// ---- Rows leaving, hot row, forwarding ----

void TResTree::Forget(TItem* row)
{
    std::erase(selection_, row);
    std::erase(chain_, row);
    firstVisible_ = firstBelow_ = -1;
    for (TItem** held : {&focused_, &anchor_, &hot_, &dragSource_, &dropTarget_})
        if (*held == row)
            *held = nullptr;
    if (editRow_ == row) {
        editRow_ = nullptr;
        if (editor_)
            editor_->Hide();
    }
}

void TResTree::SetHotRow(TItem* row)
{
    if (inWheel_) {
        hot_ = nullptr;
        return;
    }
    if (row == hot_)
        return;
    if (dragging_ && timer_->Enabled()) {
        if (row)
            row->Send(CM_MOUSELEAVE);
        hot_ = nullptr;
        return;
    }
    TItem* old = hot_;
    hot_ = row;
    if (row)
        row->Send(CM_MOUSEENTER);
    if (old)
        old->Send(CM_MOUSELEAVE);
}

void TResTree::ForwardToHotRow(TMessage& message)
{
    if (!hot_)
        return;
    const POINT p = PointOf(message.LParam);
    TMessage m{message.Msg, message.WParam, MAKELPARAM(p.x - hot_->Left(), p.y - hot_->Top())};
    hot_->WndProc(m);
}

bool TResTree::InClient(POINT p)
{
    RECT client = ClientRect();
    return PtInRect(&client, p) != 0;
}

void TResTree::WndProc(TMessage& message)
{
    const UINT msg = message.Msg;
    if ((msg == WM_MOUSEWHEEL || msg == WM_VSCROLL) && IsEditing()) {
        TItem* row = editRow_;
        CommitEdit(false);
        SetHotRow(row);
        relayoutDue_ = true;
    }
    if (msg == WM_MOUSEWHEEL)
        inWheel_ = true;
    if (msg == WM_LBUTTONDBLCLK)
        HandleDblClick(GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam));
    TScrollingWinControl::WndProc(message);
    if (msg >= WM_MOUSEMOVE && msg <= WM_MOUSEWHEEL) {
        relayoutDue_ = false;
        if (msg == WM_LBUTTONDOWN && CanFocus())
            SetFocus();
        if ((msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN) && IsEditing())
            CommitEdit(true);
        if (msg != WM_MOUSEWHEEL)
            ForwardToHotRow(message);
    }
    if (msg == WM_MOUSELEAVE) {
        if (hot_)
            hot_->Send(CM_MOUSELEAVE);
        hot_ = nullptr;
    }
    if (msg == WM_VSCROLL)
        Relayout();
    inWheel_ = false;
}

void TResTree::WMMouseWheel(TMessage& m)
{
    if (total_ <= ClientHeight())
        return;
    const int delta = static_cast<SHORT>(HIWORD(static_cast<DWORD>(m.WParam)));
    BeginUpdate();
    ScrollByRows(delta < 0 ? 50 : -50);
    EndUpdate();
    if (relayoutDue_)
        Relayout();
    else
        Invalidate();
}

void TResTree::WMDropFiles(TMessage& m)
{
    POINT p{};
    DragQueryPoint(reinterpret_cast<HDROP>(m.WParam), &p);
    if (OnDropFiles && InClient(p))
        OnDropFiles(m, p);
}

void TResTree::WMRelayout(TMessage&)
{
    if (!destroying_)
        Relayout();
}

} // namespace lx
