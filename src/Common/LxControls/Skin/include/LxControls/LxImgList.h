// An image list whose images come from the skin: SkinName names an item and
// the item's slices become the list's images, in order. It rebuilds itself
// when the skin is reloaded. Nothing of it is stored in a form.
#pragma once

#include "LxControls/SkinEngine.h"
#include "vcl/Graphics.h"

namespace lx {

enum TDrawingStyle { dsFocus, dsSelected, dsNormal, dsTransparent };
enum TImageType { itImage, itMask };

class TSkinImageList : public vcl::TImageList {
public:
    explicit TSkinImageList(vcl::TComponent* owner);
    ~TSkinImageList() override;

    String SkinName() const { return MakeSkinPartName(m_skinName, m_partId); }
    // A different text is parsed and the list reloaded.
    void SetSkinName(const String& text);
    // The first slice's size, else the list's own.
    int Width() const;
    int Height() const;
    TSkinItem* Item() const { return m_item; }

    vcl::TColor BlendColor = vcl::clNone;
    vcl::TColor BkColor = vcl::clNone;
    int AllocBy = 4;
    TDrawingStyle DrawingStyle = dsNormal;
    TImageType ImageType = itImage;
    bool Masked = true;
    bool ShareImages = false;

    // Enabled images of the normal style are the item's slices drawn as they
    // are; disabled ones, or other styles, the class library's look.
    void DoDraw(int index, vcl::TCanvas* canvas, int x, int y, UINT style, bool enabled);
    void Draw(vcl::TCanvas* canvas, int x, int y, int index, bool enabled = true)
    {
        DoDraw(index, canvas, x, y, 0, enabled);
    }
    // The images are never stored.
    void ReadData(vcl::TStream*) {}
    void WriteData(vcl::TStream*) {}

private:
    void Reload();
    void SkinChanged();
    void Rebuild();
    String m_skinName;
    int32_t m_partId = 0;
    TSkinItem* m_item = nullptr;
    bool m_handlerRegistered = false;
};

} // namespace lx
