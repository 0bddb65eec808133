#include "LxControls/DVDResRate.h"

#include <QString>
#include <cmath>

#include "vcl/TypInfo.h"

using namespace vcl;

namespace lx {

namespace {

// Halves to even, like the bar's other roundings.
int RoundEven(double value)
{
    return static_cast<int>(std::nearbyint(value));
}

RECT Shrunk(RECT r, int left, int top, int right, int bottom)
{
    return RECT{r.left + left, r.top + top, r.right - right, r.bottom - bottom};
}

bool Overlaps(const RECT& a, const RECT& b)
{
    RECT both;
    return IntersectRect(&both, &a, &b) != 0;
}

} // namespace

// ---------------------------------------------------------------- TCapacitySkin

void TCapacitySkin::SetName(const String& name)
{
    if (name == name_)
        return;
    name_ = name;
    lookedUp_ = false;
}

TSkinItemState* TCapacitySkin::State()
{
    if (name_.empty())
        return nullptr;
    if (!lookedUp_ || generation_ != SkinEngine()->Generation()) {
        TSkinItemPart* part = SkinEngine()->GetItemPart(name_, 0);
        state_ = part ? part->GetState(0) : nullptr;
        generation_ = SkinEngine()->Generation();
        lookedUp_ = true;
    }
    return state_;
}

// ---------------------------------------------------------------- TDVDItem

TClass& TDVDItem::Class()
{
    static TClass cls = [] {
        TClass c(u"TDVDItem", &TCollectionItem::Class());
        Publisher<TDVDItem>(c)
            .Color(u"Color", &TDVDItem::Color, &TDVDItem::SetColor)
            .Str(u"Text", &TDVDItem::Text, &TDVDItem::SetText)
            .Integer(u"Value", &TDVDItem::Value, &TDVDItem::SetValue)
            .Str(u"SkinName", &TDVDItem::SkinName, &TDVDItem::SetSkinName);
        return c;
    }();
    return cls;
}

TDVDItem::TDVDItem(TCollection* collection) : TCollectionItem(collection) {}

String TDVDItem::DisplayName() const
{
    return text_.empty() ? TCollectionItem::DisplayName() : text_;
}

void TDVDItem::Assign(TPersistent* source)
{
    auto* other = dynamic_cast<TDVDItem*>(source);
    if (!other) {
        TCollectionItem::Assign(source);
        return;
    }
    color_ = other->color_;
    text_ = other->text_;
    value_ = other->value_;
    skin_.SetName(other->SkinName());
    Changed(false);
}

// ---------------------------------------------------------------- TDVDItems

TDVDItems::TDVDItems(TDVDResRate* bar)
    : TCollection([](TCollection* c) { return new TDVDItem(c); }, bar), bar_(bar)
{
}

void TDVDItems::Update(TCollectionItem* item)
{
    TCollection::Update(item);
    bar_->Changed();
}

// ---------------------------------------------------------------- TDVDResRate

TClass& TDVDResRate::Class()
{
    static TClass cls = [] {
        TClass c(u"TDVDResRate", &TGraphicControl::Class(), [](TComponent* o) { return new TDVDResRate(o); });
        Publisher<TDVDResRate>(c)
            .Object(u"Items", &TDVDResRate::Items)
            .Integer(u"MaxValue", &TDVDResRate::MaxValue, &TDVDResRate::SetMaxValue)
            .Str(u"Desc", &TDVDResRate::Desc, &TDVDResRate::SetDesc)
            .Color(u"BackgroudColor", &TDVDResRate::BackgroudColor, &TDVDResRate::SetBackgroudColor)
            .Boolean(u"HasSample", &TDVDResRate::HasSample, &TDVDResRate::SetHasSample)
            .Str(u"BackGroudSkinName", &TDVDResRate::BackGroudSkinName, &TDVDResRate::SetBackGroudSkinName)
            .Str(u"OverPartSkineName", &TDVDResRate::OverPartSkineName, &TDVDResRate::SetOverPartSkineName)
            .Color(u"OverPartColor", &TDVDResRate::OverPartColor, &TDVDResRate::SetOverPartColor);
        return c;
    }();
    return cls;
}

TDVDResRate::TDVDResRate(TComponent* owner) : TGraphicControl(owner), items_(std::make_unique<TDVDItems>(this))
{
    ControlStyle &= ~csOpaque;
    SetBounds(0, 0, 200, 50);
}

TDVDResRate::~TDVDResRate() = default;

void TDVDResRate::Changed()
{
    LayoutBar();
    Invalidate();
}

void TDVDResRate::SetMaxValue(int64_t value)
{
    if (value == maxValue_)
        return;
    maxValue_ = value;
    Changed();
}

void TDVDResRate::SetDesc(const String& text)
{
    if (text == desc_)
        return;
    desc_ = text;
    Changed();
}

void TDVDResRate::SetBackgroudColor(TColor color)
{
    if (color == backgroundColor_)
        return;
    backgroundColor_ = color;
    Invalidate();
}

void TDVDResRate::SetHasSample(bool on)
{
    if (on == hasSample_)
        return;
    hasSample_ = on;
    Changed();
}

void TDVDResRate::SetOverPartColor(TColor color)
{
    if (color == overColor_)
        return;
    overColor_ = color;
    Invalidate();
}

void TDVDResRate::SetItemValue(const String& text, int64_t value)
{
    const QString wanted = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    for (int i = 0; i < items_->Count(); ++i) {
        TDVDItem* item = items_->Items(i);
        const String name = item->Text();
        if (QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size())).compare(wanted, Qt::CaseInsensitive))
            continue;
        item->SetValue(value);
        Changed();
        return;
    }
}

void TDVDResRate::Resize()
{
    TGraphicControl::Resize();
    LayoutBar();
}

void TDVDResRate::LayoutBar()
{
    const int w = Width();
    const int h = Height();
    barRect_ = hasSample_ ? RECT{0, h / 2, w, h} : RECT{0, 0, w, h};
    overRect_ = RECT{};
    int64_t total = 0;
    for (int i = 0; i < items_->Count(); ++i)
        total += items_->Items(i)->Value();
    // Scale converts a value to pixels. Content above the capacity shares the
    // part left of the capacity mark; a capacity of 0 or below holds nothing,
    // so any content is all over capacity and nothing divides by it.
    double scale = 0;
    if (total > maxValue_ && total > 0) {
        const double ratio = maxValue_ > 0 ? static_cast<double>(maxValue_) / static_cast<double>(total) : 0.0;
        int mark = RoundEven(w * ratio);
        if (std::abs(mark - barRect_.right) < 5)
            mark -= 5;
        mark = std::max(0, mark);
        overRect_ = RECT{mark, barRect_.top, barRect_.right, barRect_.bottom};
        scale = static_cast<double>(mark) / static_cast<double>(total);
    } else if (maxValue_ > 0) {
        scale = static_cast<double>(w) / static_cast<double>(maxValue_);
    }
    int x = 0;
    for (int i = 0; i < items_->Count(); ++i) {
        TDVDItem* item = items_->Items(i);
        const int width = RoundEven(static_cast<double>(item->Value()) * scale);
        item->SegmentRect = RECT{x, barRect_.top, x + width, barRect_.bottom};
        x += width;
    }
}

void TDVDResRate::LayoutText()
{
    TCanvas* c = Canvas();
    const SIZE desc = c->TextExtent(desc_);
    const int left = Width() - desc.cx - 10;
    const int top = hasSample_ ? barRect_.top - desc.cy - 5 : (desc.cy + barRect_.top) / 2;
    descRect_ = RECT{left, top, left + desc.cx, top + desc.cy};
    if (!hasSample_)
        return;
    int x = 5;
    for (int i = 0; i < items_->Count(); ++i) {
        TDVDItem* item = items_->Items(i);
        const SIZE text = c->TextExtent(item->Text());
        item->SwatchRect = RECT{x, barRect_.top - 25, x + 20, barRect_.top - 5};
        item->TextRect = RECT{x + 25, barRect_.top - text.cy - 5, x + 25 + text.cx, barRect_.top - 5};
        x += text.cx + 35;
    }
}

void TDVDResRate::DrawItem(TDVDItem* item, bool first)
{
    TCanvas* c = Canvas();
    if (hasSample_) {
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(item->Color());
        c->Rectangle(item->SwatchRect);
        c->Brush()->SetStyle(bsClear);
        c->TextOut(item->TextRect.left, item->TextRect.top, item->Text());
    }
    const RECT segment = Shrunk(item->SegmentRect, first ? 1 : 0, 1, 0, 1);
    if (TSkinItemState* state = item->SkinState()) {
        state->Draw(c, segment);
    } else if (segment.right > segment.left) {
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(item->Color());
        c->FillRect(segment);
    }
    if (hasSample_)
        return;
    const SIZE text = c->TextExtent(item->Text());
    const RECT& r = item->SegmentRect;
    const int width = r.right - r.left;
    const int x = r.left + (width - text.cx) / 2;
    const int y = r.top + (Height() - text.cy) / 2;
    const RECT textRect{x, r.top, x + text.cx + 2, r.bottom};
    if (text.cx < width && !Overlaps(textRect, descRect_)) {
        c->Brush()->SetStyle(bsClear);
        c->TextOut(x, y, item->Text());
    }
}

void TDVDResRate::Paint()
{
    LayoutBar();
    LayoutText();
    TCanvas* c = Canvas();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(backgroundColor_);
    c->Pen()->SetColor(clGray);
    if (TSkinItemState* state = background_.State())
        state->Draw(c, barRect_);
    else
        c->Rectangle(barRect_);
    for (int i = 0; i < items_->Count(); ++i)
        DrawItem(items_->Items(i), i == 0);
    if (overRect_.right > overRect_.left) {
        const RECT over = Shrunk(overRect_, 0, 1, 1, 1);
        if (TSkinItemState* state = over_.State()) {
            state->Draw(c, over);
        } else {
            c->Brush()->SetStyle(bsSolid);
            c->Brush()->SetColor(overColor_);
            c->FillRect(over);
        }
    }
    c->Font()->Assign(Font());
    c->Brush()->SetStyle(bsClear);
    c->TextOut(descRect_.left, descRect_.top, desc_);
}

} // namespace lx
