// The sample form "mediasrc": the source page's title list as the program's
// rows build it from the real media source manager, with three titles of
// pictures (slideshows) made here and thumbnails made by the manager.
#pragma once

#include <memory>

#include "Project/WellspringMgr.h"
#include "vcl/Classes.h"

namespace projectsample {

// Owned by the sample form (component name "Project"): the media source
// manager the rows work on.
class TSampleProject : public vcl::TComponent {
public:
    explicit TSampleProject(vcl::TComponent* owner);
    ~TSampleProject() override;
    std::unique_ptr<project::TWellspring> Manager;
};

} // namespace projectsample
