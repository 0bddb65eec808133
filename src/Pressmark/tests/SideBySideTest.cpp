// A disc of several titles has them encoded side by side. What a caller sees
// stays that of one title after another: the disc, the order of the steps,
// progress that only grows, Pause, Resume and Stop reaching every encoder,
// and a failing title reported once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "EncoderBudget.h"
#include "testing/BuildWait.h"
#include "testing/DvdNavProbe.h"
#include "testing/DvdRoutes.h"
#include "testing/MenuModelDouble.h"
#include "ProjectDoubles.h"
#include "ScratchProgram.h"
#include "Pressmark.h"
#include "base/WString.h"
#include "testing/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using testsupport::DvdPlace;
using Step = testsupport::RouteStep;
using testsupport::LinkDouble;
using testsupport::MenuMgrDouble;
using testsupport::MenuPageDouble;
using testsupport::OptionDouble;
using testsupport::ScratchProgram;
using testsupport::SourceDouble;
using testsupport::WellspringDouble;

// Three titles: a film with two chapters, a title set holding a slideshow,
// and a second film; a main menu with a button toward each.
struct Project {
    com::ComPtr<WellspringDouble> sources = com::MakeObject<WellspringDouble>();
    com::ComPtr<MenuMgrDouble> menus = com::MakeObject<MenuMgrDouble>();
    com::ComPtr<OptionDouble> options = com::MakeObject<OptionDouble>();

    explicit Project(LONGLONG lengthMs = 2000, const char16_t* firstId = u"opening")
    {
        auto film = com::MakeObject<SourceDouble>(MST_FILE, firstId, lengthMs);
        film->chapters = {0, lengthMs / 2};
        auto set = com::MakeObject<SourceDouble>(MST_TITLESET, u"set", 0);
        set->children.push_back(com::MakeObject<SourceDouble>(MST_SLIDESHOW, u"show", lengthMs * 3 / 4));
        auto tail = com::MakeObject<SourceDouble>(MST_FILE, u"tail", lengthMs / 2);
        sources->all = {film, set, tail};
        auto main = com::MakeObject<MenuPageDouble>(MENU_PAGE_MAIN, 0, 400, 1000, 0);
        for (int i = 0; i < 3; ++i)
            main->AddButton(100, 100 + 150 * i, 300, 80, LinkDouble{nullptr, sources->all[i].Get(), -1});
        menus->mainPage = main;
    }
    com::ComPtr<IPressmark> Make(ScratchProgram& program, int encoders)
    {
        auto pressmark = program.MakePressmark();
        com::ComPtr<IPressmarkTitleEncoders> limit;
        if (!pressmark || FAILED(pressmark->QueryInterface(IID_IPressmarkTitleEncoders, limit.OutVoid())) ||
            FAILED(limit->SetTitleEncoderLimit(encoders)) ||
            FAILED(pressmark->Initialize(static_cast<IWellspring*>(sources.Get()), static_cast<IMenuMgr*>(menus.Get()),
                                         static_cast<IProjectOption*>(options.Get()))))
            return nullptr;
        return pressmark;
    }
};

// How many encoders three titles get on this machine (its cores and free
// memory); the doubles' sources tell no picture size.
int EncodersForThree()
{
    return pressmark::TitleEncoderCountHere(3, pressmark::TitleEncoderPeakBytes(0, 0), 0);
}

struct Progress {
    PressmarkStep step;
    INT stepProc, totalProc;
    std::string name;
};

Progress Poll(IPressmark* pressmark)
{
    Progress p{DVDOS_NONE, 0, 0, {}};
    base::Bstr name;
    pressmark->GetOutputProc(&p.step, &p.stepProc, &p.totalProc, name.Out());
    p.name = base::Utf16ToUtf8(name.View());
    return p;
}

// Polls the build to its end, as the burn dialog does.
std::vector<Progress> PollToEnd(IPressmark* pressmark)
{
    std::vector<Progress> seen;
    const auto end = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < end) {
        seen.push_back(Poll(pressmark));
        if (seen.back().step == DVDOS_COMPLETE || seen.back().step == DVDOS_ERROR) break;
        std::this_thread::sleep_for(3ms);
    }
    return seen;
}

// The title files in work in the temporary folder, by name, with their sizes.
std::map<std::string, std::uintmax_t> TitleFiles(const std::string& folder)
{
    std::map<std::string, std::uintmax_t> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".mpg") files[entry.path().filename().string()] = entry.file_size();
    return files;
}

// Polls until `count` title files are being written.
bool WaitForTitleFiles(IPressmark* pressmark, const std::string& folder, size_t count)
{
    for (int i = 0; i < 4000; ++i) {
        const auto files = TitleFiles(folder);
        const bool written = std::count_if(files.begin(), files.end(), [](const auto& f) { return f.second > 0; }) >=
                             static_cast<std::ptrdiff_t>(count);
        if (written) return true;
        const PressmarkStep step = Poll(pressmark).step;
        if (step == DVDOS_COMPLETE || step == DVDOS_ERROR) return false;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

std::vector<std::string> DiscFiles(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder + "/VIDEO_TS"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct DiscShape {
    std::vector<std::string> files;
    int titles = 0;
    std::vector<int> chapters;
    std::vector<double> seconds;
};

DiscShape ShapeOf(const std::string& folder)
{
    DiscShape shape;
    shape.files = DiscFiles(folder);
    testsupport::DvdNavProbe nav;
    if (!nav.Open(folder)) return shape;
    shape.titles = nav.TitleCount();
    for (int t = 1; t <= shape.titles; ++t) {
        std::uint64_t duration = 0;
        nav.ChapterTimes(t, &duration);
        shape.chapters.push_back(nav.ChapterCount(t));
        shape.seconds.push_back(duration / 90000.0);
    }
    return shape;
}

class SideBySide : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(program.Ready()); }
    void TearDown() override { program.SetFrameDelay(0); }
    base::Bstr TempArg() const { return base::Bstr(base::Utf8ToUtf16(temp.Path() + "/")); }
    base::Bstr DvdArg(const testsupport::TempFolder& folder) const
    {
        return base::Bstr(base::Utf8ToUtf16(folder.Path()));
    }
    ScratchProgram program;
    testsupport::TempFolder temp;
};

// The disc built side by side equals the one built one title after another:
// the same files, titles, chapters and lengths, and its menu leads to each
// title. The steps come in the one-at-a-time order and no progress figure
// goes back within its step.
TEST_F(SideBySide, DiscAndStepsEqualOneAtATime)
{
    testsupport::TempFolder oneByOne, sideBySide;
    std::map<int, std::vector<Progress>> polls;
    for (int encoders : {1, 3}) {
        SCOPED_TRACE(encoders);
        Project project;
        auto pressmark = project.Make(program, encoders);
        ASSERT_TRUE(pressmark);
        program.TakeLog();
        ASSERT_EQ(pressmark->Start(TempArg().Get(), DvdArg(encoders == 1 ? oneByOne : sideBySide).Get()), S_OK);
        polls[encoders] = PollToEnd(pressmark.Get());
        ASSERT_EQ(polls[encoders].back().step, DVDOS_COMPLETE);
        pressmark->Stop();
        EXPECT_TRUE(std::filesystem::is_empty(temp.Path()));
        // Each encoder has a frame engine of its own, asked for its streams once.
        const std::string log = program.TakeLog();
        size_t engines = 0;
        for (size_t at = log.find("video "); at != std::string::npos; at = log.find("video ", at + 1)) ++engines;
        EXPECT_EQ(engines, encoders == 1 ? 1u : static_cast<size_t>(EncodersForThree())) << log;
    }

    const DiscShape one = ShapeOf(oneByOne.Path()), side = ShapeOf(sideBySide.Path());
    EXPECT_EQ(side.files, one.files);
    ASSERT_EQ(one.titles, 3);
    EXPECT_EQ(side.titles, one.titles);
    EXPECT_EQ(side.chapters, one.chapters);
    EXPECT_EQ(side.chapters, (std::vector<int>{2, 1, 1}));
    ASSERT_EQ(side.seconds.size(), one.seconds.size());
    for (size_t t = 0; t < one.seconds.size(); ++t) EXPECT_NEAR(side.seconds[t], one.seconds[t], 0.1) << t;
    for (int button = 1; button <= 3; ++button) {
        SCOPED_TRACE(button);
        testsupport::CheckRoutes(sideBySide.Path(),
                                 {{{.press = Step::Start, .kind = DvdPlace::Menu, .buttons = 3, .vmgm = 1},
                                   {.press = Step::Button, .arg = button, .kind = DvdPlace::Title, .title = button}}});
    }

    // One title after another the steps are: the film, the slideshow, the
    // second film, the menus, the structure, the end. Polling may miss a
    // step, never reorder them.
    const std::vector<PressmarkStep> order = {
        DVDOS_NONE,     DVDOS_CREATEVIDEOFILE, DVDOS_CREATESLIDESHOWFILE, DVDOS_CREATEVIDEOFILE, DVDOS_CREATEMENUFILE,
        DVDOS_BUILDDVD, DVDOS_COMPLETE};
    const auto phase = [](PressmarkStep step) {
        return step == DVDOS_CREATESLIDESHOWFILE ? static_cast<int>(DVDOS_CREATEVIDEOFILE) : static_cast<int>(step);
    };
    for (const auto& [encoders, seen] : polls) {
        SCOPED_TRACE(encoders);
        size_t at = 0;
        for (size_t i = 0; i < seen.size(); ++i) {
            if (i > 0 && seen[i].step == seen[i - 1].step) continue;
            while (at < order.size() && order[at] != seen[i].step) ++at;
            ASSERT_LT(at, order.size()) << "step " << seen[i].step << " at poll " << i;
        }
        for (size_t i = 1; i < seen.size(); ++i) {
            EXPECT_GE(seen[i].totalProc, seen[i - 1].totalProc) << "poll " << i;
            if (phase(seen[i].step) == phase(seen[i - 1].step)) {
                EXPECT_GE(seen[i].stepProc, seen[i - 1].stepProc) << "poll " << i << " step " << seen[i].step;
            }
        }
    }
}

// A source that is two titles of the disc has one file, encoded once: two
// encoders never write the same file.
TEST_F(SideBySide, SourceListedTwiceIsEncodedOnce)
{
    testsupport::TempFolder output;
    Project project;
    project.sources->all[1] = project.sources->all[0];
    project.menus->mainPage = nullptr;
    auto pressmark = project.Make(program, 3);
    ASSERT_TRUE(pressmark);
    program.TakeLog();
    ASSERT_EQ(pressmark->Start(TempArg().Get(), DvdArg(output).Get()), S_OK);
    const std::vector<Progress> seen = PollToEnd(pressmark.Get());
    ASSERT_EQ(seen.back().step, DVDOS_COMPLETE);
    pressmark->Stop();
    const std::string log = program.TakeLog();
    const size_t first = log.find("source opening");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("source opening", first + 1), std::string::npos) << log;
    const DiscShape shape = ShapeOf(output.Path());
    EXPECT_EQ(shape.titles, 3);
    EXPECT_EQ(shape.chapters, (std::vector<int>{2, 2, 1}));
}

// Stop while three titles are encoded ends every one of them: the build
// reports the stop as before and leaves no file behind.
TEST_F(SideBySide, StopEndsEveryRunningTitle)
{
    testsupport::TempFolder output;
    Project project(6000);
    program.SetFrameDelay(15);
    auto pressmark = project.Make(program, 3);
    ASSERT_TRUE(pressmark);
    ASSERT_EQ(pressmark->Start(TempArg().Get(), DvdArg(output).Get()), S_OK);
    ASSERT_TRUE(WaitForTitleFiles(pressmark.Get(), temp.Path(), EncodersForThree()));
    EXPECT_EQ(pressmark->Stop(), S_OK);
    EXPECT_EQ(Poll(pressmark.Get()).step, DVDOS_STOP);
    EXPECT_TRUE(std::filesystem::is_empty(temp.Path()));
    std::this_thread::sleep_for(100ms); // nothing writes on afterwards
    EXPECT_TRUE(std::filesystem::is_empty(temp.Path()));
    EXPECT_FALSE(std::filesystem::exists(output.Path() + "/VIDEO_TS"));

    // The object builds again, and a pause, a resume and a stop of the old
    // build do not linger in the new one.
    program.SetFrameDelay(0);
    ASSERT_EQ(pressmark->Start(TempArg().Get(), DvdArg(output).Get()), S_OK);
    EXPECT_EQ(WaitForEnd(pressmark.Get()), DVDOS_COMPLETE);
    pressmark->Stop();
}

// Pause holds every running title: no file grows and the progress stands
// until Resume, after which the build completes.
TEST_F(SideBySide, PauseHoldsEveryRunningTitle)
{
    testsupport::TempFolder output;
    Project project(6000);
    program.SetFrameDelay(10);
    auto pressmark = project.Make(program, 3);
    ASSERT_TRUE(pressmark);
    ASSERT_EQ(pressmark->Start(TempArg().Get(), DvdArg(output).Get()), S_OK);
    ASSERT_TRUE(WaitForTitleFiles(pressmark.Get(), temp.Path(), EncodersForThree()));
    ASSERT_EQ(pressmark->Pause(), S_OK);
    std::this_thread::sleep_for(300ms); // the pictures in work reach their files
    const auto held = TitleFiles(temp.Path());
    const Progress before = Poll(pressmark.Get());
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(TitleFiles(temp.Path()), held);
    const Progress after = Poll(pressmark.Get());
    EXPECT_EQ(after.totalProc, before.totalProc);
    EXPECT_EQ(after.step, before.step);
    ASSERT_EQ(pressmark->Resume(), S_OK);
    program.SetFrameDelay(0);
    EXPECT_EQ(WaitForEnd(pressmark.Get()), DVDOS_COMPLETE);
    pressmark->Stop();
    EXPECT_EQ(ShapeOf(output.Path()).titles, 3);
}

// A title that fails ends the others' files at once; the build fails once,
// naming that title, and leaves no title file.
TEST_F(SideBySide, FailingTitleEndsTheOthers)
{
    testsupport::TempFolder output;
    // Ten minutes a title at 20 ms a picture: only a stop ends the others soon.
    Project project(600000, u"broken");
    program.SetFrameDelay(20);
    auto pressmark = project.Make(program, 3);
    ASSERT_TRUE(pressmark);
    program.TakeLog();
    ASSERT_EQ(pressmark->Start(TempArg().Get(), DvdArg(output).Get()), S_OK);
    EXPECT_EQ(WaitForEnd(pressmark.Get(), 60s), DVDOS_ERROR);
    const Progress end = Poll(pressmark.Get());
    EXPECT_EQ(end.step, DVDOS_ERROR);
    EXPECT_EQ(end.name, "broken.mpg");
    EXPECT_TRUE(TitleFiles(temp.Path()).empty());
    EXPECT_FALSE(std::filesystem::exists(output.Path() + "/VIDEO_TS"));
    if (EncodersForThree() == 3) {
        const std::string log = program.TakeLog();
        EXPECT_NE(log.find("source show"), std::string::npos) << log;
        EXPECT_NE(log.find("source tail"), std::string::npos) << log;
    }
    pressmark->Stop();
}

} // namespace
