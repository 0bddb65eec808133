#include "LxControls/LxImgList.h"

namespace lx {

using namespace vcl;

TSkinImageList::TSkinImageList(TComponent* owner) : TImageList(owner) {}

TSkinImageList::~TSkinImageList()
{
    if (m_handlerRegistered) SkinEngine()->RemoveChangeHandler(this);
}

void TSkinImageList::SetSkinName(const String& text)
{
    if (text == SkinName()) return;
    ParseSkinPartName(text, m_skinName, m_partId);
    Reload();
}

int TSkinImageList::Width() const
{
    const TSkinItemSlice* first = m_item ? m_item->GetSlice(0) : nullptr;
    return first ? first->Width() : TImageList::Width();
}

int TSkinImageList::Height() const
{
    const TSkinItemSlice* first = m_item ? m_item->GetSlice(0) : nullptr;
    return first ? first->Height() : TImageList::Height();
}

void TSkinImageList::Reload()
{
    // A name the skin does not know leaves the images and their item as they are.
    TSkinItem* item = SkinEngine()->GetItem(m_skinName);
    if (!item) return;
    m_item = item;
    if (!m_handlerRegistered) {
        SkinEngine()->AddChangeHandler(this, [this](TLxSkinEngine*, BYTE phase) {
            if (phase == 1) SkinChanged();
        });
        m_handlerRegistered = true;
    }
    Rebuild();
}

void TSkinImageList::SkinChanged()
{
    // The item of the skin before a reload is gone afterwards: never keep it.
    // Should the new skin lack it, the images already made still draw.
    m_item = nullptr;
    Reload();
}

void TSkinImageList::Rebuild()
{
    const TSkinItemSlice* first = m_item->GetSlice(0);
    const int width = first ? first->Width() : TImageList::Width();
    const int height = first ? first->Height() : TImageList::Height();
    SetSize(width, height);
    for (const auto& slice : m_item->Slices) {
        TBitmap bitmap;
        try {
            slice->AssignTo(&bitmap);
        } catch (const std::exception&) {
            continue; // a slice of a picture that cannot be opened adds nothing
        }
        if (bitmap.Transparent && Masked)
            AddMasked(&bitmap, bitmap.TransparentColor);
        else
            AddImage(bitmap.Image());
    }
    if (OnChange) OnChange(this);
}

void TSkinImageList::DoDraw(int index, TCanvas* canvas, int x, int y, UINT style, bool enabled)
{
    TSkinItemSlice* slice = m_item ? m_item->GetSlice(index) : nullptr;
    if (!enabled || style != 0 || !slice) {
        TImageList::Draw(canvas, x, y, index, enabled);
        return;
    }
    if (canvas) slice->Draw(canvas, RECT{x, y, x + slice->Width(), y + slice->Height()});
}

} // namespace lx
