// The project behind the menu sample forms: titles of one short clip drawn
// by ffmpeg in the real media source manager of the program folder, and the
// menu model; freed with the form that owns it.
#pragma once

#include "Vistaboard.h"
#include "Wellspring.h"
#include "com/ComPtr.h"
#include "vcl/Classes.h"

#include <filesystem>

namespace menudesign::sample {

class TMenuSampleProject : public vcl::TComponent {
public:
    explicit TMenuSampleProject(vcl::TComponent* owner);
    ~TMenuSampleProject() override;

    // Titles "Summer holiday", "Birthday party", "School concert", ... with two or three chapters each.
    bool MakeTitles(int count);

    com::ComPtr<IWellspring> sources;
    com::ComPtr<IMenuMgr> menu;

private:
    std::filesystem::path m_folder;
};

} // namespace menudesign::sample
