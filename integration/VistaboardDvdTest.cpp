// A whole DVD built by the DVD output from the menu model and the full
// template, over the real frame engine, composer, converter and DVD builder,
// then walked through libdvdnav: main menu, title menu, chapter menu, title.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include "testing/BuildWait.h"
#include "testing/DvdNavProbe.h"
#include "testing/DvdRoutes.h"
#include "Ledgerly.h"
#include "Pressmark.h"
#include "Reelforge.h"
#include "Scrivel.h"
#include "Vistaboard.h"
#include "Wellspring.h"
#include "base/Bstr.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/WString.h"
#include "com/ComPtr.h"
#include "com/Module.h"
#include "testing/TestSupport.h"
#include "Corvanta.h"
#include "MpegConverter.h"
#include "shared/XmlReg.h"
#include "MenuDiscProgram.h"

namespace {

using com::ComPtr;
using testsupport::DvdPlace;
using Step = testsupport::RouteStep;

TEST(VistaboardDvd, FullTemplateMenusLeadToTheRightTitleAndChapter)
{
    KvLogInit(u"VistaboardDvd.log", 0, 0, 0);
    ScratchProgram program;
    TwoTitleMenuDisc built;
    built.Build();
    ASSERT_FALSE(HasFatalFailure());

    testsupport::DvdNavProbe nav;
    ASSERT_TRUE(nav.Open(built.output.Path()));
    ASSERT_EQ(nav.TitleCount(), 2);
    EXPECT_EQ(nav.ChapterCount(1), 2);
    testsupport::CheckRoutes(built.output.Path(),
                             {
                                 // Main menu: play and titles. Titles: the title menu, a frame per
                                 // title and the parent button. The first title's frame opens its
                                 // chapter menu, whose second chapter's frame plays title 1 from
                                 // chapter 2.
                                 {{.press = Step::Start, .kind = DvdPlace::Menu, .buttons = 2, .vmgm = 1},
                                  {.press = Step::Button, .arg = 2, .kind = DvdPlace::Menu, .buttons = 3},
                                  {.press = Step::Button, .arg = 1, .kind = DvdPlace::Menu, .buttons = 3, .vmgm = 0},
                                  {.press = Step::Button, .arg = 2, .kind = DvdPlace::Title, .title = 1, .part = 2}},
                                 // The second title's frame plays title 2.
                                 {{.press = Step::Start, .kind = DvdPlace::Menu},
                                  {.press = Step::Button, .arg = 2, .kind = DvdPlace::Menu},
                                  {.press = Step::Button, .arg = 2, .kind = DvdPlace::Title, .title = 2}},
                                 // Play on the main menu plays title 1.
                                 {{.press = Step::Start, .kind = DvdPlace::Menu},
                                  {.press = Step::Button, .arg = 1, .kind = DvdPlace::Title, .title = 1}},
                             });
}

// FFmpeg's picture of a source, shrunk to one pixel: its colour as RGB.
std::array<int, 3> FfmpegColour(const std::string& media, const testsupport::TempFolder& folder)
{
    const std::string raw = folder.File("colour.rgb");
    EXPECT_TRUE(testsupport::Ffmpeg(
        {"-i", media, "-frames:v", "1", "-vf", "scale=1:1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-y", raw}));
    std::string bytes;
    EXPECT_TRUE(base::ReadFileText(raw, bytes));
    if (bytes.size() < 3) return {-1, -1, -1};
    return {static_cast<unsigned char>(bytes[0]), static_cast<unsigned char>(bytes[1]),
            static_cast<unsigned char>(bytes[2])};
}

// The colour of a frame's pixel (BT.601, video range), in canvas pixels.
std::array<int, 3> PixelColour(const MediaSample& frame, int x, int y)
{
    const double Y = 1.164 * (frame.y[y * frame.yStride + x] - 16);
    const double U = frame.u[(y / 2) * frame.uStride + x / 2] - 128.0;
    const double V = frame.v[(y / 2) * frame.vStride + x / 2] - 128.0;
    auto clamp = [](double c) { return std::clamp(static_cast<int>(c + 0.5), 0, 255); };
    return {clamp(Y + 1.596 * V), clamp(Y - 0.392 * U - 0.813 * V), clamp(Y + 2.017 * U)};
}

// Titles made as the program makes them (each a title set) under the full
// template. The frame engine renders the menus in the DVD output's order:
// the main page's exits (one of them toward title 1, whose decoders the
// engine lets go when the next exit leads elsewhere), then the title page.
// Every frame of the title page shows its own title's picture.
TEST(VistaboardDvd, TitleMenuFramesShowTheirTitlesAfterTheMainPageExits)
{
    ScratchProgram program;
    testsupport::TempFolder media;
    auto sources = FromModule<IWellspring>("Wellspring.so", CLSID_WellspringObj, IID_IWellspring);
    ASSERT_EQ(sources->SetTempPath(Text(media.Path() + "/").Get()), S_OK);
    std::vector<ComPtr<IMediaSrc>> titles;
    std::vector<std::array<int, 3>> expected;
    for (const char* colour : {"red", "lime", "blue"}) {
        const std::string clip = media.File(std::string(colour) + ".mp4");
        ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i",
                                         std::string("color=c=") + colour + ":size=160x120:rate=25:duration=1",
                                         "-pix_fmt", "yuv420p", clip}));
        expected.push_back(FfmpegColour(clip, media));
        auto file = FromModule<IMediaSrc>("Wellspring.so", CLSID_FileSrcObj, IID_IMediaSrc);
        ComPtr<IFileSrc> loader;
        ASSERT_EQ(file.As(IID_IFileSrc, loader), S_OK);
        ASSERT_EQ(loader->LoadFile(Text(clip).Get()), S_OK);
        ComPtr<IMediaSrc> title;
        ASSERT_EQ(sources->CreateMediaSrcObj(MST_TITLESET, title.Out()), S_OK);
        ComPtr<ITitleSet> set;
        ASSERT_EQ(title.As(IID_ITitleSet, set), S_OK);
        IMediaSrc* member = file.Get();
        ASSERT_GE(set->InsertMediaSrc(nullptr, &member, 1, 1), 0);
        IMediaSrc* one = title.Get();
        ASSERT_EQ(sources->AddMediaSrc(&one, 1), S_OK);
        titles.push_back(title);
    }
    auto menu = FromModule<IMenuMgr>("Vistaboard.so", CLSID_MenuMgr, IID_IMenuMgr);
    auto tmpl = FromModule<IMenuTemplate>("Vistaboard.so", CLSID_MenuTemplate, IID_IMenuTemplate);
    ASSERT_EQ(tmpl->LoadFromFile(Text(ShortTemplate(media)).Get()), S_OK);
    ASSERT_EQ(menu->SetSourceManager(sources.Get()), S_OK);
    ASSERT_EQ(menu->CreatePages(tmpl.Get(), 0, 0, 0), S_OK);

    auto engine = FromModule<IReelforge>("Reelforge.so", CLSID_ReelforgeObj, IID_IReelforge);
    IMediaStream* video = nullptr;
    ASSERT_EQ(engine->CreateVideoDecoder(1024, 768, 25.0, &video), S_OK);
    INT hasMain = 0, buttons = 0;
    ComPtr<IMenuPage> main;
    ASSERT_EQ(menu->GetMainPage(&hasMain, main.Out()), S_OK);
    ASSERT_TRUE(hasMain && main);
    ASSERT_EQ(main->GetButtonHighlightCount(&buttons), S_OK);
    bool towardTitleOne = false;
    for (INT b = 0; b < buttons; ++b) {
        ComPtr<IMenuPage> targetPage;
        ComPtr<IMediaSrc> targetSource;
        INT chapter = -1;
        ASSERT_EQ(menu->GetButtonTarget(main.Get(), b, targetPage.Out(), targetSource.Out(), &chapter), S_OK);
        towardTitleOne = towardTitleOne || targetSource.Get() == titles[0].Get();
        ASSERT_EQ(engine->PlayMenuPage(main.Get(), MST_EXIT, targetPage.Get(), targetSource.Get(), 0), S_OK);
        video->ReadSample();
    }
    ASSERT_TRUE(towardTitleOne) << "the main page has no exit toward title 1";

    INT pages = 0, checked = 0;
    ASSERT_EQ(menu->GetTitlePageCount(&pages), S_OK);
    for (INT p = 0; p < pages; ++p) {
        ComPtr<IMenuPage> page;
        ASSERT_EQ(menu->GetTitlePage(p, page.Out()), S_OK);
        ASSERT_EQ(engine->PlayMenuPage(page.Get(), MST_PLAY, nullptr, nullptr, 0), S_OK);
        MediaSample* frame = video->ReadSample();
        ASSERT_TRUE(frame && frame->kind == MEDIA_SAMPLE_VIDEO);
        INT frames = 0;
        ASSERT_EQ(page->GetFrameHighlightCount(&frames), S_OK);
        for (INT i = 0; i < frames; ++i) {
            ComPtr<IMenuPage> targetPage;
            ComPtr<IMediaSrc> targetSource;
            INT chapter = -1;
            ASSERT_EQ(menu->GetFrameTarget(page.Get(), i, targetPage.Out(), targetSource.Out(), &chapter), S_OK);
            const auto t = std::find_if(titles.begin(), titles.end(), [&](const ComPtr<IMediaSrc>& title) {
                return title.Get() == targetSource.Get();
            });
            ASSERT_NE(t, titles.end());
            ComPtr<IUnknown> element;
            ComPtr<ILayerloomItem> item;
            ASSERT_EQ(page->GetFrameHighlight(i, element.Out()), S_OK);
            ASSERT_EQ(element.As(IID_ILayerloomItem, item), S_OK);
            INT x = 0, y = 0, w = 0, h = 0;
            item->GetOutputPos(MST_PLAY, 0, &x, &y);
            item->GetOutputSize(MST_PLAY, 0, &w, &h);
            const int cx = (x + w / 2) * frame->width / 1024, cy = (y + h / 2) * frame->height / 768;
            const std::array<int, 3> shown = PixelColour(*frame, cx, cy);
            const std::array<int, 3>& wanted = expected[static_cast<size_t>(t - titles.begin())];
            SCOPED_TRACE("title " + std::to_string(t - titles.begin() + 1));
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(shown[c], wanted[c], 48) << "channel " << c;
            // Selected, as the preview shows it, the frame keeps its title's picture.
            ComPtr<IMenuHighlight> highlight;
            ASSERT_EQ(element.As(IID_IMenuHighlight, highlight), S_OK);
            ASSERT_EQ(highlight->SetHighlightState(1), S_OK);
            ASSERT_EQ(engine->PlayMenuPage(page.Get(), MST_PLAY, nullptr, nullptr, 0), S_OK);
            MediaSample* selected = video->ReadSample();
            ASSERT_TRUE(selected && selected->kind == MEDIA_SAMPLE_VIDEO);
            const std::array<int, 3> lit = PixelColour(*selected, cx, cy);
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(lit[c], wanted[c], 48) << "selected, channel " << c;
            ASSERT_EQ(highlight->SetHighlightState(0), S_OK);
            ++checked;
        }
    }
    EXPECT_EQ(checked, 3);
    engine->DestroyVideoDecoder();
}

// The main menu's picture on a disc: picture `index` of the video manager's
// menus, as FFmpeg decodes it, in 8-bit RGB.
std::string MainMenuPicture(const std::string& dvd, int index, const testsupport::TempFolder& folder)
{
    const std::string raw = folder.File("menu.rgb");
    EXPECT_TRUE(testsupport::Ffmpeg({"-i", dvd + "/VIDEO_TS/VIDEO_TS.VOB", "-vf",
                                     "select=eq(n\\," + std::to_string(index) + ")", "-frames:v", "1", "-f", "rawvideo",
                                     "-pix_fmt", "rgb24", "-y", raw}));
    std::string bytes;
    EXPECT_TRUE(base::ReadFileText(raw, bytes));
    return bytes;
}

// Pictures of one size that differ by more than FFmpeg's rounding in fewer
// than a few pixels.
int DifferentPixels(const std::string& a, const std::string& b)
{
    if (a.size() != b.size() || a.empty()) return -1;
    int different = 0;
    for (size_t i = 0; i + 2 < a.size(); i += 3) {
        int most = 0;
        for (size_t c = 0; c < 3; ++c)
            most = std::max(most,
                            std::abs(static_cast<unsigned char>(a[i + c]) - static_cast<unsigned char>(b[i + c])));
        if (most > 24) ++different;
    }
    return different;
}

// The main page's title and background changed, the project saved and
// opened again as the program opens it (parts read, the template applied
// again, the pages brought up to date): a disc built from the opened project
// is the disc built from the edited one, in its navigation and its pictures.
TEST(VistaboardDvd, AMenuEditedSavedAndOpenedAgainIsTheMenuOnTheDisc)
{
    KvLogInit(u"VistaboardDvd.log", 0, 0, 0);
    ScratchProgram program;
    TwoTitleMenuDisc edited;
    edited.MakeSources();
    ASSERT_FALSE(HasFatalFailure());
    const std::string templateFile = ShortTemplate(edited.media);
    const auto loadTemplate = [&] {
        auto tmpl = FromModule<IMenuTemplate>("Vistaboard.so", CLSID_MenuTemplate, IID_IMenuTemplate);
        EXPECT_EQ(tmpl->LoadFromFile(Text(templateFile).Get()), S_OK);
        return tmpl;
    };
    edited.menu = FromModule<IMenuMgr>("Vistaboard.so", CLSID_MenuMgr, IID_IMenuMgr);
    ASSERT_EQ(edited.menu->SetSourceManager(edited.sources.Get()), S_OK);
    ASSERT_EQ(edited.menu->CreatePages(loadTemplate().Get(), edited.aspect, 0, 0), S_OK);

    const std::string orange = edited.media.File("orange.png");
    ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "color=c=orange:size=1024x768", "-frames:v", "1", orange}));
    INT exists = 0;
    ComPtr<IMenuPage> main;
    ASSERT_EQ(edited.menu->GetMainPage(&exists, main.Out()), S_OK);
    ComPtr<IMenuLayout> layout;
    ASSERT_EQ(main->GetLayout(layout.Out()), S_OK);
    INT count = 0;
    ASSERT_EQ(layout->GetFreeElementCount(&count), S_OK);
    bool titled = false, painted = false;
    for (INT i = 0; i < count; ++i) {
        ComPtr<IUnknown> element;
        ASSERT_EQ(layout->GetFreeElement(i, element.Out()), S_OK);
        ComPtr<IMenuTextElement> text;
        ComPtr<IMenuVisionElement> vision;
        ComPtr<IMenuImageElement> image;
        INT level = -1;
        if (!titled && SUCCEEDED(element.As(IID_IMenuTextElement, text))) {
            ASSERT_EQ(text->SetText(Text("Holiday DVD").Get()), S_OK);
            titled = true;
        } else if (!painted && SUCCEEDED(element.As(IID_IMenuVisionElement, vision)) &&
                   SUCCEEDED(vision->GetLevel(&level)) && level == 0 &&
                   SUCCEEDED(element.As(IID_IMenuImageElement, image))) {
            for (INT state : {1, 0, 2}) ASSERT_EQ(image->SetSource(state, 0, Text(orange).Get()), S_OK);
            painted = true;
        }
    }
    ASSERT_TRUE(titled && painted);
    edited.Press();
    ASSERT_FALSE(HasFatalFailure());

    // Saved with its titles by the project manager, then opened as the program opens it.
    const std::string file = edited.media.File("Holiday.vdw");
    const auto makeDoc = [] { return FromModule<ILedgerly>("Ledgerly.so", CLSID_LedgerlyObj, IID_ILedgerly); };
    auto saved = makeDoc();
    ComPtr<IProjectData> part;
    ASSERT_EQ(edited.sources.As(IID_IProjectData, part), S_OK);
    ASSERT_EQ(saved->AddProjectData(part.Get()), S_OK);
    ASSERT_EQ(edited.menu.As(IID_IProjectData, part), S_OK);
    ASSERT_EQ(saved->AddProjectData(part.Get()), S_OK);
    ComPtr<IProjectDoc> document;
    ASSERT_EQ(saved.As(IID_IProjectDoc, document), S_OK);
    ASSERT_EQ(document->SaveProject(Text(file).Get()), S_OK);

    TwoTitleMenuDisc reopened;
    reopened.options = edited.options;
    reopened.aspect = edited.aspect;
    reopened.sources = FromModule<IWellspring>("Wellspring.so", CLSID_WellspringObj, IID_IWellspring);
    ASSERT_EQ(reopened.sources->SetTempPath(Text(reopened.media.Path() + "/").Get()), S_OK);
    reopened.menu = FromModule<IMenuMgr>("Vistaboard.so", CLSID_MenuMgr, IID_IMenuMgr);
    ASSERT_EQ(reopened.menu->SetSourceManager(reopened.sources.Get()), S_OK);
    auto opened = makeDoc();
    ASSERT_EQ(reopened.sources.As(IID_IProjectData, part), S_OK);
    ASSERT_EQ(opened->AddProjectData(part.Get()), S_OK);
    ASSERT_EQ(reopened.menu.As(IID_IProjectData, part), S_OK);
    ASSERT_EQ(opened->AddProjectData(part.Get()), S_OK);
    ASSERT_EQ(opened.As(IID_IProjectDoc, document), S_OK);
    ASSERT_EQ(document->LoadProject(Text(file).Get()), S_OK);
    ASSERT_EQ(reopened.menu->ApplyTemplate(loadTemplate().Get()), S_OK);
    ASSERT_EQ(reopened.menu->UpdatePages(), S_OK);
    reopened.Press();
    ASSERT_FALSE(HasFatalFailure());

    // Both discs lead alike: main menu, the title menu, a title.
    for (const auto* disc : {&edited, &reopened})
        testsupport::CheckRoutes(disc->output.Path(),
                                 {{{.press = Step::Start, .kind = DvdPlace::Menu, .buttons = 2, .vmgm = 1},
                                   {.press = Step::Button, .arg = 2, .kind = DvdPlace::Menu, .buttons = 3},
                                   {.press = Step::Button, .arg = 2, .kind = DvdPlace::Title, .title = 2}}});
    // The main menu's pictures, through its enter and play phases, are the edited ones.
    std::string after;
    for (int index : {3, 12, 20}) {
        SCOPED_TRACE(index);
        const std::string before = MainMenuPicture(edited.output.Path(), index, edited.temp);
        after = MainMenuPicture(reopened.output.Path(), index, reopened.temp);
        ASSERT_FALSE(before.empty());
        EXPECT_LT(DifferentPixels(before, after), 50);
    }
    // The orange background shows in the play phase, near the top right corner.
    ASSERT_EQ(after.size() % (720 * 3), 0u);
    const size_t corner = (size_t(10) * 720 + 700) * 3;
    EXPECT_GT(static_cast<unsigned char>(after[corner]), 200);
    EXPECT_LT(static_cast<unsigned char>(after[corner + 2]), 80);
}

// Every shipped template makes a disc in one of the four formats (the
// templates take the formats in turn), and on each of its menus every button
// can be reached with the remote's arrows from the one first lit, and every
// highlight lies inside the picture.
const std::vector<std::string> kTemplates = {"Amber",     "Midnight",  "Ocean",        "PhotoWall",
                                             "Playground", "Postcards", "Quiet",        "RedCarpet",
                                             "ReelStrip",  "SparkleParty", "Spotlight"};

TEST(VistaboardDvd, EveryShippedTemplateIsBuiltByTheTemplateCases)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(testsupport::ProgramFolder() + "/Templates"))
        if (std::filesystem::exists(entry.path() / "Template.ini")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, kTemplates);
}

// The buttons reached from `first` through the arrows' links.
std::set<int> Reachable(const std::vector<testsupport::DvdNavProbe::ButtonLinks>& links, int first)
{
    std::set<int> seen{first};
    std::vector<int> open{first};
    while (!open.empty()) {
        const int at = open.back();
        open.pop_back();
        if (at < 1 || at > int(links.size())) continue;
        const auto& l = links[at - 1];
        for (int next : {l.up, l.down, l.left, l.right})
            if (seen.insert(next).second) open.push_back(next);
    }
    return seen;
}

class EveryTemplate : public ::testing::TestWithParam<int> {};

TEST_P(EveryTemplate, BuildsAndEveryButtonIsReachableAndInsideThePicture)
{
    const int index = GetParam();
    const std::string& name = kTemplates[index];
    KvLogInit(u"VistaboardDvd.log", 0, 0, 0);
    ScratchProgram program;
    TwoTitleMenuDisc built;
    built.templateName = name;
    built.wantStandard = index % 2 ? 2 : 1;
    built.wantAspect = (index / 2) % 2;
    built.Build();
    ASSERT_FALSE(HasFatalFailure()) << name;
    const int height = built.wantStandard == 2 ? 576 : 480;

    // Each menu is reached by a path of buttons from the start; every menu
    // met is checked once.
    std::set<std::pair<bool, std::uint32_t>> menus;
    std::vector<std::vector<int>> paths{{}};
    for (size_t p = 0; p < paths.size() && p < 64; ++p) {
        testsupport::DvdNavProbe nav;
        ASSERT_TRUE(nav.Open(built.output.Path()));
        DvdPlace place = nav.Settle();
        for (int button : paths[p]) place = nav.Activate(button);
        if (place.kind != DvdPlace::Menu || !menus.insert({place.vmgm, place.navBlock}).second)
            continue;
        const auto links = nav.MenuButtonLinks();
        const auto rects = nav.MenuButtonRects();
        ASSERT_EQ(int(links.size()), place.buttons) << name;
        std::string linkText;
        for (const auto& l : links)
            linkText += " " + std::to_string(l.up) + "/" + std::to_string(l.down) + "/" + std::to_string(l.left) + "/" +
                        std::to_string(l.right);
        EXPECT_EQ(Reachable(links, std::max(1, nav.CurrentButton())).size(), links.size())
            << name << ": a button of the menu at block " << place.navBlock << " cannot be reached; up/down/left/right:"
            << linkText;
        for (const auto& r : rects) {
            EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right < 720 && r.bottom < height && r.left < r.right &&
                        r.top < r.bottom)
                << name << ": highlight " << r.left << "," << r.top << "-" << r.right << "," << r.bottom;
        }
        for (int b = 1; b <= place.buttons; ++b) {
            auto next = paths[p];
            next.push_back(b);
            paths.push_back(next);
        }
    }
    EXPECT_GE(menus.size(), 2u) << name << ": a title menu and a chapter menu at least";
}

INSTANTIATE_TEST_SUITE_P(Templates, EveryTemplate, ::testing::Range(0, int(kTemplates.size())),
                         [](const ::testing::TestParamInfo<int>& info) { return kTemplates[info.param]; });

} // namespace
