// Discs at DVD-Video's limits, built from the real menu model and the full
// template through the DVD output and its peers, then played through
// libdvdnav: 40 and 99 titles that play one after another, and a title of
// 99 chapters reached through its chapter menu.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "testing/DvdNavProbe.h"
#include "testing/DvdRoutes.h"
#include "MenuDiscProgram.h"
#include "Scrivel.h"

namespace {

using testsupport::DvdPlace;
using Step = testsupport::RouteStep;

// A disc of `titles` titles of one short clip, the first with `chapters`
// chapters half a second apart (the encoder starts none closer than 0.4 s to the one before), under
// menus made from the short template as the program makes them.
struct LimitDisc : TwoTitleMenuDisc {
    void Build(int titles, int chapters)
    {
        const int ms = std::max(500, chapters * 500);
        const std::string clip = media.File("clip.mp4");
        ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i",
                                         "testsrc2=size=64x48:rate=25:duration=" + std::to_string(ms / 1000.0), "-f",
                                         "lavfi", "-i", "anullsrc=r=48000:cl=stereo", "-t", std::to_string(ms / 1000.0),
                                         "-pix_fmt", "yuv420p", "-shortest", clip}));
        sources = FromModule<IWellspring>("Wellspring.so", CLSID_WellspringObj, IID_IWellspring);
        ASSERT_EQ(sources->SetTempPath(Text(media.Path() + "/").Get()), S_OK);
        for (int t = 0; t < titles; ++t) {
            auto source = FromModule<IMediaSrc>("Wellspring.so", CLSID_FileSrcObj, IID_IMediaSrc);
            ComPtr<IFileSrc> file;
            ASSERT_EQ(source.As(IID_IFileSrc, file), S_OK);
            ASSERT_EQ(file->LoadFile(Text(clip).Get()), S_OK);
            source->DeleteAllChapter();
            for (int c = 0; t == 0 && c < chapters; ++c) ASSERT_EQ(source->AddChapter(c * 500), S_OK);
            IMediaSrc* one = source.Get();
            ASSERT_EQ(sources->AddMediaSrc(&one, 1), S_OK);
        }
        options = FromModule<IProjectOption>("Ledgerly.so", CLSID_ProjectOptionObj, IID_IProjectOption);
        ASSERT_EQ(options->GetAspect(&aspect), S_OK);
        menu = FromModule<IMenuMgr>("Vistaboard.so", CLSID_MenuMgr, IID_IMenuMgr);
        auto tmpl = FromModule<IMenuTemplate>("Vistaboard.so", CLSID_MenuTemplate, IID_IMenuTemplate);
        ASSERT_EQ(tmpl->LoadFromFile(Text(ShortTemplate(media)).Get()), S_OK);
        ASSERT_EQ(menu->SetSourceManager(sources.Get()), S_OK);
        ASSERT_EQ(menu->CreatePages(tmpl.Get(), aspect, 0, 0), S_OK);
        auto pressmark = FromModule<IPressmark>("Pressmark.so", CLSID_PressmarkObj, IID_IPressmark);
        ASSERT_EQ(pressmark->Initialize(sources.Get(), menu.Get(), options.Get()), S_OK);
        ASSERT_EQ(pressmark->Start(Text(temp.Path() + "/").Get(), Text(output.Path()).Get()), S_OK);
        ASSERT_EQ(WaitForEnd(pressmark.Get(), std::chrono::seconds(540)), DVDOS_COMPLETE);
        ASSERT_EQ(pressmark->Stop(), S_OK);
    }
};

// Play on the main menu plays every title in turn, then the menu returns.
testsupport::DvdRoute PlayAllRoute(int titles)
{
    testsupport::DvdRoute route{{.press = Step::Start, .kind = DvdPlace::Menu, .vmgm = 1},
                                {.press = Step::Button, .arg = 1, .kind = DvdPlace::Title, .title = 1}};
    for (int t = 1; t < titles; ++t)
        route.push_back({.press = Step::PlayOn, .arg = t, .kind = DvdPlace::Title, .title = t + 1});
    route.push_back({.press = Step::PlayOn, .arg = titles, .kind = DvdPlace::Menu, .vmgm = 1});
    return route;
}

TEST(ManyTitlesDvd, FortyAndNinetyNineTitlesBuildAndPlayInTurn)
{
    ScratchProgram program;
    for (int titles : {40, 99}) {
        SCOPED_TRACE(std::to_string(titles) + " titles");
        LimitDisc disc;
        disc.Build(titles, 0);
        ASSERT_FALSE(HasFatalFailure());
        testsupport::DvdNavProbe nav;
        ASSERT_TRUE(nav.Open(disc.output.Path()));
        EXPECT_EQ(nav.TitleCount(), titles);
        // The title menu's first frame plays title 1.
        testsupport::CheckRoutes(disc.output.Path(),
                                 {PlayAllRoute(titles),
                                  {{.press = Step::Start, .kind = DvdPlace::Menu},
                                   {.press = Step::Button, .arg = 2, .kind = DvdPlace::Menu, .vmgm = 1},
                                   {.press = Step::Button, .arg = 1, .kind = DvdPlace::Title, .title = 1}}});
    }
}

TEST(ManyTitlesDvd, ATitleOfNinetyNineChaptersBuildsWithItsChapterMenus)
{
    KvLogInit(u"ManyTitlesDvd.log", 0, 0, 0);
    ScratchProgram program;
    LimitDisc disc;
    disc.Build(1, 99);
    ASSERT_FALSE(HasFatalFailure());
    testsupport::DvdNavProbe nav;
    ASSERT_TRUE(nav.Open(disc.output.Path()));
    ASSERT_EQ(nav.TitleCount(), 1);
    EXPECT_EQ(nav.ChapterCount(1), 99);
    // The title's frame opens its chapter menu, whose second frame plays
    // chapter 2; the player's menu key in the title brings the chapter menu.
    testsupport::CheckRoutes(disc.output.Path(),
                             {{{.press = Step::Start, .kind = DvdPlace::Menu},
                               {.press = Step::Button, .arg = 2, .kind = DvdPlace::Menu, .vmgm = 1},
                               {.press = Step::Button, .arg = 1, .kind = DvdPlace::Menu, .vmgm = 0},
                               {.press = Step::Button, .arg = 2, .kind = DvdPlace::Title, .title = 1, .part = 2},
                               {.press = Step::ChapterMenu, .kind = DvdPlace::Menu, .vmgm = 0}}});
}

} // namespace
