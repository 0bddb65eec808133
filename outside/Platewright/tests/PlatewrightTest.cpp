/*
 * Exercises the library through its public interfaces with real tools: ffmpeg makes short clips,
 * spumux and dvdauthor do the building, and the results are read back with spuunmux and a
 * libdvdnav probe. The helpers create clips, button pictures and a muxed two-button menu in a
 * temporary folder. The disc tests then fill an author object, build it and follow routes from the
 * start through the menu. The rest check the muxer's output and the inputs that either builder
 * must refuse.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <filesystem>

#include "testing/DvdNavProbe.h"
#include "testing/DvdRoutes.h"
#include "Platewright.h"
#include "base/File.h"
#include "base/WString.h"
#include "com/ComPtr.h"
#include "testing/TestSupport.h"

namespace {

using testsupport::DvdPlace;
using Step = testsupport::RouteStep;

// Takes UTF-8. The temporary lives until the end of the full expression, so B(x).Get() is valid as
// a call argument but must not be stored.
base::Bstr B(const std::string& s)
{
    return base::Bstr(base::Utf8ToUtf16(s));
}

// A one-second NTSC DVD clip of a test pattern with a tone.
std::string MakeClip(const testsupport::TempFolder& folder, const std::string& name, const std::string& pattern)
{
    // The size and rate are appended to the pattern as its first options, so it must be a bare
    // source name such as "testsrc". Both sources are endless, and "-t 1" is what ends the clip. A
    // failure is recorded but the path is still returned.
    const std::string path = folder.File(name);
    EXPECT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", pattern + "=size=720x480:rate=30000/1001", "-f", "lavfi",
                                     "-i", "sine=frequency=440:sample_rate=48000", "-t", "1", "-target", "ntsc-dvd",
                                     "-b:v", "1500k", path}));
    return path;
}

// A highlight picture: an opaque rectangle inside a transparent border.
std::string MakeButtonPicture(const testsupport::TempFolder& folder, const std::string& name)
{
    QImage picture(40, 20, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    // Leaves a border of 4 pixels, so the opaque part is 32 by 12. Scaled to a rectangle of 200 by
    // 60 the factors are 5 and 3, which puts the shape at columns 20 to 179 and rows 12 to 47 of
    // the highlight.
    for (int y = 4; y < 16; ++y)
        for (int x = 4; x < 36; ++x) picture.setPixel(x, y, qRgba(255, 255, 255, 255));
    const std::string path = folder.File(name);
    EXPECT_TRUE(picture.save(QString::fromStdString(path), "PNG"));
    return path;
}

// Entries 7 and 11, counted from 0, are opaque red and opaque blue. They differ clearly from each
// other, so a test can tell the selected picture from the activated one.
DWORD kColors[SPU_COLOR_TABLE_SIZE] = {0x00808080, 0x0000FF00, 0x00FF0000, 0x000000FF, 0x00FF00FF, 0x00010101,
                                       0x00506080, 0xFFFF0000, 0x00000000, 0x00010101, 0x00FFC800, 0xFF0000FF};

template <typename T>
com::ComPtr<T> Create(REFCLSID id)
{
    com::ComPtr<T> object;
    // Only records a failure, so the caller may still receive a null pointer.
    EXPECT_EQ(PwCreateObject(id, object.OutVoid()), S_OK);
    return object;
}

// Describes the clips MakeClip produces, such as 720 by 480 NTSC video and 48000 Hz sound. Menus
// and titles share it because their clips come from the same helper.
void SetAttributes(IDvdVideoAttributes* video, IDvdAudioAttributes* audio)
{
    EXPECT_EQ(video->SetVideoFormat(DVD_VIDEO_NTSC), S_OK);
    EXPECT_EQ(video->SetAspect(DVD_ASPECT_4_3), S_OK);
    EXPECT_EQ(video->SetWidth(720), S_OK);
    EXPECT_EQ(video->SetHeight(480), S_OK);
    EXPECT_EQ(audio->SetAudioFormat(DVD_AUDIO_AC3), S_OK);
    EXPECT_EQ(audio->SetChannels(2), S_OK);
    EXPECT_EQ(audio->SetSampleRate(48000), S_OK);
    EXPECT_EQ(audio->SetLanguage(u"EN"), S_OK);
}

// links: up, down, left, right of each button, or none to leave them to spumux.
void MuxTwoButtons(const testsupport::TempFolder& folder, const std::string& from, const std::string& to,
                   const std::vector<std::vector<INT>>& links = {})
{
    // The ASSERT macros below return from this helper only; the calling test goes on and would
    // then fail for want of the muxed file.
    auto muxer = Create<ISpuMuxer>(CLSID_SpuMuxer);
    muxer->SetWidth(720);
    muxer->SetHeight(480);
    muxer->SetMode(0);
    const LONG rects[2][4] = {{100, 100, 299, 159}, {100, 201, 299, 259}};
    for (int i = 0; i < 2; ++i) {
        com::ComPtr<ISpuItem> item;
        ASSERT_EQ(muxer->AddHighlight(0, rects[i], item.Out()), S_OK);
        ASSERT_EQ(item->SetFile(B(MakeButtonPicture(folder, "b" + std::to_string(i) + ".png")).Get()), S_OK);
        // Links are either absent or hold a row of four for each of the two buttons.
        if (!links.empty()) ASSERT_EQ(item->SetNeighbours(links[i][0], links[i][1], links[i][2], links[i][3]), S_OK);
    }
    ASSERT_EQ(muxer->Build(B(from).Get(), B(to).Get(), kColors), S_OK);
}

// Keeps the number of progress calls and the last pair of values for the test to compare. The
// reference counts are fixed numbers, so Release never destroys the object.
struct Progress : IDVDBuildEvent {
    int calls = 0, lastDone = -1, lastTotal = -1;
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT OnBuildProgress(INT, INT done, INT total, INT) override
    {
        ++calls;
        lastDone = done;
        lastTotal = total;
        return S_OK;
    }
    HRESULT OnBuildNotify(INT, INT) override { return S_OK; }
};

// A menu with two buttons leading to two titles, chapters on the first: the
// DVD opens in libdvdnav, starts in the menu and each button lands in its title.
TEST(Platewright, MenuDiscNavigatesAsBuilt)
{
    testsupport::TempFolder folder;
    const std::string title1 = MakeClip(folder, "t1.mpg", "testsrc");
    const std::string title2 = MakeClip(folder, "t2.mpg", "smptebars");
    const std::string menuRaw = MakeClip(folder, "menu-raw.mpg", "rgbtestsrc");
    const std::string menu = folder.File("menu.mpg");
    // The menu clip must carry its highlights before the author gets it, because the chain's
    // buttons only supply the commands for them.
    MuxTwoButtons(folder, menuRaw, menu);

    auto author = Create<IDvdAuthor>(CLSID_DvdAuthor);
    Progress progress;
    author->SetBuildEvent(&progress);
    com::ComPtr<IDvdVmgm> vmgm;
    ASSERT_EQ(author->GetVMGM(vmgm.Out()), S_OK);
    // Runs when the disc starts and is what makes the first step of each route arrive in menu 1 of
    // the video manager.
    ASSERT_EQ(vmgm->SetFPCCommand(u"g0=0; g1=1; jump vmgm menu 1;"), S_OK);
    com::ComPtr<IDvdMenuDomain> menus;
    ASSERT_EQ(vmgm->GetMenuDomain(menus.Out()), S_OK);
    com::ComPtr<IDvdVideoAttributes> video;
    com::ComPtr<IDvdAudioAttributes> audio;
    menus->GetVideoAttributes(video.Out());
    menus->GetAudioAttributes(audio.Out());
    SetAttributes(video.Get(), audio.Get());
    com::ComPtr<IDvdPgc> pgc;
    ASSERT_EQ(menus->AddPgc(pgc.Out()), S_OK);
    ASSERT_EQ(pgc->SetEntry(DVD_ENTRY_TITLE), S_OK);
    // The out pointer may be null when the caller has nothing more to set on the VOB.
    ASSERT_EQ(pgc->AddVob(B(menu).Get(), 0, nullptr), S_OK);
    // The menu clip lasts one second; jumping back to itself keeps the menu on screen until a
    // button is pressed.
    ASSERT_EQ(pgc->SetPostCommand(B("jump menu 1;").Get()), S_OK);
    // The order must match the muxer's highlights: the first command belongs to the upper
    // rectangle, button 1, and the next to button 2.
    ASSERT_EQ(pgc->AddButton(0, B("jump title 1;").Get(), nullptr), S_OK);
    ASSERT_EQ(pgc->AddButton(0, B("g1=1; jump title 2;").Get(), nullptr), S_OK);
    com::ComPtr<IDvdPgcList> list;
    ASSERT_EQ(menus->GetPgcList(list.Out()), S_OK);
    EXPECT_EQ(list->GetCount(), 1);

    // Two times make two chapters. The empty string leaves SetChapters uncalled for the second
    // title, which must then come out as a single chapter.
    const std::pair<std::string, const char*> titles[] = {{title1, "00:00:00.000, 00:00:00.500"}, {title2, ""}};
    for (const auto& [file, chapters] : titles) {
        com::ComPtr<IDvdTitleSet> set;
        ASSERT_EQ(author->AddTitleSet(set.Out()), S_OK);
        com::ComPtr<IDvdTitleDomain> domain;
        ASSERT_EQ(set->GetTitleDomain(domain.Out()), S_OK);
        com::ComPtr<IDvdVideoAttributes> tv;
        com::ComPtr<IDvdAudioAttributes> ta;
        domain->GetVideoAttributes(tv.Out());
        domain->GetAudioAttributes(ta.Out());
        SetAttributes(tv.Get(), ta.Get());
        com::ComPtr<IDvdPgc> titlePgc;
        ASSERT_EQ(domain->GetTitlePgc(titlePgc.Out()), S_OK);
        com::ComPtr<IDvdVob> vob;
        ASSERT_EQ(titlePgc->AddVob(B(file).Get(), 0, vob.Out()), S_OK);
        if (*chapters) ASSERT_EQ(vob->SetChapters(B(chapters).Get()), S_OK);
        // Sends playback back to the menu when the title ends.
        ASSERT_EQ(titlePgc->SetPostCommand(B("call vmgm menu 1;").Get()), S_OK);
    }
    const std::string dvd = folder.File("DVD");
    ASSERT_EQ(author->Build(B(dvd).Get()), S_OK);
    EXPECT_TRUE(base::FileExists(dvd + "/VIDEO_TS/VIDEO_TS.IFO"));
    // The last report must be a complete one, and at least two must have arrived, so a single
    // report at the end is not enough.
    EXPECT_EQ(progress.lastDone, progress.lastTotal);
    EXPECT_GE(progress.calls, 2);

    testsupport::DvdNavProbe nav;
    ASSERT_TRUE(nav.Open(dvd));
    // Each title set adds one title, so two sets give two titles, in the order they were added.
    EXPECT_EQ(nav.TitleCount(), 2);
    EXPECT_EQ(nav.ChapterCount(1), 2);
    EXPECT_EQ(nav.ChapterCount(2), 1);
    // Each inner list is a route of its own from the start of the disc. The first presses button 2
    // and must land in title 2, the second presses button 1 and must land in title 1.
    testsupport::CheckRoutes(dvd, {
                                      {{.press = Step::Start, .kind = DvdPlace::Menu, .buttons = 2, .vmgm = 1},
                                       {.press = Step::Button, .arg = 2, .kind = DvdPlace::Title, .title = 2}},
                                      {{.press = Step::Start, .kind = DvdPlace::Menu},
                                       {.press = Step::Button, .arg = 1, .kind = DvdPlace::Title, .title = 1}},
                                  });
}

// A full count of title sets, where dvdauthor's jump pad no longer fits: the
// menu's buttons reach a chapter of the last title and of the first, and a
// title's end reaches the menu again.
TEST(Platewright, MenuReachesChaptersOfEveryTitleSet)
{
    testsupport::TempFolder folder;
    const std::string clip = MakeClip(folder, "t.mpg", "testsrc");
    const std::string menuRaw = MakeClip(folder, "menu-raw.mpg", "rgbtestsrc");
    const std::string menu = folder.File("menu.mpg");
    MuxTwoButtons(folder, menuRaw, menu);

    auto author = Create<IDvdAuthor>(CLSID_DvdAuthor);
    com::ComPtr<IDvdVmgm> vmgm;
    ASSERT_EQ(author->GetVMGM(vmgm.Out()), S_OK);
    // Leaves g1 alone, unlike the disc in the test above, because the second button here depends
    // on its being 0.
    ASSERT_EQ(vmgm->SetFPCCommand(u"jump vmgm menu 1;"), S_OK);
    com::ComPtr<IDvdMenuDomain> menus;
    ASSERT_EQ(vmgm->GetMenuDomain(menus.Out()), S_OK);
    com::ComPtr<IDvdVideoAttributes> video;
    com::ComPtr<IDvdAudioAttributes> audio;
    menus->GetVideoAttributes(video.Out());
    menus->GetAudioAttributes(audio.Out());
    SetAttributes(video.Get(), audio.Get());
    com::ComPtr<IDvdPgc> pgc;
    ASSERT_EQ(menus->AddPgc(pgc.Out()), S_OK);
    ASSERT_EQ(pgc->SetEntry(DVD_ENTRY_TITLE), S_OK);
    ASSERT_EQ(pgc->AddVob(B(menu).Get(), 0, nullptr), S_OK);
    ASSERT_EQ(pgc->SetPostCommand(B("jump menu 1;").Get()), S_OK);
    // Both buttons aim at chapter 2, not the start of a title, so a jump that loses its chapter
    // would be noticed.
    ASSERT_EQ(pgc->AddButton(0, B("g1=1; jump title 99 chapter 2;").Get(), nullptr), S_OK);
    // A conditional jump has to survive as well. It is taken only while g1 is 0, which holds as
    // long as the first button, which sets g1 to 1, has not been pressed in the same route.
    ASSERT_EQ(pgc->AddButton(0, B("if (g1==0) jump title 1 chapter 2;").Get(), nullptr), S_OK);
    // DVD-Video allows at most 99 title sets. All of them use the same clip, which is enough here
    // because the routes check title and chapter numbers, not the picture.
    for (int t = 1; t <= 99; ++t) {
        com::ComPtr<IDvdTitleSet> set;
        ASSERT_EQ(author->AddTitleSet(set.Out()), S_OK);
        com::ComPtr<IDvdTitleDomain> domain;
        ASSERT_EQ(set->GetTitleDomain(domain.Out()), S_OK);
        com::ComPtr<IDvdVideoAttributes> tv;
        com::ComPtr<IDvdAudioAttributes> ta;
        domain->GetVideoAttributes(tv.Out());
        domain->GetAudioAttributes(ta.Out());
        SetAttributes(tv.Get(), ta.Get());
        com::ComPtr<IDvdPgc> titlePgc;
        ASSERT_EQ(domain->GetTitlePgc(titlePgc.Out()), S_OK);
        com::ComPtr<IDvdVob> vob;
        ASSERT_EQ(titlePgc->AddVob(B(clip).Get(), 0, vob.Out()), S_OK);
        ASSERT_EQ(vob->SetChapters(B("00:00:00.000, 00:00:00.500").Get()), S_OK);
        ASSERT_EQ(titlePgc->SetPostCommand(B("call vmgm menu 1;").Get()), S_OK);
    }
    const std::string dvd = folder.File("DVD");
    ASSERT_EQ(author->Build(B(dvd).Get()), S_OK);
    // The first route goes on past the jump: after title 99 has played out, its closing command
    // must bring the player back to the video manager's menu. The second starts afresh, so g1 is
    // untouched when button 2 is pressed.
    testsupport::CheckRoutes(dvd,
                             {
                                 {{.press = Step::Start, .kind = DvdPlace::Menu, .buttons = 2, .vmgm = 1},
                                  {.press = Step::Button, .arg = 1, .kind = DvdPlace::Title, .title = 99, .part = 2},
                                  {.press = Step::PlayOn, .arg = 99, .kind = DvdPlace::Menu, .vmgm = 1}},
                                 {{.press = Step::Start, .kind = DvdPlace::Menu},
                                  {.press = Step::Button, .arg = 2, .kind = DvdPlace::Title, .title = 1, .part = 2}},
                             });
}

// The highlight pictures reach the subpicture stream: its selected and
// activated pictures carry the table's colours 7 and 11 inside the rectangles.
TEST(Platewright, HighlightsCarryTheirRectanglesAndColours)
{
    testsupport::TempFolder folder;
    const std::string raw = MakeClip(folder, "raw.mpg", "testsrc");
    const std::string muxed = folder.File("muxed.mpg");
    MuxTwoButtons(folder, raw, muxed);
    // Splits the muxed file back into pictures and an XML script, all named with the prefix "out",
    // so the checks see what is in the stream and not what the muxer meant to write.
    ASSERT_TRUE(testsupport::Run({"spuunmux", "-F", "NTSC", "-o", folder.File("out"), muxed}));
    std::string script;
    ASSERT_TRUE(base::ReadFileText(folder.File("out.xml"), script));
    EXPECT_NE(script.find("x0=\"100\" y0=\"100\" x1=\"299\" y1=\"159\""), std::string::npos) << script;
    // The rectangle was given with its top at 201; the even start of field pairs makes it 200.
    EXPECT_NE(script.find("x0=\"100\" y0=\"200\" x1=\"299\" y1=\"259\""), std::string::npos) << script;
    // spuunmux names the pictures of the first subpicture out00001*.png.
    bool sawSelected = false, sawActivated = false;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        // The folder also holds the button pictures b0.png and b1.png; only names beginning with
        // "out" come from the stream.
        if (entry.path().extension() != ".png" || entry.path().filename().string().rfind("out", 0) != 0) continue;
        QImage picture(QString::fromStdString(entry.path().string()));
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb p = picture.pixel(x, y);
                // Skips the transparent surroundings, whose colour says nothing about the
                // highlights.
                if (qAlpha(p) < 128) continue;
                // Limits, not exact values: a DVD palette stores colours as YCbCr, so red and blue
                // may come back slightly changed.
                if (qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60) sawSelected = true;
                if (qBlue(p) > 200 && qRed(p) < 60 && qGreen(p) < 60) sawActivated = true;
            }
    }
    EXPECT_TRUE(sawSelected);
    EXPECT_TRUE(sawActivated);
}

// Neighbours given to the muxer are the ones on the disc; a key without one
// stays on its button.
TEST(Platewright, HighlightsCarryTheNeighboursGiven)
{
    testsupport::TempFolder folder;
    const std::string raw = MakeClip(folder, "raw.mpg", "testsrc");
    const std::string muxed = folder.File("muxed.mpg");
    // Right from the first button to the second, whatever spumux would choose.
    MuxTwoButtons(folder, raw, muxed, {{-1, -1, -1, 1}, {-1, -1, 0, -1}});
    ASSERT_TRUE(testsupport::Run({"spuunmux", "-F", "NTSC", "-o", folder.File("out"), muxed}));
    std::string script;
    ASSERT_TRUE(base::ReadFileText(folder.File("out.xml"), script));
    // The first button was given -1, -1, -1, 1. Each -1 becomes its own number, 1, and index 1
    // becomes button 2.
    EXPECT_NE(script.find("up=\"1\" down=\"1\" left=\"1\" right=\"2\""), std::string::npos) << script;
    // The second was given -1, -1, 0, -1: left leads to button 1 and the other keys stay on 2.
    EXPECT_NE(script.find("up=\"2\" down=\"2\" left=\"1\" right=\"2\""), std::string::npos) << script;
}

TEST(Platewright, MuxerRefusesNeighboursBeyondItsHighlights)
{
    testsupport::TempFolder folder;
    const std::string raw = MakeClip(folder, "raw.mpg", "testsrc");
    auto muxer = Create<ISpuMuxer>(CLSID_SpuMuxer);
    const LONG rect[4] = {100, 100, 299, 159};
    com::ComPtr<ISpuItem> item;
    ASSERT_EQ(muxer->AddHighlight(0, rect, item.Out()), S_OK);
    ASSERT_EQ(item->SetFile(B(MakeButtonPicture(folder, "b.png")).Get()), S_OK);
    // With a single highlight only index 0 and -1 are valid, so 1 is the first index out of range.
    // The call still succeeds because the item does not know how many highlights there are; Build
    // refuses it.
    ASSERT_EQ(item->SetNeighbours(1, -1, -1, -1), S_OK);
    EXPECT_EQ(muxer->Build(B(raw).Get(), B(folder.File("muxed.mpg")).Get(), kColors), E_INVALIDARG);
}

TEST(Platewright, MuxerCopiesWithoutHighlightsAndFailsOnABrokenPicture)
{
    testsupport::TempFolder folder;
    const std::string raw = MakeClip(folder, "raw.mpg", "testsrc");
    auto plain = Create<ISpuMuxer>(CLSID_SpuMuxer);
    ASSERT_EQ(plain->Build(B(raw).Get(), B(folder.File("copy.mpg")).Get(), kColors), S_OK);
    // Without highlights the muxer copies the file, so the sizes must agree.
    EXPECT_EQ(base::FileSize(folder.File("copy.mpg")), base::FileSize(raw));

    ASSERT_TRUE(base::WriteFileText(folder.File("broken.png"), "not a picture"));
    // One picture exists but is no image, the other does not exist. SetFile takes both, and Build
    // fails when it loads them.
    for (const std::string& picture : {folder.File("broken.png"), folder.File("missing.png")}) {
        auto muxer = Create<ISpuMuxer>(CLSID_SpuMuxer);
        const LONG rect[4] = {10, 10, 50, 50};
        com::ComPtr<ISpuItem> item;
        ASSERT_EQ(muxer->AddHighlight(0, rect, item.Out()), S_OK);
        item->SetFile(B(picture).Get());
        EXPECT_EQ(muxer->Build(B(raw).Get(), B(folder.File("out.mpg")).Get(), kColors), E_FAIL);
        // The target must be absent after a failure, so that no caller takes a partial file for a
        // finished one.
        EXPECT_FALSE(base::FileExists(folder.File("out.mpg")));
    }
    auto stopped = Create<ISpuMuxer>(CLSID_SpuMuxer);
    // Stopping before the build must count, and the same valid source as above shows that nothing
    // else causes the refusal.
    stopped->Stop();
    EXPECT_EQ(stopped->Build(B(raw).Get(), B(folder.File("out.mpg")).Get(), kColors), E_ABORT);
    // Left and right are equal, which the muxer takes as an empty rectangle. The refusal comes
    // from AddHighlight, which the earlier Stop does not affect.
    const LONG empty[4] = {50, 50, 50, 80};
    com::ComPtr<ISpuItem> item;
    EXPECT_EQ(stopped->AddHighlight(0, empty, item.Out()), E_INVALIDARG);
}

// Discs dvdauthor cannot build, and VOB names it would run as commands, are
// refused before it runs; nothing is written.
TEST(Platewright, RefusesDiscsItCannotBuild)
{
    testsupport::TempFolder folder;
    const std::string clip = MakeClip(folder, "c.mpg", "testsrc");
    // The file really exists, so its refusal can only come from the name, which dvdauthor would
    // take as a command to read from.
    ASSERT_TRUE(base::WriteFileText(folder.File("x |"), "x"));
    // Present and harmlessly named, so it passes the early checks and fails only once dvdauthor
    // reads it. That is why its case expects E_FAIL where the others expect E_INVALIDARG.
    ASSERT_TRUE(base::WriteFileText(folder.File("noise.mpg"), std::string(100000, '\x5a')));
    struct Case {
        const char* what;
        std::string vob;
        bool entryRootInVmgm;
        HRESULT expected;
    };
    const Case cases[] = {
        {"missing VOB", folder.File("none.mpg"), false, E_INVALIDARG},
        {"VOB read as a command", folder.File("x |"), false, E_INVALIDARG},
        {"root entry in the video manager", clip, true, E_INVALIDARG},
        {"VOB that dvdauthor cannot read", folder.File("noise.mpg"), false, E_FAIL},
    };
    // Each case has a new author but shares the target folder, so the absence checks also cover
    // what earlier cases left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto author = Create<IDvdAuthor>(CLSID_DvdAuthor);
        com::ComPtr<IDvdTitleSet> set;
        ASSERT_EQ(author->AddTitleSet(set.Out()), S_OK);
        com::ComPtr<IDvdTitleDomain> domain;
        set->GetTitleDomain(domain.Out());
        com::ComPtr<IDvdPgc> pgc;
        domain->GetTitlePgc(pgc.Out());
        pgc->AddVob(B(c.vob).Get(), 0, nullptr);
        // The title and the menu both use a good clip here, which leaves the root entry as the
        // only ground for refusal.
        if (c.entryRootInVmgm) {
            com::ComPtr<IDvdVmgm> vmgm;
            author->GetVMGM(vmgm.Out());
            com::ComPtr<IDvdMenuDomain> menus;
            vmgm->GetMenuDomain(menus.Out());
            com::ComPtr<IDvdPgc> menu;
            menus->AddPgc(menu.Out());
            menu->SetEntry(DVD_ENTRY_ROOT);
            menu->AddVob(B(clip).Get(), 0, nullptr);
        }
        EXPECT_EQ(author->Build(B(folder.File("DVD")).Get()), c.expected);
        // Holds for the case that reaches dvdauthor too: a failed run must leave neither disc
        // folder behind.
        EXPECT_FALSE(base::DirectoryExists(folder.File("DVD/VIDEO_TS")));
        EXPECT_FALSE(base::DirectoryExists(folder.File("DVD/AUDIO_TS")));
    }
    auto empty = Create<IDvdAuthor>(CLSID_DvdAuthor);
    // An author without any title set has nothing to build.
    EXPECT_EQ(empty->Build(B(folder.File("DVD")).Get()), E_INVALIDARG);
    // Fills the object up to the limit, so 99 sets must be accepted and only the next one refused.
    for (int i = 0; i < 99; ++i) {
        com::ComPtr<IDvdTitleSet> set;
        ASSERT_EQ(empty->AddTitleSet(set.Out()), S_OK);
    }
    com::ComPtr<IDvdTitleSet> hundredth;
    EXPECT_EQ(empty->AddTitleSet(hundredth.Out()), E_FAIL);
    empty->Stop();
    // The sets hold no VOBs, yet the result is E_ABORT: an earlier Stop takes precedence over the
    // state of the model.
    EXPECT_EQ(empty->Build(B(folder.File("DVD")).Get()), E_ABORT);
}

} // namespace
