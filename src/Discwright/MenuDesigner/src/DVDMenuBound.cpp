/*
 * Ties the pictures, frames and labels on a menu page to the composer elements behind them. A
 * finished drag first carries the attached GroupPicture along in the Check methods; Notify then
 * writes position, size or angle to the elements through TModelWrites and undoes them when a write
 * fails. The resource methods go the other way: they give the elements new files, fit them to the
 * proportions of a layout record, render them and load the result into the item, putting the old
 * files back on failure. m_holdingChanges stops Notify from writing while a rendered picture is
 * being loaded.
 */
#include "MenuDesigner/DVDMenuBound.h"

#include <cmath>

#include "MenuDesigner/MenuEditor.h"
#include "MenuModelCalls.h"
#include "Shell/CommonFun.h"

namespace menudesign {

using vcl::TClass;
using vcl::TMouseButton;
using vcl::TShiftState;

namespace {

// The items hold float coordinates and the composer takes whole ones. Halves round away from zero:
// 2.5 gives 3 and -2.5 gives -3.
int Round(double v)
{
    return static_cast<int>(std::lround(v));
}

// Holds a flag on for a scope.
class TFlagOn {
public:
    // The destructor restores the former value instead of clearing the flag, so a hold inside
    // another one leaves the outer hold on.
    explicit TFlagOn(bool& flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~TFlagOn() { m_flag = m_old; }
    TFlagOn(const TFlagOn&) = delete;
    TFlagOn& operator=(const TFlagOn&) = delete;

private:
    bool& m_flag;
    bool m_old;
};

// The relative offset of a group picture to its item along one axis.
float GroupOffset(float itemStart, float pictureStart, float itemSize)
{
    // The offset is an unsigned share of the item's size: an item at 100 with width 200 and a
    // picture at 120 give 0.1. A size of 0 would divide by zero; that case, and an item standing
    // at 0, yield 1.
    if (itemStart == 0 || itemSize == 0) return 1;
    return std::fabs((itemStart - pictureStart) / itemSize);
}

// Whether the group picture covers the frame: the frame's start rectangle
// lies inside the picture's, or more than half of its area overlaps it.
bool CoversFrame(const RectF& frame, const RectF& picture)
{
    // For a 100 x 100 frame and an equal picture shifted down by 40, the overlap is 100 x 60 =
    // 6000, and 12000 > 10000 counts as covering. Shifted by 50 it is exactly half, which does not
    // count. A frame without area counts as covered.
    const float l = std::max(frame.left, picture.left), t = std::max(frame.top, picture.top);
    const float r = std::min(frame.left + frame.width, picture.left + picture.width);
    const float b = std::min(frame.top + frame.height, picture.top + picture.height);
    const float overlap = r > l && b > t ? (r - l) * (b - t) : 0;
    return overlap >= frame.width * frame.height || overlap * 2 > frame.width * frame.height;
}

} // namespace

// ---------------------------------------------------------------- shared

template <class Base>
void TBoundItem<Base>::Activate()
{
    if (OnActivate) OnActivate(this);
}

template <class Base>
void TBoundItem<Base>::SetGroupPicture(TDiagramItem* picture)
{
    GroupPicture = picture;
    if (!picture) return;
    // Asks to be told when the picture is freed; Notification then clears GroupPicture, which
    // would otherwise dangle.
    picture->FreeNotification(this);
    // The offsets are taken once, when the picture is attached, and CheckResized places the
    // picture by them later. Passing null leaves them as they were.
    GroupOffsetX = GroupOffset(this->Left(), picture->Left(), this->Width());
    GroupOffsetY = GroupOffset(this->Top(), picture->Top(), this->Height());
}

template <class Base>
void TBoundItem<Base>::Notification(vcl::TComponent* component, vcl::TOperation operation)
{
    Base::Notification(component, operation);
    if (operation == vcl::opRemove && component == GroupPicture) GroupPicture = nullptr;
}

template <class Base>
void TBoundItem<Base>::Pressed(TMouseButton button, TShiftState shift, int x, int y)
{
    // Moving measures the distance of the drag from this point.
    m_press = {x, y};
    Base::Pressed(button, shift, x, y);
}

template <class Base>
void TBoundItem<Base>::Moving(TShiftState shift, int x, int y)
{
    Base::Moving(shift, x, y);
    // Goes on just for a drag with the left button alone; a second button held down ends it here.
    if ((shift & ((1u << vcl::ssLeft) | (1u << vcl::ssRight) | (1u << vcl::ssMiddle))) != (1u << vcl::ssLeft)) return;
    // The coordinates are whole numbers, so both tests mean six pixels or more. A smaller jitter
    // during a click leaves the label edit and the floating tools open.
    if (std::abs(x - m_press.x) > 5 || std::abs(y - m_press.y) >= 6) {
        if (auto* page = this->EditingPage()) page->FinishLabelEdit();
        if (Editor) Editor->HideFloatingTools();
    }
}

template <class Base>
void TBoundItem<Base>::DblClick()
{
    Base::DblClick();
    if (HasTarget) Activate();
}

template <class Base>
void TBoundItem<Base>::CheckMoved()
{
    // Dragging the left or top edge changes the position too, so a move counts only while the size
    // is unchanged; CheckResized deals with the rest.
    const RectF& start = this->DragStartState().bounds;
    const bool moved = this->Width() == start.width && this->Height() == start.height &&
                       (this->Left() != start.left || this->Top() != start.top);
    if (moved && GroupPicture) {
        // The picture follows in whole pixels: an item going from 100 to 112.6 moves it by 13.
        const float dx = static_cast<float>(Round(this->Left() - start.left));
        const float dy = static_cast<float>(Round(this->Top() - start.top));
        GroupPicture->SetBounds(GroupPicture->Left() + dx, GroupPicture->Top() + dy, GroupPicture->Width(),
                                GroupPicture->Height());
    }
    Base::CheckMoved();
}

template <class Base>
void TBoundItem<Base>::CheckRotated()
{
    if (GroupPicture && this->Angle() != this->DragStartState().angle) GroupPicture->SetAngle(this->Angle());
    Base::CheckRotated();
}

template <class Base>
void TBoundItem<Base>::MarkEdited()
{
    if (Editor) {
        Editor->PageChanged = true;
        Editor->StructureChanged = true;
    }
}

template <class Base>
bool TBoundItem<Base>::GroupPictureIsFrame() const
{
    return dynamic_cast<TDVDMenuFrameEx2*>(GroupPicture) != nullptr;
}

template <class Base>
bool TBoundItem<Base>::WriteGroupPicturePos()
{
    // True also means that there was nothing to write, so callers treat false as a failed write.
    if (!GroupPicture) return true;
    // A frame moves its thumbnail, its border and its own group picture together in MoveTo, which
    // calls this method again for that frame. Frames must therefore not be each other's group
    // picture, or the calls would not end.
    if (auto* frame = dynamic_cast<TDVDMenuFrameEx2*>(GroupPicture))
        return frame->MoveTo(frame->Left(), frame->Top(), 1.0);
    auto* picture = dynamic_cast<TDVDMenuImageEx2*>(GroupPicture);
    if (!picture || !picture->GetElement()) return true;
    TModelWrites writes;
    return writes.SetPos(picture->GetElement(), Round(picture->Left()), Round(picture->Top()));
}

// The template bodies live in this source file, so a further base class needs its own line here to
// link.
template class TBoundItem<TDVDMenuImageEx>;
template class TBoundItem<TDVDMenuFrameEx>;
template class TBoundItem<TDVDMenuLabelEx>;

// ---------------------------------------------------------------- picture

TClass& TDVDMenuImageEx2::Class()
{
    static TClass cls(u"TDVDMenuImageEx2", &TDVDMenuImageEx::Class());
    return cls;
}

TDVDMenuImageEx2::TDVDMenuImageEx2() = default;
TDVDMenuImageEx2::~TDVDMenuImageEx2()
{
    // Cleared before the base destructors run, so that nothing they change can call the handler of
    // a half-destroyed item.
    OnChange = nullptr;
}

void TDVDMenuImageEx2::Bind(IMenuVisionElement* element)
{
    m_element = com::ComPtr<IMenuVisionElement>(element);
}

void TDVDMenuImageEx2::Notification(vcl::TComponent* component, vcl::TOperation operation)
{
    TBoundItem::Notification(component, operation);
    if (operation == vcl::opRemove && component == EditablePicture) EditablePicture = nullptr;
}

void TDVDMenuImageEx2::CheckResized()
{
    const RectF& start = DragStartState().bounds;
    if (GroupPicture && (Width() != start.width || Height() != start.height)) {
        // The picture grows by the same number of pixels as the item, not by the same factor. When
        // the item goes from 200 to 260, a picture of 220 becomes 280; with an offset of 0.1 and
        // the item at 100 it stands at 100 + 26 = 126.
        const float w = GroupPicture->Width() + Width() - start.width;
        const float h = GroupPicture->Height() + Height() - start.height;
        GroupPicture->SetBounds(Left() + Round(Width() * GroupOffsetX), Top() + Round(Height() * GroupOffsetY), w, h);
    }
    TBoundItem::CheckResized();
}

void TDVDMenuImageEx2::Notify(TMenuChangeKind kind)
{
    // RefreshFromElement is loading a picture that came from the element, so changes raised
    // meanwhile must not be written back to it.
    if (m_holdingChanges) return;
    if (kind != mcMoved && kind != mcResized && kind != mcRotated) {
        TBoundItem::Notify(kind);
        return;
    }
    MarkEdited();
    // An item not bound to an element changes on the screen alone, but its listeners still hear of
    // it.
    if (!m_element) {
        TBoundItem::Notify(kind);
        return;
    }
    // A failed write undoes those recorded here and returns before the last line, so the base
    // class is not told of a change the model refused.
    TModelWrites writes;
    if (kind == mcMoved) {
        if (!writes.SetPos(m_element.Get(), Round(Left()), Round(Top()), true)) return writes.Undo();
        if (!WriteGroupPicturePos()) return writes.Undo();
        ApplyLayout(Layout);
    } else if (kind == mcResized) {
        // The position is written as well as the size, because a drag on the left or top edge
        // changes both.
        if (!MoveTo(Left(), Top(), 1.0) || !writes.SetSize(m_element.Get(), Round(Width()), Round(Height())))
            return writes.Undo();
        auto* decoration = dynamic_cast<TDVDMenuImageEx2*>(GroupPicture);
        if (Role == roButton && decoration && decoration->Role == roDecoration &&
            !writes.SetSize(decoration->GetElement(), Round(decoration->Width()), Round(decoration->Height())))
            return writes.Undo();
        ApplyLayout(Layout);
        // The element now has its new size, so it is rendered again and the fresh picture replaces
        // the stretched one.
        RefreshFromElement();
    } else {
        // A navigation button's picture turns nowhere: it is made not rotatable.
        if (Role == roButton || !writes.SetAngle(m_element.Get(), Angle())) return writes.Undo();
    }
    TBoundItem::Notify(kind);
}

bool TDVDMenuImageEx2::MoveTo(float left, float top, double)
{
    TModelWrites writes;
    if (!writes.SetPos(m_element.Get(), Round(left), Round(top))) return false;
    // The item and its group picture move together: if the second write fails, the first is taken
    // back.
    if (!WriteGroupPicturePos()) {
        writes.Undo();
        return false;
    }
    return true;
}

bool TDVDMenuImageEx2::ApplyLayout(const TResLayout& layout)
{
    int x = 0, y = 0, w = 0, h = 0;
    // An unknown composer size, or a record without a width, has no proportion to keep.
    if (!m_element || layout.ImgWidth <= 0 || layout.ImgHeight <= 0 || !ComposerPos(m_element.Get(), x, y) ||
        !ComposerSize(m_element.Get(), w, h) || w <= 0)
        return false;
    // The composer's width is kept and the height follows the record; s is record pixels per
    // composer pixel. For a record of 400 x 300 and an element 200 wide, s is 2 and h2 is 150. A
    // decoration box at 20 with width 100 then lands at x + 10 with width 50.
    const double s = static_cast<double>(layout.ImgWidth) / w;
    const int h2 = Round(static_cast<double>(w) * layout.ImgHeight / layout.ImgWidth);
    m_element->SetPos(kDesignState, x, y);
    m_element->SetSize(w, h2);
    m_element->SetLayoutPos(x, y);
    m_element->SetLayoutSize(w, h2);
    // A record without a decoration box leaves the group picture where it is.
    auto* picture = dynamic_cast<TDVDMenuImageEx2*>(GroupPicture);
    if (picture && picture->GetElement() && layout.HLWidth > 0 && layout.HLHeight > 0) {
        IMenuVisionElement* deco = picture->GetElement();
        const int dx = Round(layout.HLLeft / s) + x, dy = Round(layout.HLTop / s) + y;
        const int dw = Round(static_cast<double>(w) * layout.HLWidth / layout.ImgWidth);
        const int dh = Round(static_cast<double>(h2) * layout.HLHeight / layout.ImgHeight);
        deco->SetPos(kDesignState, dx, dy);
        deco->SetSize(dw, dh);
        deco->SetLayoutPos(dx, dy);
        deco->SetLayoutSize(dw, dh);
    }
    return false;
}

bool TDVDMenuImageEx2::RefreshFromElement()
{
    // SetOutputImage may report changes, and Notify would write them to the element they came
    // from.
    TFlagOn hold(m_holdingChanges);
    return RenderElement(m_element.Get(), [this](const BITMAPINFOHEADER* header, const BYTE* bits) {
        return SetOutputImage(header, bits);
    });
}

namespace {

// The image source of an element in the three states, to write and put back.
struct TSourceStates {
    com::ComPtr<IMenuImageElement> image;
    INT kind = 0;
    base::Bstr file;
    // Set when the old source could be read. Otherwise SetPicture refuses and PutBack does
    // nothing, so no source is replaced that could not be restored.
    bool read = false;

    explicit TSourceStates(IUnknown* element) : image(QueryAs<IMenuImageElement>(element, IID_IMenuImageElement))
    {
        read = image && image->GetSource(kDesignState, &kind, file.Out()) >= 0;
    }
    // Sets the picture for the play, enter and exit states, each only after the one before took it.
    bool SetPicture(const std::u16string& picture)
    {
        if (!read) return false;
        base::Bstr text(picture);
        // A failure in the middle leaves the earlier states with the new file, so the caller has
        // to call PutBack.
        for (INT state : {MST_PLAY, MST_ENTER, MST_EXIT})
            if (image->SetSource(state, 0, text.Get()) < 0) return false;
        return true;
    }
    void PutBack()
    {
        if (!read) return;
        // The source read from the design state goes into the three states, which are taken to
        // share one file.
        for (INT state : {MST_PLAY, MST_ENTER, MST_EXIT}) image->SetSource(state, kind, file.Get());
    }
};

// The highlight file of a group picture, to write and put back.
struct THighlightFile {
    com::ComPtr<IMenuHighlight> highlight;
    base::Bstr old;
    bool read = false;

    explicit THighlightFile(IUnknown* element) : highlight(QueryAs<IMenuHighlight>(element, IID_IMenuHighlight))
    {
        read = highlight && highlight->GetHighlightFile(old.Out()) >= 0;
    }
    // Refuses when the old file could not be read, since PutBack would then have nothing to
    // restore.
    bool Set(const std::u16string& file) { return read && highlight->SetHighlightFile(base::Bstr(file).Get()) >= 0; }
    void PutBack()
    {
        if (read) highlight->SetHighlightFile(old.Get());
    }
};

} // namespace

bool TDVDMenuImageEx2::ApplyImageResource(const std::u16string& file)
{
    TSourceStates source(m_element.Get());
    if (!source.SetPicture(file) || !RefreshFromElement()) {
        source.PutBack();
        return false;
    }
    // Calls the base version on purpose. The override would write the angle again, and for an item
    // with roButton it would return without telling the listeners.
    TBoundItem::Notify(mcRotated);
    return true;
}

bool TDVDMenuImageEx2::ApplyButtonResource(const std::u16string& file, const std::u16string& highlightFile,
                                           const TResLayout* layout)
{
    if (!m_element || !layout) return false;
    MarkEdited();
    // This level serves a button that is not placed; a placed one gets 1000. The decoration's
    // level below is counted from whichever applies.
    int level = 500, x = 0, y = 0, w = 0, h = 0;
    double s = 1;
    int h2 = Round(Height());
    // A resource without a mask size, or an element the composer cannot place, keeps its own size.
    const bool placed = layout->MskWidth > 0 && layout->MskHeight > 0 && ComposerPos(m_element.Get(), x, y) &&
                        ComposerSize(m_element.Get(), w, h) && w > 0;
    if (placed) {
        level = 1000;
        // With a mask of 300 x 90 and an element 150 wide, s is 2 and h2 is 45. A decoration box
        // starting at 10 with height 80 then starts at x + 5 and is 80 * 45 / 90 = 40 high.
        s = static_cast<double>(layout->MskWidth) / w;
        h2 = Round(static_cast<double>(layout->MskHeight) * w / layout->MskWidth);
    }
    TSourceStates source(m_element.Get());
    bool rendered = false;
    if (source.SetPicture(file)) {
        if (placed) {
            // Position, size and level are set before rendering, so the picture loaded into the
            // item already has the new geometry.
            m_element->SetPos(kDesignState, x, y);
            m_element->SetSize(w, h2);
        }
        m_element->SetLevel(level);
        rendered = RefreshFromElement();
    }
    auto* picture = dynamic_cast<TDVDMenuImageEx2*>(GroupPicture);
    THighlightFile highlight(picture ? picture->GetElement() : nullptr);
    // Having no group picture counts as success. A group picture without an element stays at false
    // and makes the whole change fail.
    bool highlighted = !picture;
    if (picture && picture->GetElement()) {
        highlighted = highlight.Set(highlightFile);
        IMenuVisionElement* deco = picture->GetElement();
        if (placed) {
            deco->SetPos(kDesignState, Round(layout->HLLeft / s) + x, Round(layout->HLTop / s) + y);
            deco->SetSize(Round(static_cast<double>(layout->HLWidth) * w / layout->MskWidth),
                          Round(static_cast<double>(layout->HLHeight) * h2 / layout->MskHeight));
        }
        // Counted from the button's level, so the decoration keeps its distance in the stacking
        // order whichever base level was chosen.
        deco->SetLevel(layout->HLLevel + level);
    }
    if (rendered && highlighted) {
        TBoundItem::Notify(mcRotated);
        return true;
    }
    source.PutBack();
    highlight.PutBack();
    // The item may already show the new picture, so it is rendered again from the restored source.
    RefreshFromElement();
    return false;
}

// ---------------------------------------------------------------- frame

TClass& TDVDMenuFrameEx2::Class()
{
    static TClass cls(u"TDVDMenuFrameEx2", &TDVDMenuFrameEx::Class());
    return cls;
}

TDVDMenuFrameEx2::TDVDMenuFrameEx2() = default;
TDVDMenuFrameEx2::~TDVDMenuFrameEx2()
{
    OnChange = nullptr;
}

// This element fills the content rectangle inside the item, while the border element takes the
// item's full bounds; MoveTo and Notify place the two accordingly.
void TDVDMenuFrameEx2::SetFrameElement(IMenuVisionElement* element)
{
    m_frame = com::ComPtr<IMenuVisionElement>(element);
}

void TDVDMenuFrameEx2::SetBorderElement(IMenuVisionElement* element)
{
    m_border = com::ComPtr<IMenuVisionElement>(element);
}

com::ComPtr<IMenuLinkElement> TDVDMenuFrameEx2::LinkElement() const
{
    // The link interface is asked of the thumbnail element, not of the border. Callers check the
    // result for null.
    return QueryAs<IMenuLinkElement>(m_frame.Get(), IID_IMenuLinkElement);
}

void TDVDMenuFrameEx2::CheckResized()
{
    const RectF& start = DragStartState().bounds;
    if (GroupPicture && (Width() != start.width || Height() != start.height)) {
        // Zero means not yet recorded. The size at the first resize stays the measure for later
        // ones, so repeated drags cannot shrink or grow a small decoration step by step.
        if (GroupPictureBaseWidth == 0) {
            GroupPictureBaseWidth = Round(GroupPicture->Width());
            GroupPictureBaseHeight = Round(GroupPicture->Height());
        }
        float w = GroupPicture->Width() + Width() - start.width;
        float h = GroupPicture->Height() + Height() - start.height;
        if (!CoversFrame(start, GroupPicture->GetBoundsRect())) {
            // A small decoration stays between half and all of its first size.
            const float minW = static_cast<float>(Round(GroupPictureBaseWidth / 2.0));
            const float minH = static_cast<float>(Round(GroupPictureBaseHeight / 2.0));
            // With a first size of 80 x 60 the decoration stays between 40 x 30 and 80 x 60, so a
            // drag that would make it 130 wide stops at 80.
            w = std::clamp(w, minW, static_cast<float>(GroupPictureBaseWidth));
            h = std::clamp(h, minH, static_cast<float>(GroupPictureBaseHeight));
        }
        GroupPicture->SetBounds(Left() + Round(Width() * GroupOffsetX), Top() + Round(Height() * GroupOffsetY), w, h);
    }
    TDVDMenuFrameEx::CheckResized();
}

void TDVDMenuFrameEx2::CheckRotated()
{
    // Only a decoration that covers the frame turns with it.
    if (GroupPicture && Angle() != DragStartState().angle &&
        CoversFrame(DragStartState().bounds, GroupPicture->GetBoundsRect()))
        GroupPicture->SetAngle(Angle());
    // Skips the CheckRotated of TBoundItem, which would turn the group picture even when it does
    // not cover the frame.
    TDVDMenuFrameEx::CheckRotated();
}

void TDVDMenuFrameEx2::Notify(TMenuChangeKind kind)
{
    if (m_holdingChanges) return;
    if (kind != mcMoved && kind != mcResized && kind != mcRotated) {
        TBoundItem::Notify(kind);
        return;
    }
    MarkEdited();
    TModelWrites writes;
    const RECT content = GetContentRect();
    if (kind == mcMoved) {
        if (!MoveTo(Left(), Top(), 1.0)) return;
    } else if (kind == mcResized) {
        // The content rectangle is given for ReferenceWidth, so it has to be scaled to the current
        // width. With a reference of 200 and a width of 300, s is 1.5, and a content from 20 to
        // 180 becomes 240 wide and starts 30 from the left. Without a reference width it is taken
        // unscaled.
        const double s = ReferenceWidth() > 0 ? Width() / ReferenceWidth() : 1.0;
        // MoveTo takes back its own writes when it fails, and nothing has been recorded in this
        // method's writes yet.
        if (!MoveTo(Left(), Top(), s)) return;
        // Thumbnail and border are both optional; a missing one is skipped and does not count as a
        // failure.
        if ((m_frame && !writes.SetSize(m_frame.Get(), Round(s * (content.right - content.left)),
                                        Round(s * (content.bottom - content.top)))) ||
            (m_border && !writes.SetSize(m_border.Get(), Round(Width()), Round(Height()))))
            return writes.Undo();
        auto* picture = dynamic_cast<TDVDMenuImageEx2*>(GroupPicture);
        if (picture && !writes.SetSize(picture->GetElement(), Round(picture->Width()), Round(picture->Height())))
            return writes.Undo();
    } else {
        if ((m_frame && !writes.SetAngle(m_frame.Get(), Angle())) ||
            (m_border && !writes.SetAngle(m_border.Get(), Angle())))
            return writes.Undo();
        auto* picture = dynamic_cast<TDVDMenuImageEx2*>(GroupPicture);
        if (picture && !writes.SetAngle(picture->GetElement(), picture->Angle())) return writes.Undo();
    }
    // Runs after the writes have succeeded, because it starts from the position and width the
    // composer now holds and fits the heights to the record.
    ApplyLayout(Layout);
    TBoundItem::Notify(kind);
    if (kind == mcResized && Panel()) Panel()->Invalidate();
}

bool TDVDMenuFrameEx2::MoveTo(float left, float top, double scale)
{
    const RECT content = GetContentRect();
    TModelWrites writes;
    // The thumbnail sits at the scaled content offset from the item's corner, the border at the
    // corner itself. When one of the writes fails, those recorded here are undone, so the parts do
    // not drift apart.
    if ((m_frame &&
         !writes.SetPos(m_frame.Get(), Round(scale * content.left + left), Round(scale * content.top + top))) ||
        (m_border && !writes.SetPos(m_border.Get(), Round(left), Round(top))) || !WriteGroupPicturePos()) {
        writes.Undo();
        return false;
    }
    return true;
}

void TDVDMenuFrameEx2::ApplyLayout(const TResLayout& layout)
{
    int x = 0, y = 0, w = 0, h = 0;
    // No proportion to keep without a record size or with the composer's size unknown.
    if (!m_frame || layout.MskWidth <= 0 || layout.MskHeight <= 0 || !ComposerPos(m_frame.Get(), x, y) ||
        !ComposerSize(m_frame.Get(), w, h) || w <= 0)
        return;
    // The record's mask box stands for the thumbnail, and the other boxes are scaled with it. For
    // a mask of 400 x 300 and a thumbnail 200 wide, s is 2 and h2 is 150. A border of 440 x 340 at
    // -20, -20 becomes 220 x 170 at -10, -10 from the thumbnail.
    const double s = static_cast<double>(layout.MskWidth) / w;
    const int h2 = Round(static_cast<double>(w) * layout.MskHeight / layout.MskWidth);
    int bw = 0, bh = 0, bx = 0, by = 0;
    // Without a border box in the record the border keeps its place and size.
    const bool bordered = m_border && layout.ImgWidth > 0 && layout.ImgHeight > 0;
    if (bordered) {
        bw = Round(static_cast<double>(w) * layout.ImgWidth / layout.MskWidth);
        bh = Round(static_cast<double>(h2) * layout.ImgHeight / layout.MskHeight);
        // Kept relative to the thumbnail's corner, because the rotation at the end needs this
        // offset as well as the placing of the border.
        bx = Round(layout.ImgLeft / s);
        by = Round(layout.ImgTop / s);
        m_border->SetPos(kDesignState, bx + x, by + y);
        m_border->SetSize(bw, bh);
    }
    m_frame->SetPos(kDesignState, x, y);
    m_frame->SetSize(w, h2);
    auto* picture = dynamic_cast<TDVDMenuImageEx2*>(GroupPicture);
    if (picture && picture->GetElement() && layout.HLWidth > 0 && layout.HLHeight > 0) {
        IMenuVisionElement* deco = picture->GetElement();
        deco->SetPos(kDesignState, Round(layout.HLLeft / s) + x, Round(layout.HLTop / s) + y);
        int dw = Round(static_cast<double>(w) * layout.HLWidth / layout.MskWidth);
        int dh = Round(static_cast<double>(h2) * layout.HLHeight / layout.MskHeight);
        // Small means at least 16 narrower than the mask and under three fifths of its area. For a
        // mask of 400 x 300 the limit is 72000, so a box of 100 x 80 is small.
        const bool small = layout.HLWidth + 15 < layout.MskWidth &&
                           layout.HLWidth * layout.HLHeight < layout.MskWidth * layout.MskHeight / 5 * 3;
        if (small) {
            // A small decoration stays between half and all of its record size. A record width of
            // 100 caps a computed 150 at 100 and lifts a computed 25 to 50; the height is replaced
            // along with it to keep the proportion.
            if (dw > layout.HLWidth) {
                dw = layout.HLWidth;
                dh = layout.HLHeight;
            } else if (dw < layout.HLWidth / 2.0) {
                dw = Round(layout.HLWidth / 2.0);
                dh = Round(layout.HLHeight / 2.0);
            }
            deco->SetSize(dw, dh);
        } else {
            // A decoration that is not small belongs to the frame's outline, so it also gets the
            // frame's angle, which a small one does not. When it is narrower than the border, the
            // border's size goes into the turn as well.
            deco->SetSize(dw, dh);
            if (bordered && layout.HLWidth < layout.ImgWidth)
                deco->SetAngleAround(Angle(), -Round(layout.HLLeft / s), -Round(layout.HLTop / s), bw, bh);
            else
                deco->SetAngle(Angle());
        }
    }
    // With a border, the thumbnail's turn is given the border's size and offset, so that the two
    // stay aligned; without one it takes the plain angle.
    if (bordered)
        m_frame->SetAngleAround(Angle(), -bx, -by, bw, bh);
    else
        m_frame->SetAngle(Angle());
}

bool TDVDMenuFrameEx2::ApplyFrameResource(const std::u16string& frameFile, const std::u16string& maskFile,
                                          const std::u16string& highlightFile, const TResLayout* layout)
{
    if (!layout || !m_frame) return false;
    MarkEdited();
    int x = 0, y = 0, w = 0, h = 0;
    // A resource without a mask size, or a thumbnail the composer cannot place, changes nothing.
    if (layout->MskWidth <= 0 || layout->MskHeight <= 0 || !ComposerPos(m_frame.Get(), x, y) ||
        !ComposerSize(m_frame.Get(), w, h) || w <= 0)
        return false;
    // The base of the stacking order: the thumbnail gets this level, and the border and decoration
    // add their own record levels to it.
    const int level = 1000;
    // As in ApplyLayout, the thumbnail keeps its width and the mask box sets the scale for the
    // border and the decoration.
    const double s = static_cast<double>(layout->MskWidth) / w;
    const int h2 = Round(static_cast<double>(layout->MskHeight) * w / layout->MskWidth);
    const int bw = Round(static_cast<double>(layout->ImgWidth) * w / layout->MskWidth);
    const int bh = Round(static_cast<double>(layout->ImgHeight) * h2 / layout->MskHeight);

    TSourceStates borderSource(m_border.Get());
    bool bordered = false;
    if (m_border && borderSource.SetPicture(frameFile)) {
        const int bx = Round(layout->ImgLeft / s) + x, by = Round(layout->ImgTop / s) + y;
        m_border->SetPos(kDesignState, bx, by);
        m_border->SetSize(bw, bh);
        m_border->SetLevel(layout->ImgLevel + level);
        m_border->SetLayoutPos(bx, by);
        m_border->SetLayoutSize(bw, bh);
        // The item takes the border's box. This has to come before the content rectangle is worked
        // out below, which is measured from Left() and Top().
        SetBounds(static_cast<float>(bx), static_cast<float>(by), static_cast<float>(bw), static_cast<float>(bh));
        // The rendered border is loaded into the item itself, and Notify must not write back what
        // that changes.
        TFlagOn hold(m_holdingChanges);
        bordered = RenderElement(m_border.Get(), [this](const BITMAPINFOHEADER* header, const BYTE* bits) {
            return SetOutputImage(header, bits);
        });
    }

    auto link = LinkElement();
    INT oldKind = 0;
    base::Bstr oldMask;
    // The old mask is read first. If that fails, masked starts as false and no new mask is
    // written, as there would be nothing to put back.
    const bool maskRead = link && link->GetFrameFile(kDesignState, &oldKind, oldMask.Out()) >= 0;
    bool masked = maskRead;
    // After a failed state the later ones are not tried; the block at the end restores the three
    // of them.
    for (INT state : {MST_PLAY, MST_ENTER, MST_EXIT})
        masked = masked && link->SetFrameFile(state, 0, base::Bstr(maskFile).Get()) >= 0;
    if (masked) {
        m_frame->SetPos(kDesignState, x, y);
        m_frame->SetSize(w, h2);
        m_frame->SetLevel(level);
        // The content rectangle is relative to the item's corner. With the thumbnail at x = 100, a
        // border reaching 10 further left puts Left() at 90, so cx is 10, and a width of 200 gives
        // a rectangle from 10 to 210.
        const int cx = x - Round(Left()), cy = y - Round(Top());
        SetLocalContentRect({cx, cy, cx + w, cy + h2});
        m_frame->SetLayoutPos(x, y);
        m_frame->SetLayoutSize(w, h2);
        TFlagOn hold(m_holdingChanges);
        masked = RenderElement(m_frame.Get(), [this](const BITMAPINFOHEADER* header, const BYTE* bits) {
            return SetContentImage(header, bits);
        });
    }

    auto* picture = dynamic_cast<TDVDMenuImageEx2*>(GroupPicture);
    THighlightFile highlight(picture ? picture->GetElement() : nullptr);
    bool highlighted = !picture;
    // The decoration is moved and sized only after it took the new highlight file; a refusal
    // leaves its geometry alone and fails the change.
    if (picture && picture->GetElement() && highlight.Set(highlightFile)) {
        highlighted = true;
        IMenuVisionElement* deco = picture->GetElement();
        const int dx = Round(layout->HLLeft / s) + x, dy = Round(layout->HLTop / s) + y;
        deco->SetPos(kDesignState, dx, dy);
        deco->SetLayoutPos(dx, dy);
        const int dw = Round(static_cast<double>(layout->HLWidth) * w / layout->MskWidth);
        const int dh = Round(static_cast<double>(layout->HLHeight) * h2 / layout->MskHeight);
        deco->SetSize(dw, dh);
        deco->SetLayoutSize(dw, dh);
        if (layout->HLWidth < layout->ImgWidth)
            deco->SetAngleAround(Angle(), -Round(layout->HLLeft / s), -Round(layout->HLTop / s), bw, bh);
        else
            deco->SetAngle(Angle());
        deco->SetLevel(layout->HLLevel + level);
    }

    // A missing border is accepted, but one that exists must have been given its picture and
    // rendered. The mask and the highlight have to succeed too.
    if ((bordered || !m_border) && masked && highlighted) {
        SetConstraints(ProportionalLimits(this, 100, 500));
        m_frame->SetAngleAround(Angle(), -Round(layout->ImgLeft / s), -Round(layout->ImgTop / s), bw, bh);
        // The base version tells the listeners without the override's writing of angles, which
        // have just been set here.
        TBoundItem::Notify(mcRotated);
        return true;
    }
    // Border picture, mask and highlight are restored independently, and a part whose old file
    // could not be read is left alone because it was not changed.
    borderSource.PutBack();
    if (maskRead)
        for (INT state : {MST_PLAY, MST_ENTER, MST_EXIT}) link->SetFrameFile(state, oldKind, oldMask.Get());
    highlight.PutBack();
    return false;
}

bool TDVDMenuFrameEx2::GetLinkPortion(LONGLONG& start, LONGLONG& end, int& value)
{
    auto link = LinkElement();
    INT v = 0;
    // value is assigned only after a successful read, so on failure the caller keeps its old one.
    if (!link || link->GetThumbPortion(&start, &end, &v) < 0) return false;
    value = v;
    return true;
}

namespace {

// The custom thumbnail's image element of a link, or null.
com::ComPtr<IMenuImageElement> CustomThumb(IMenuLinkElement* link)
{
    INT custom = 0;
    com::ComPtr<IUnknown> image;
    // Null also when the link exists but has no custom thumbnail, which tells callers to use the
    // link's own data.
    if (!link || link->GetCustomThumb(&custom, image.Out()) < 0 || custom <= 0) return {};
    return QueryAs<IMenuImageElement>(image.Get(), IID_IMenuImageElement);
}

} // namespace

bool TDVDMenuFrameEx2::HasCustomThumbnail()
{
    return static_cast<bool>(CustomThumb(LinkElement().Get()));
}

bool TDVDMenuFrameEx2::CustomThumbIsVideo()
{
    auto image = CustomThumb(LinkElement().Get());
    INT kind = 0;
    base::Bstr file;
    // Kind 1 marks a video source; a source that cannot be read counts as no video.
    return image && image->GetSource(kDesignState, &kind, file.Out()) >= 0 && kind == 1;
}

bool TDVDMenuFrameEx2::ReadThumbPortion(LONGLONG& start, LONGLONG& end, int& value)
{
    start = end = 0;
    value = 0;
    // A custom thumbnail decides alone: when its portion cannot be read the result is false,
    // without falling back to the link's portion.
    if (auto image = CustomThumb(LinkElement().Get())) {
        INT v = 0;
        if (image->GetPortion(kDesignState, &start, &end, &v) < 0) return false;
        value = v;
        return true;
    }
    return GetLinkPortion(start, end, value);
}

std::u16string TDVDMenuFrameEx2::GetThumbFile()
{
    auto link = LinkElement();
    // The custom thumbnail's file comes first. When it is missing, unreadable or empty, the path
    // of the link's own source is returned, and an empty string when that has none either.
    if (auto image = CustomThumb(link.Get())) {
        INT kind = 0;
        base::Bstr file;
        if (image->GetSource(kDesignState, &kind, file.Out()) >= 0 && !file.Empty()) return file.Str();
    }
    com::ComPtr<IMediaSrc> source;
    if (!link || link->GetSource(source.Out()) < 0) return {};
    auto fileSource = QueryAs<IFileSrc>(source.Get(), IID_IFileSrc);
    base::Bstr path;
    if (!fileSource || fileSource->GetFilePath(path.Out()) < 0) return {};
    return path.Str();
}

bool TDVDMenuFrameEx2::ShowThumbPicture(const BITMAPINFOHEADER* header, const BYTE* bits)
{
    // Target 2 puts the picture into this frame. Target 1 sends it to the focused picture if that
    // is editable, otherwise to the editable picture attached to it. Other values, or a focus on
    // something else, give false.
    if (ThumbTarget == 2) return SetContentImage(header, bits);
    if (ThumbTarget != 1 || !Editor) return false;
    auto* focused = dynamic_cast<TDVDMenuImageEx2*>(Editor->GetPage()->GetFocusedItem());
    TDVDMenuImageEx2* target = !focused ? nullptr : focused->IsEditablePicture ? focused : focused->EditablePicture;
    return target && target->SetOutputImage(header, bits);
}

namespace {

bool RenderInto(TDVDMenuFrameEx2* frame, IUnknown* element)
{
    // The element to render belongs to the frame, but ShowThumbPicture decides where the picture
    // is shown.
    return RenderElement(element, [frame](const BITMAPINFOHEADER* header, const BYTE* bits) {
        return frame->ShowThumbPicture(header, bits);
    });
}

} // namespace

void TDVDMenuFrameEx2::SetThumbVideo(const std::u16string& file, int value, LONGLONG start, LONGLONG end, int kind)
{
    auto link = LinkElement();
    if (!link || link->SetThumbSource(1, kind, base::Bstr(file).Get()) < 0) return;
    // Looked up after SetThumbSource, because that call made the link use a custom thumbnail; the
    // portion belongs to this image and not to the link.
    auto image = CustomThumb(link.Get());
    if (image && image->SetPortion(kDesignState, start, end, value) >= 0) RenderInto(this, m_frame.Get());
}

bool TDVDMenuFrameEx2::SetThumbSourceEx(const std::u16string& file, int value, LONGLONG start, LONGLONG end, int custom,
                                        int kind)
{
    auto link = LinkElement();
    if (!link || link->SetThumbSource(custom, kind, base::Bstr(file).Get()) < 0) return false;
    auto image = CustomThumb(link.Get());
    // With custom at 0 there may be no image; the portion is then skipped and the frame is still
    // rendered. An image that refuses the portion ends the call.
    if (image && image->SetPortion(kDesignState, start, end, value) < 0) return false;
    return RenderInto(this, m_frame.Get());
}

bool TDVDMenuFrameEx2::SetLinkPortion(int value, LONGLONG start, LONGLONG end)
{
    auto link = LinkElement();
    LONGLONG oldStart = 0, oldEnd = 0;
    INT oldValue = 0;
    // The old portion must be readable before the new one is written, since it is put back when
    // the frame cannot be rendered with the new one.
    if (!link || link->GetThumbPortion(&oldStart, &oldEnd, &oldValue) < 0 ||
        link->SetThumbPortion(start, end, value) < 0)
        return false;
    if (RenderInto(this, m_frame.Get())) return true;
    link->SetThumbPortion(oldStart, oldEnd, oldValue);
    return false;
}

// ---------------------------------------------------------------- label

TClass& TDVDMenuLabelEx2::Class()
{
    static TClass cls(u"TDVDMenuLabelEx2", &TDVDMenuLabelEx::Class());
    return cls;
}

TDVDMenuLabelEx2::TDVDMenuLabelEx2() : m_savedFont(std::make_unique<vcl::TFont>()) {}
TDVDMenuLabelEx2::~TDVDMenuLabelEx2()
{
    OnChange = nullptr;
}

void TDVDMenuLabelEx2::Bind(IMenuVisionElement* element)
{
    m_element = com::ComPtr<IMenuVisionElement>(element);
}

std::unique_ptr<TDVDMenuLabelEx2> TDVDMenuLabelEx2::CloneLabel() const
{
    auto copy = std::make_unique<TDVDMenuLabelEx2>();
    // The setters below can raise text and font changes, which Notify drops while this is off.
    copy->ModelWritesOn = false;
    for (int bit : {ioMovable, ioRotatable, ioResizable, ioKeepAspect, ioHandCursor})
        copy->SetOption(bit, HasOption(bit));
    copy->SetAngle(Angle());
    copy->SetAutoSize(AutoSize());
    copy->SetFont(Font());
    copy->SetFontSize(FontSize());
    copy->SetText(GetText());
    copy->SetColor(Color());
    copy->Tag = Tag;
    copy->SetMinimumBox(MinimumWidth(), MinimumHeight());
    // Shifted by 30 both ways, so the copy does not hide the label it came from.
    copy->SetBounds(Left() + 30, Top() + 30, Width(), Height());
    copy->FontFromModel = FontFromModel;
    copy->m_savedFont->Assign(m_savedFont.get());
    copy->SetFontSizeEx(FontSizeEx());
    copy->SetTextAlpha(TextAlpha());
    copy->SetShowsPlaceholder(ShowsPlaceholder());
    copy->InButtonGroup = InButtonGroup;
    copy->ReadOnlyText = ReadOnlyText;
    // The copy has no element, editor or group picture yet; the caller has to bind it before its
    // changes reach the model.
    copy->ModelWritesOn = true;
    return copy;
}

bool TDVDMenuLabelEx2::ReadModelFont(vcl::TFont* font)
{
    IMenuPage* page = Editor ? Editor->CurrentPage() : nullptr;
    com::ComPtr<IUnknown> object;
    if (!page || !m_element || page->GetElementObject(m_element.Get(), object.Out()) < 0) return false;
    auto text = QueryAs<IMenuTextElement>(object.Get(), IID_IMenuTextElement);
    LOGFONTW lf;
    if (!text || text->GetFont(&lf) < 0) return false;
    LogFontToFont(lf, font);
    // The size may come out negative, and it is made positive before it is snapped to one of the
    // font sizes.
    if (font->Size() < 0) font->SetSize(-font->Size());
    font->SetSize(shell::SnapFontSize(font->Size()));
    DWORD rgb = 0;
    // Keeps the three colour bytes and drops the top one. A colour that cannot be read becomes 0,
    // which is black, and does not fail the call.
    font->SetColor(text->GetColor(&rgb) >= 0 ? static_cast<vcl::TColor>(rgb & 0xFFFFFF) : 0);
    return true;
}

void TDVDMenuLabelEx2::ReadSavedFont(vcl::TFont* font) const
{
    font->Assign(m_savedFont.get());
}

void TDVDMenuLabelEx2::GetSizedFont(vcl::TFont* font) const
{
    font->Assign(Font());
    font->SetSize(Round(FontSizeEx()));
}

void TDVDMenuLabelEx2::TakeFont(vcl::TFont* font)
{
    // Keeps the former value, so a caller that had already switched writes off finds them still
    // off afterwards, also after an exception.
    const bool writes = ModelWritesOn;
    ModelWritesOn = false;
    try {
        SetFont(font);
        SetFontSizeEx(static_cast<float>(font->Size()));
        // The caption set again lays the text out with the new font.
        const vcl::String caption = GetText();
        // The added space makes the caption differ, so setting the real one next is a true change
        // of text.
        SetText(caption + u" ");
        SetText(caption);
    } catch (...) {
        ModelWritesOn = writes;
        throw;
    }
    ModelWritesOn = writes;
}

void TDVDMenuLabelEx2::ApplyFont(vcl::TFont* font)
{
    try {
        TakeFont(font);
    } catch (...) {
        // The label may have taken part of the font before the exception, so the model is still
        // given what the label now shows.
        Notify(mcLabelFont);
        throw;
    }
    Notify(mcLabelFont);
}

void TDVDMenuLabelEx2::CheckResized()
{
    const RectF& start = DragStartState().bounds;
    // The picture keeps its place and grows by the same pixels as the label; the group offsets are
    // not used here.
    if (GroupPicture && (Width() != start.width || Height() != start.height))
        GroupPicture->SetBounds(GroupPicture->Left(), GroupPicture->Top(),
                                GroupPicture->Width() + Width() - start.width,
                                GroupPicture->Height() + Height() - start.height);
    TBoundItem::CheckResized();
}

void TDVDMenuLabelEx2::WriteTextBox()
{
    INT w = 0, h = 0;
    if (!m_element || m_element->GetSize(&w, &h) < 0) return;
    const int width = Round(Width()), height = Round(Height());
    // Notify ignores mcResized, so this is how a new size reaches the element after a change of
    // text or font. An equal size is not written again.
    if (w != width || h != height) m_element->SetSize(width, height);
}

void TDVDMenuLabelEx2::Notify(TMenuChangeKind kind)
{
    if (kind == mcResized) return; // labels size themselves to their text: nothing to write
    // Covers TakeFont and CloneLabel, which switch writes off while they set text and font in
    // several steps.
    if ((kind == mcLabelText || kind == mcLabelFont) && !ModelWritesOn) return;
    if (!m_element) {
        TBoundItem::Notify(kind);
        return;
    }
    MarkEdited();
    auto text = QueryAs<IMenuTextElement>(m_element.Get(), IID_IMenuTextElement);
    TModelWrites writes;
    switch (kind) {
    case mcLabelText:
        // A placeholder is a prompt for the editor, so the model gets a single space in its place.
        if (!text || text->SetText(base::Bstr(ShowsPlaceholder() ? vcl::String(u" ") : GetText()).Get()) < 0) return;
        WriteTextBox();
        break;
    case mcLabelFont: {
        const LOGFONTW lf = FontToLogFont(Font(), NegativeFontSize);
        // A refused font or colour returns here, before the text box is written and the listeners
        // are told.
        if (!text || text->SetFont(&lf) < 0 || text->SetColor(FontRgb(Font()->Color())) < 0) return;
        WriteTextBox();
        break;
    }
    case mcMoved:
        // Label and group picture are written together; when the picture's position is refused,
        // the label's is undone.
        if (!writes.SetPos(m_element.Get(), Round(Left()), Round(Top())) || !WriteGroupPicturePos())
            return writes.Undo();
        break;
    case mcRotated:
        if (!writes.SetAngle(m_element.Get(), Angle())) return;
        break;
    default: break;
    }
    TBoundItem::Notify(kind);
}

} // namespace menudesign
