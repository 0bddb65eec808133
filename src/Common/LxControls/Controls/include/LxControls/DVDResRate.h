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
    const String& Name() const { return name_; }
    void SetName(const String& name);
    // Null without the item; looked up again after a skin reload.
    TSkinItemState* State();

private:
    String name_;
    TSkinItemState* state_ = nullptr;
    unsigned generation_ = 0;
    bool lookedUp_ = false;
};

class TDVDItem : public vcl::TCollectionItem {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TDVDItem(vcl::TCollection* collection);

    vcl::TColor Color() const { return color_; }
    void SetColor(vcl::TColor color) { color_ = color; }
    String Text() const { return text_; }
    void SetText(const String& text) { text_ = text; }
    int64_t Value() const { return value_; }
    void SetValue(int64_t value) { value_ = value; }
    String SkinName() const { return skin_.Name(); }
    void SetSkinName(const String& name) { skin_.SetName(name); }
    TSkinItemState* SkinState() { return skin_.State(); }
    String DisplayName() const override;
    void Assign(vcl::TPersistent* source) override;

    // Computed by the bar's layout.
    RECT SegmentRect{};
    RECT SwatchRect{};
    RECT TextRect{};

private:
    vcl::TColor color_ = 0;
    String text_ = u"Item";
    int64_t value_ = 0;
    TCapacitySkin skin_;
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
    TDVDResRate* bar_;
};

class TDVDResRate : public vcl::TGraphicControl {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TDVDResRate(vcl::TComponent* owner);
    ~TDVDResRate() override;

    TDVDItems* Items() const { return items_.get(); }
    void SetItems(TDVDItems* items) { items_->Assign(items); }
    // The capacity, in the unit of the item values. A capacity of 0 or below
    // shows any content as over capacity from the left end.
    int64_t MaxValue() const { return maxValue_; }
    void SetMaxValue(int64_t value);
    String Desc() const { return desc_; }
    void SetDesc(const String& text);
    vcl::TColor BackgroudColor() const { return backgroundColor_; }
    void SetBackgroudColor(vcl::TColor color);
    bool HasSample() const { return hasSample_; }
    void SetHasSample(bool on);
    String BackGroudSkinName() const { return background_.Name(); }
    void SetBackGroudSkinName(const String& name) { background_.SetName(name); }
    String OverPartSkineName() const { return over_.Name(); }
    void SetOverPartSkineName(const String& name) { over_.SetName(name); }
    vcl::TColor OverPartColor() const { return overColor_; }
    void SetOverPartColor(vcl::TColor color);
    // The first item whose Text matches ignoring case gets value.
    void SetItemValue(const String& text, int64_t value);

    // The bar's geometry: the segments (in the items) and the over-capacity block.
    void LayoutBar();
    RECT BarRect() const { return barRect_; }
    RECT OverRect() const { return overRect_; }

protected:
    void Paint() override;
    void Resize() override;

private:
    friend class TDVDItems;
    void Changed();
    void LayoutText();
    void DrawItem(TDVDItem* item, bool first);

    std::unique_ptr<TDVDItems> items_;
    int64_t maxValue_ = 0;
    String desc_;
    vcl::TColor backgroundColor_ = vcl::clWhite;
    vcl::TColor overColor_ = vcl::clRed;
    bool hasSample_ = true;
    TCapacitySkin background_;
    TCapacitySkin over_;
    RECT barRect_{};
    RECT overRect_{};
    RECT descRect_{};
};

} // namespace lx
