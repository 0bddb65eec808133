// The slideshow editor's preview played as a person plays it, with the
// process's memory read while it plays: for the soak test and the program's
// benchmark.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "LxControls/LxPageControl.h"
#include "Project/SlideEditor.h"
#include "Project/TitleEntries.h"
#include "Project/WellspringMgr.h"
#include "ScriptedUser.h"
#include "base/WString.h"
#include "testing/TestSupport.h"
#include "vcl/Forms.h"

namespace slidepreview {

// A slideshow of the pictures in the media source manager the program uses.
inline std::unique_ptr<project::TMediaSrcEntry> Slideshow(const std::vector<std::string>& pictures)
{
    auto entry = std::make_unique<project::TMediaSrcEntry>();
    auto resource = [](const std::string& path) {
        return project::WellspringMgr->CreatePhotoResource(base::Utf8ToUtf16(path));
    };
    if (pictures.empty() || !entry->CreateSlideshowSource(resource(pictures.front()), 1, 1)) return nullptr;
    for (size_t i = 1; i < pictures.size(); ++i)
        if (!entry->AddPhoto(resource(pictures[i]))) return nullptr;
    return entry;
}

// The editor on the slideshow, its slides loaded, every photo shown for the
// shortest time the editor takes (one second), typed into its duration box.
inline std::unique_ptr<project::TFrmEditPhoto> OpenEditor(testsupport::ScriptedUser& user,
                                                          project::TMediaSrcEntry& show)
{
    std::unique_ptr<project::TFrmEditPhoto> editor(new project::TFrmEditPhoto(vcl::Application(), show));
    editor->AfterConstruction();
    editor->Show();
    user.WaitUntil([&] { return editor->Loaded(); }, "the slides are loaded");
    auto& pages = user.ControlAs<lx::TLxPageControl>(*editor, u"pgControl");
    const RECT tab = pages.TabRect(1);
    user.Click(pages, POINT{(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2});
    user.WaitIdle();
    vcl::TControl& duration = user.Control(*editor, u"edtPhotoDuration");
    user.Click(duration);
    user.Key(Qt::Key_End);
    while (!user.Text(duration).empty()) user.Key(Qt::Key_Backspace);
    user.Type(u"1");
    user.WaitIdle();
    return editor;
}

struct PlayFigures {
    long warmKiB = 0;    // when the preview passed the warm-up
    long peakKiB = 0;    // the most while it played on from there
    long stoppedKiB = 0; // after Stop
    double playedSeconds = 0;
};

// Plays the preview from its start to its end (it stops by itself there),
// reading the process's memory after each frame's idle from `warmUpSeconds`
// of slideshow time on.
inline PlayFigures PlayThrough(testsupport::ScriptedUser& user, project::TFrmEditPhoto& editor, double warmUpSeconds)
{
    PlayFigures figures;
    user.Click(user.Control(editor, u"sbtnPlay"));
    user.WaitUntil([&] { return editor.Preview()->GetPosition() >= warmUpSeconds; }, "the preview passes its warm-up");
    figures.warmKiB = figures.peakKiB = testsupport::ResidentKiB();
    user.WaitUntil(
        [&] {
            figures.peakKiB = std::max(figures.peakKiB, testsupport::ResidentKiB());
            figures.playedSeconds = std::max(figures.playedSeconds, editor.Preview()->GetPosition());
            return !editor.Preview()->IsPlaying();
        },
        "the preview plays to its end");
    user.Click(user.Control(editor, u"sbtnStop"));
    user.WaitIdle();
    figures.stoppedKiB = testsupport::ResidentKiB();
    return figures;
}

} // namespace slidepreview
