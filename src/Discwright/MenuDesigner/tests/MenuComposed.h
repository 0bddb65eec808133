// The composer's picture of a menu page in the play state, as the disc gets
// it: every layer, group and stack of the page's layer list composed by the
// real composer server.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "Layerloom.h"
#include "MenuProject.h"

namespace menutest {

struct Composed {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF; }
};

inline void AddLayers(IMenuLayerList* list, IComposerJob* job)
{
    auto add = [&](IUnknown* e) {
        if (auto item = As<ILayerloomItem>(e, IID_ILayerloomItem)) job->AddComposerItem(item.Get());
    };
    INT n = 0;
    list->GetLayerCount(&n);
    for (INT i = 0; i < n; ++i) {
        ComPtr<IUnknown> e;
        list->GetLayer(i, e.Out());
        add(e.Get());
    }
    list->GetGroupCount(&n);
    for (INT g = 0; g < n; ++g) {
        INT kind = 0, size = 0;
        list->GetGroupInfo(g, &kind, &size);
        for (INT i = 0; i < size; ++i) {
            ComPtr<IUnknown> e;
            list->GetGroupLayer(g, i, e.Out());
            add(e.Get());
        }
    }
    list->GetStackCount(&n);
    for (INT s = 0; s < n; ++s) {
        INT size = 0;
        list->GetStackSize(s, &size);
        for (INT i = 0; i < size; ++i) {
            ComPtr<IUnknown> e;
            list->GetStackLayer(s, i, e.Out());
            add(e.Get());
        }
    }
}

inline Composed ComposePage(IMenuPage* page, int width, int height)
{
    ComPtr<IComposerJob> job;
    EXPECT_EQ(LkLoadComObjByPath(u"Layerloom.dll", CLSID_ComposerJobObj, IID_IComposerJob, job.OutVoid()), S_OK);
    Composed out{width, height, {}};
    if (!job) return out;
    job->SetRGBImageInfo(width, height);
    ComPtr<IMenuLayerList> list;
    EXPECT_EQ(page->GetLayerList(list.Out()), S_OK);
    AddLayers(list.Get(), job.Get());
    BYTE* bits = nullptr;
    EXPECT_EQ(job->GetRGBImageData(MST_PLAY, 0, &bits), S_OK);
    if (bits) {
        out.pixels.resize(static_cast<size_t>(width) * height);
        std::memcpy(out.pixels.data(), bits, out.pixels.size() * 4);
    }
    return out;
}

// How many pixels of the rectangle differ between two pictures of one size.
inline int ChangedPixels(const Composed& a, const Composed& b, int left, int top, int right, int bottom)
{
    int changed = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, a.height); ++y)
        for (int x = std::max(left, 0); x < std::min(right, a.width); ++x) changed += a.At(x, y) != b.At(x, y);
    return changed;
}

} // namespace menutest
