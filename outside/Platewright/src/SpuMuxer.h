// The subpicture multiplexer: menu highlights into an MPEG file via spumux.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "Platewright.h"
#include "com/Server.h"

namespace platewright {

class CSpuItem final : public com::Object<ISpuItem> {
public:
    HRESULT SetFile(BSTR pngPath) override;
    HRESULT SetNeighbours(INT up, INT down, INT left, INT right) override;
    const std::u16string& File() const { return m_file; }
    // up, down, left, right; empty when spumux chooses.
    const std::vector<INT>& Neighbours() const { return m_neighbours; }

private:
    void* FindInterface(REFIID iid) override;
    std::u16string m_file;
    std::vector<INT> m_neighbours;
};

class CSpuMuxer final : public com::Object<ISpuMuxer> {
public:
    HRESULT SetWidth(INT width) override;
    HRESULT SetHeight(INT height) override;
    HRESULT SetMode(INT mode) override;
    HRESULT AddHighlight(INT flags, const LONG* rect, ISpuItem** item) override;
    HRESULT Build(BSTR source, BSTR target, const DWORD* colorTable) override;
    HRESULT Stop() override;

private:
    struct Highlight {
        LONG left, top, right, bottom;
        com::ComPtr<CSpuItem> item;
    };
    void* FindInterface(REFIID iid) override;
    // The selected and activated pictures in `folder`; false when a
    // highlight's picture cannot be read.
    bool MakePictures(const std::string& folder, const DWORD* colorTable) const;
    std::string MakeScript(const std::string& folder) const;
    bool NeighboursValid() const;

    INT m_width = 720;
    INT m_height = 480;
    std::vector<Highlight> m_highlights;
    std::atomic<bool> m_stop{false};
};

} // namespace platewright
