// The disc capacity bar: one coloured segment per kind of content, each as
// wide as its share of the disc capacity, a description at the right end and,
// when the content exceeds the capacity, an over-capacity block after the
// capacity mark. Segments, background and over block come from skin items or
// plain colours. An optional legend (swatch and name per segment) sits above
// the bar.
#pragma once

#include <cstdint>

#include "LxControls/SkinEngine.h"
#include "vcl/Controls.h"

namespace lx {

// The state 0 of part 0 of a named skin item, looked up when the name is set.
class TCapacitySkin {
public:
    const String& Name() const { return m_name; }
    void SetName(const String& name);
    // Null without the item; looked up again after a skin reload.
    TSkinItemState* State();

private:
    String m_name;
    TSkinItemState* m_state = nullptr;
    unsigned m_generation = 0;
    bool m_lookedUp = false;
};

class TDVDItem : public vcl::TCollectionItem {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TDVDItem(vcl::TCollection* collection);

    vcl::TColor Color() const { return m_color; }
    void SetColor(vcl::TColor color) { m_color = color; }
    String Text() const { return m_text; }
    void SetText(const String& text) { m_text = text; }
    int64_t Value() const { return m_value; }
    void SetValue(int64_t value) { m_value = value; }
    String SkinName() const { return m_skin.Name(); }
    void SetSkinName(const String& name) { m_skin.SetName(name); }
    TSkinItemState* SkinState() { return m_skin.State(); }
    String DisplayName() const override;
    void Assign(vcl::TPersistent* source) override;

    // Computed by the bar's layout.
    RECT SegmentRect{};
    RECT SwatchRect{};
    RECT TextRect{};

private:
    vcl::TColor m_color = 0;
    String m_text = u"Item";
    int64_t m_value = 0;
    TCapacitySkin m_skin;
};

class TDVDResRate;

class TDVDItems : public vcl::TCollection {
public:
    explicit TDVDItems(TDVDResRate* bar);
    TDVDItem* Add() { return static_cast<TDVDItem*>(vcl::TCollection::Add()); }
    TDVDItem* Items(int index) const { return static_cast<TDVDItem*>(vcl::TCollection::Items(index)); }

protected:
    void Update(vcl::TCollectionItem* item) override;

private:
    TDVDResRate* m_bar;
};

class TDVDResRate : public vcl::TGraphicControl {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TDVDResRate(vcl::TComponent* owner);
    ~TDVDResRate() override;

    TDVDItems* Items() const { return m_items.get(); }
    void SetItems(TDVDItems* items) { m_items->Assign(items); }
    // The capacity, in the unit of the item values. A capacity of 0 or below
    // shows any content as over capacity from the left end.
    int64_t MaxValue() const { return m_maxValue; }
    void SetMaxValue(int64_t value);
    String Desc() const { return m_desc; }
    void SetDesc(const String& text);
    vcl::TColor BackgroudColor() const { return m_backgroundColor; }
    void SetBackgroudColor(vcl::TColor color);
    bool HasSample() const { return m_hasSample; }
    void SetHasSample(bool on);
    String BackGroudSkinName() const { return m_background.Name(); }
    void SetBackGroudSkinName(const String& name) { m_background.SetName(name); }
    String OverPartSkineName() const { return m_over.Name(); }
    void SetOverPartSkineName(const String& name) { m_over.SetName(name); }
    vcl::TColor OverPartColor() const { return m_overColor; }
    void SetOverPartColor(vcl::TColor color);
    // The first item whose Text matches ignoring case gets value.
    void SetItemValue(const String& text, int64_t value);

    // The bar's geometry: the segments (in the items) and the over-capacity block.
    void LayoutBar();
    RECT BarRect() const { return m_barRect; }
    RECT OverRect() const { return m_overRect; }

protected:
    void Paint() override;
    void Resize() override;

private:
    friend class TDVDItems;
    void Changed();
    void LayoutText();
    void DrawItem(TDVDItem* item, bool first);

    std::unique_ptr<TDVDItems> m_items;
    int64_t m_maxValue = 0;
    String m_desc;
    vcl::TColor m_backgroundColor = vcl::clWhite;
    vcl::TColor m_overColor = vcl::clRed;
    bool m_hasSample = true;
    TCapacitySkin m_background;
    TCapacitySkin m_over;
    RECT m_barRect{};
    RECT m_overRect{};
    RECT m_descRect{};
};

} // namespace lx
