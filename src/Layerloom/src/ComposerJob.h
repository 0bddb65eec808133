// The composer job behind ComposerJobObj.
#pragma once

#include <vector>

#include "Layerloom.h"
#include "com/ComPtr.h"
#include "com/Server.h"

// Owns the canvas memory and a GDI+ bitmap that draws straight into it, and holds a reference to
// each item until CleanAllComposerItem or its own end.
class CComposerJob final : public com::Object<IComposerJob> {
public:
    CComposerJob() = default;

    HRESULT SetAspectType(DVDVideoAspectType type) override;
    HRESULT GetRGBImageData(MenuStateType state, INT frameIndex, BYTE** pixels) override;
    HRESULT AddComposerItem(ILayerloomItem* item) override;
    HRESULT SetRGBImageInfo(INT width, INT height) override;
    HRESULT CleanAllComposerItem() override;
    HRESULT SetFrameRate(DOUBLE framesPerSecond) override;

protected:
    ~CComposerJob() override;
    void* FindInterface(REFIID iid) override;

private:
    // Paints one item; frameIndex counts from the page's start and is turned into the item's own
    // frame inside.
    void DrawItem(GpGraphics* graphics, ILayerloomItem* item, MenuStateType state, INT frameIndex);

    // Bottom layer first.
    std::vector<com::ComPtr<ILayerloomItem>> m_items;
    // Must not be resized while m_canvas exists, as the bitmap keeps a pointer into it.
    std::vector<BYTE> m_pixels;   // the canvas memory, width x 4 per row
    GpBitmap* m_canvas = nullptr; // over m_pixels
    DVDVideoAspectType m_aspect = DVDVAT_4x3;
};
