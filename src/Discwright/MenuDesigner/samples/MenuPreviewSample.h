// A small project with menus for the preview's sample form and its tests:
// titles of one short clip drawn by ffmpeg in the real media source manager
// (each with chapters), and the real menu model with pages of a template of
// the program folder.
#pragma once

#include <string>
#include <vector>

#include "Vistaboard.h"
#include "Wellspring.h"
#include "com/ComPtr.h"

namespace menudesign::sample {

class TMenuPreviewProject {
public:
    // `folder`: a scratch folder for the clip and the manager's work files.
    TMenuPreviewProject(const std::string& folder, const std::vector<int>& chapterCounts);
    // False when ffmpeg, a server or the template failed.
    bool Ready() const { return m_menus.Get() != nullptr; }
    IWellspring* Sources() const { return m_sources.Get(); }
    IMenuMgr* Menus() const { return m_menus.Get(); }

private:
    bool Make(const std::string& folder, const std::vector<int>& chapterCounts);

    com::ComPtr<IWellspring> m_sources;
    com::ComPtr<IMenuMgr> m_menus;
};

} // namespace menudesign::sample
