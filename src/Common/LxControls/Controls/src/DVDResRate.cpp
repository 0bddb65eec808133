/*
 * Draws a horizontal capacity bar: segments whose widths follow the items' values, a marked
 * stretch when the values add up to more than the maximum, and a description text. A change to an
 * item reaches the bar through its collection, which makes the bar lay out its segments and
 * repaint. Painting works the layout out anew, the bar before the texts, because the texts are
 * placed relative to the bar. The resulting rectangles are stored in the items and the bar, and
 * the drawing steps read them from there.
 */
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
    // nearbyint follows the current floating-point rounding mode, whose default is to nearest with
    // halves to even, so 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int>(std::nearbyint(value));
}

RECT Shrunk(RECT r, int left, int top, int right, int bottom)
{
    return RECT{r.left + left, r.top + top, r.right - right, r.bottom - bottom};
}

bool Overlaps(const RECT& a, const RECT& b)
{
    RECT both;
    // Rectangles that merely touch at an edge have an empty intersection and do not count as
    // overlapping.
    return IntersectRect(&both, &a, &b) != 0;
}

} // namespace

// ---------------------------------------------------------------- TCapacitySkin

void TCapacitySkin::SetName(const String& name)
{
    if (name == m_name) return;
    m_name = name;
    // The cached state belongs to the old name; clearing the flag makes the next State() call
    // search again.
    m_lookedUp = false;
}

TSkinItemState* TCapacitySkin::State()
{
    if (m_name.empty()) return nullptr;
    // A failed search is cached too: m_lookedUp is set even when the part is missing, so an
    // unknown name is searched once per skin generation and not at every paint.
    if (!m_lookedUp || m_generation != SkinEngine()->Generation()) {
        TSkinItemPart* part = SkinEngine()->GetItemPart(m_name, 0);
        m_state = part ? part->GetState(0) : nullptr;
        m_generation = SkinEngine()->Generation();
        m_lookedUp = true;
    }
    return m_state;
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
    return m_text.empty() ? TCollectionItem::DisplayName() : m_text;
}

void TDVDItem::Assign(TPersistent* source)
{
    auto* other = dynamic_cast<TDVDItem*>(source);
    if (!other) {
        TCollectionItem::Assign(source);
        return;
    }
    // The fields are written directly, so the whole copy is announced by the single Changed call
    // at the end.
    m_color = other->m_color;
    m_text = other->m_text;
    m_value = other->m_value;
    // Only the name is taken over; this item's own skin then looks up the state for itself.
    m_skin.SetName(other->SkinName());
    Changed(false);
}

// ---------------------------------------------------------------- TDVDItems

TDVDItems::TDVDItems(TDVDResRate* bar) : TCollection([](TCollection* c) { return new TDVDItem(c); }, bar), m_bar(bar) {}

void TDVDItems::Update(TCollectionItem* item)
{
    TCollection::Update(item);
    m_bar->Changed();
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

TDVDResRate::TDVDResRate(TComponent* owner) : TGraphicControl(owner), m_items(std::make_unique<TDVDItems>(this))
{
    // With samples shown, the bar fills only the lower half, so what lies behind the control has
    // to be painted first.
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
    if (value == m_maxValue) return;
    m_maxValue = value;
    Changed();
}

void TDVDResRate::SetDesc(const String& text)
{
    if (text == m_desc) return;
    m_desc = text;
    Changed();
}

void TDVDResRate::SetBackgroudColor(TColor color)
{
    if (color == m_backgroundColor) return;
    m_backgroundColor = color;
    // A colour moves nothing, so a repaint is enough and the layout can stay.
    Invalidate();
}

void TDVDResRate::SetHasSample(bool on)
{
    if (on == m_hasSample) return;
    m_hasSample = on;
    Changed();
}

void TDVDResRate::SetOverPartColor(TColor color)
{
    if (color == m_overColor) return;
    m_overColor = color;
    Invalidate();
}

// Sets the value of the first item whose text matches without regard to case. Later items with the
// same text keep their values, and without a match nothing changes.
void TDVDResRate::SetItemValue(const String& text, int64_t value)
{
    const QString wanted = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    for (int i = 0; i < m_items->Count(); ++i) {
        TDVDItem* item = m_items->Items(i);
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
    // With samples the upper half is kept for swatches and texts: at height 50 the bar runs from
    // 25 to 50.
    m_barRect = m_hasSample ? RECT{0, h / 2, w, h} : RECT{0, 0, w, h};
    m_overRect = RECT{};
    int64_t total = 0;
    for (int i = 0; i < m_items->Count(); ++i) total += m_items->Items(i)->Value();
    // Scale converts a value to pixels. Content above the capacity shares the
    // part left of the capacity mark; a capacity of 0 or below holds nothing,
    // so any content is all over capacity and nothing divides by it.
    double scale = 0;
    if (total > m_maxValue && total > 0) {
        // With width 200, capacity 1000 and total 1250 the mark lands at 160 and the scale is 160
        // / 1250. The segments together then end near 160, and 160 to 200 is the over part.
        const double ratio = m_maxValue > 0 ? static_cast<double>(m_maxValue) / static_cast<double>(total) : 0.0;
        int mark = RoundEven(w * ratio);
        // A slight excess would leave a sliver too thin to notice, so the mark moves 5 pixels
        // left: total 1010 on the same bar gives 198, which becomes 193.
        if (std::abs(mark - m_barRect.right) < 5) mark -= 5;
        // On a very narrow bar the step back could pass the left edge.
        mark = std::max(0, mark);
        m_overRect = RECT{mark, m_barRect.top, m_barRect.right, m_barRect.bottom};
        scale = static_cast<double>(mark) / static_cast<double>(total);
    } else if (m_maxValue > 0) {
        scale = static_cast<double>(w) / static_cast<double>(m_maxValue);
    }
    int x = 0;
    for (int i = 0; i < m_items->Count(); ++i) {
        TDVDItem* item = m_items->Items(i);
        // Each width is rounded by itself and the next segment starts where this one ended. That
        // leaves no gaps, but the last edge can miss the exact position by up to half a pixel per
        // item.
        const int width = RoundEven(static_cast<double>(item->Value()) * scale);
        item->SegmentRect = RECT{x, m_barRect.top, x + width, m_barRect.bottom};
        x += width;
    }
}

// Places the description and, with samples, the swatches and item texts. It reads m_barRect, so
// LayoutBar has to run first.
void TDVDResRate::LayoutText()
{
    TCanvas* c = Canvas();
    const SIZE desc = c->TextExtent(m_desc);
    const int left = Width() - desc.cx - 10;
    const int top = m_hasSample ? m_barRect.top - desc.cy - 5 : (desc.cy + m_barRect.top) / 2;
    m_descRect = RECT{left, top, left + desc.cx, top + desc.cy};
    if (!m_hasSample) return;
    int x = 5;
    for (int i = 0; i < m_items->Count(); ++i) {
        TDVDItem* item = m_items->Items(i);
        const SIZE text = c->TextExtent(item->Text());
        item->SwatchRect = RECT{x, m_barRect.top - 25, x + 20, m_barRect.top - 5};
        item->TextRect = RECT{x + 25, m_barRect.top - text.cy - 5, x + 25 + text.cx, m_barRect.top - 5};
        // The 35 are the swatch (20), the gap to its text (5) and the gap to the next swatch (10).
        // A first text 40 wide spans 30 to 70, and the next swatch starts at 80.
        x += text.cx + 35;
    }
}

void TDVDResRate::DrawItem(TDVDItem* item, bool first)
{
    TCanvas* c = Canvas();
    if (m_hasSample) {
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(item->Color());
        c->Rectangle(item->SwatchRect);
        c->Brush()->SetStyle(bsClear);
        c->TextOut(item->TextRect.left, item->TextRect.top, item->Text());
    }
    // One pixel stays free at the top and bottom, and at the left of the first segment, so the
    // frame drawn with the background remains visible.
    const RECT segment = Shrunk(item->SegmentRect, first ? 1 : 0, 1, 0, 1);
    if (TSkinItemState* state = item->SkinState()) {
        state->Draw(c, segment);
    } else if (segment.right > segment.left) {
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(item->Color());
        c->FillRect(segment);
    }
    if (m_hasSample) return;
    const SIZE text = c->TextExtent(item->Text());
    const RECT& r = item->SegmentRect;
    const int width = r.right - r.left;
    const int x = r.left + (width - text.cx) / 2;
    const int y = r.top + (Height() - text.cy) / 2;
    const RECT textRect{x, r.top, x + text.cx + 2, r.bottom};
    // The name is left out when it does not fit its segment or would run into the description.
    if (text.cx < width && !Overlaps(textRect, m_descRect)) {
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
    c->Brush()->SetColor(m_backgroundColor);
    c->Pen()->SetColor(clGray);
    if (TSkinItemState* state = m_background.State())
        state->Draw(c, m_barRect);
    else
        c->Rectangle(m_barRect);
    for (int i = 0; i < m_items->Count(); ++i) DrawItem(m_items->Items(i), i == 0);
    if (m_overRect.right > m_overRect.left) {
        // Here the free pixel is on the right, where the over part meets the end of the bar's
        // frame.
        const RECT over = Shrunk(m_overRect, 0, 1, 1, 1);
        if (TSkinItemState* state = m_over.State()) {
            state->Draw(c, over);
        } else {
            c->Brush()->SetStyle(bsSolid);
            c->Brush()->SetColor(m_overColor);
            c->FillRect(over);
        }
    }
    // The description comes last so that no segment covers it.
    c->Font()->Assign(Font());
    c->Brush()->SetStyle(bsClear);
    c->TextOut(m_descRect.left, m_descRect.top, m_desc);
}

} // namespace lx
