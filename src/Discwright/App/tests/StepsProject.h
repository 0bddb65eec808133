// A project of real media for the program's four steps, made through the
// program's own commands: two short videos and three pictures drawn by ffmpeg,
// a title for each video and a third title whose pictures make a slideshow,
// imported by the source page; then a menu template applied on the menu step.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "App/MainForm.h"
#include "App/MenuStep.h"
#include "MenuDesigner/MenuTemplates.h"
#include "Project/MediaSrcPage.h"
#include "base/WString.h"

namespace apptest {

struct StepsMedia {
    std::vector<std::string> videos;
    std::vector<std::string> pictures;
};

// The media in `folder` (a folder the caller made: its name needs no quoting
// beyond single quotes); false when ffmpeg failed.
inline bool MakeStepsMedia(const std::filesystem::path& folder, StepsMedia& media)
{
    const auto run = [](const std::string& input, const std::string& output, const std::string& options) {
        const std::string command = "ffmpeg -v error -y " + input + " " + options + " '" + output + "' </dev/null";
        return std::system(command.c_str()) == 0;
    };
    const char* videoLooks[] = {"testsrc2=size=320x240:rate=25:duration=3",
                                "smptebars=size=320x240:rate=25:duration=3"};
    for (int i = 0; i < 2; ++i) {
        const std::string video = (folder / ("clip" + std::to_string(i + 1) + ".mp4")).string();
        if (!run(std::string("-f lavfi -i ") + videoLooks[i] +
                     " -f lavfi -i sine=frequency=440:sample_rate=48000:duration=3",
                 video, "-pix_fmt yuv420p -shortest"))
            return false;
        media.videos.push_back(video);
    }
    for (int i = 0; i < 3; ++i) {
        const std::string picture = (folder / ("photo" + std::to_string(i + 1) + ".png")).string();
        if (!run("-f lavfi -i testsrc=size=320x240:rate=1:duration=1,hue=h=" + std::to_string(80 + i * 100), picture,
                 "-frames:v 1"))
            return false;
        media.pictures.push_back(picture);
    }
    return true;
}

// Fills the source page as a person would with its add-title and import
// commands; false when a title did not get its sources.
inline bool ImportStepsMedia(app::TDVDFrmMain& window, const StepsMedia& media)
{
    project::TFrmMediaSrc* page = window.Project().SourcePage();
    if (!page) return false;
    const auto toUtf16 = [](const std::vector<std::string>& files) {
        std::vector<std::u16string> out;
        for (const std::string& file : files) out.push_back(base::Utf8ToUtf16(file));
        return out;
    };
    std::vector<std::vector<std::u16string>> titles;
    for (const std::string& video : media.videos) titles.push_back(toUtf16({video}));
    titles.push_back(toUtf16(media.pictures));
    // The first title of an empty project is there already.
    for (size_t i = 0; i < titles.size(); ++i) {
        project::TTitleSetItem* title = i < size_t(page->TitleCount()) ? page->Title(int(i)) : page->AddTitle();
        if (!title) return false;
        page->ImportInto(title, titles[i]);
        if (title->GetItemCount() == 0) return false;
    }
    page->SelectFirstTitle();
    return page->TitleCount() == int(titles.size());
}

// Applies the menu template of this name; false when there is none.
inline bool ApplyMenuTemplate(app::TFrmMenuStep& step, const std::u16string& name)
{
    menudesign::TMenuTemplatesMgr& templates = *step.Templates();
    for (int i = 0; i < templates.GetCount(); ++i)
        if (templates.GetTemplateName(i) == name) {
            templates.Select(i);
            templates.ApplySelected();
            return true;
        }
    return false;
}

inline constexpr char16_t kStepsTemplate[] = u"Ocean Waves";

} // namespace apptest
