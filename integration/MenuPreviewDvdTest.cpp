// The menu preview and a real DVD player engine navigate alike: one project
// with menus (real menu model, full template, real media sources) is built
// into a DVD by the DVD output and played through libdvdnav, and the
// preview's disc logic (its real rules, over a player that only notes what
// it is asked to play) is driven by the same remote-key script. Both must
// reach the same pages and titles with the same button counts, default
// highlight, arrow-key neighbours and activation targets, and a title must
// start where the disc's chapter starts, whether the chapter was reached by a
// button or by the next and previous chapter keys.
//
// Differences the preview makes on purpose, not checked against the disc:
// - End of the last title: the preview goes back to the menu it came from
//   (play mode 0 with menus); the disc plays its titles' post commands.
// - Back during a title: the preview returns to the last menu page shown;
//   a DVD player's menu key calls the title's own (chapter) menu.
// - Stop: the preview starts the disc again at its first menu page; a DVD
//   player stops playback.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Ledgerly.h"
#include "MenuDesigner/MenuPreview.h"
#include "MenuDiscProgram.h"
#include "Pressmark.h"
#include "Scrivel.h"
#include "Vistaboard.h"
#include "Wellspring.h"
#include "testing/BuildWait.h"
#include "testing/DvdNavProbe.h"

namespace {

using menudesign::MenuPreviewPlayer;
using menudesign::THighlight;
using menudesign::TMPagePreviewMgr;
using testsupport::DvdNavProbe;
using testsupport::DvdPlace;

// Notes only the play state and where it was last asked to seek; what is in
// play the disc logic knows itself.
class NotingPlayer final : public MenuPreviewPlayer {
public:
    bool PlayMenuPage(IMenuPage*, MenuStateType, IMenuPage*, IMediaSrc*, LONGLONG) override { return true; }
    bool PlayMediaSrc(IMediaSrc*) override { return true; }
    State PlayState() const override { return m_state; }
    void Play() override { m_state = Playing; }
    void Pause() override
    {
        if (m_state == Playing) m_state = Paused;
    }
    void Resume() override { m_state = Playing; }
    void Stop() override { m_state = Stopped; }
    void Seek(double seconds, SeekMode) override { m_position = seconds; }
    void Redraw() override {}
    double Position() const { return m_position; }

private:
    State m_state = Stopped;
    double m_position = 0;
};

class PendingClock final : public menudesign::MenuPreviewClock {
public:
    void StartWatchdog(std::function<void()>) override {}
    void RunLater(int, std::function<void()> action) override { m_later.push_back(std::move(action)); }
    void Wait(int) override {}
    void RunPending()
    {
        while (!m_later.empty()) {
            auto action = std::move(m_later.front());
            m_later.erase(m_later.begin());
            action();
        }
    }

private:
    std::vector<std::function<void()>> m_later;
};

// Where a player stands, in the disc's terms: a menu with its buttons (from
// 1: frames, then buttons), the highlighted one and the arrow keys'
// neighbours (a key that stays names the button itself), or a title and
// chapter with the second where playback starts.
struct Place {
    DvdPlace::Kind kind = DvdPlace::None;
    int title = 0, part = 0;
    double start = 0;
    int buttons = 0, highlighted = 0;
    std::vector<DvdNavProbe::ButtonLinks> links;
};

std::string Describe(const Place& p)
{
    if (p.kind == DvdPlace::Title)
        return "title " + std::to_string(p.title) + " chapter " + std::to_string(p.part) + " from " +
               std::to_string(p.start) + " s";
    if (p.kind != DvdPlace::Menu) return "nowhere";
    std::string s = "menu of " + std::to_string(p.buttons) + " buttons, on " + std::to_string(p.highlighted) + ":";
    for (const auto& l : p.links)
        s += " [" + std::to_string(l.up) + " " + std::to_string(l.down) + " " + std::to_string(l.left) + " " +
             std::to_string(l.right) + "]";
    return s;
}

enum class Key { Up, Down, Left, Right, Ok, NextChapter, PrevChapter };

// The DVD through libdvdnav.
class DiscPlayer {
public:
    explicit DiscPlayer(const std::string& folder) { EXPECT_TRUE(m_nav.Open(folder)); }
    Place Start() { return Read(m_nav.Settle()); }
    Place Press(Key key)
    {
        if (key == Key::Ok) return Read(m_nav.Activate(m_nav.CurrentButton()));
        if (key == Key::NextChapter || key == Key::PrevChapter) return StepChapter(key == Key::NextChapter ? 1 : -1);
        const DvdNavProbe::Arrow arrows[] = {DvdNavProbe::Arrow::Up, DvdNavProbe::Arrow::Down, DvdNavProbe::Arrow::Left,
                                             DvdNavProbe::Arrow::Right};
        m_nav.Press(arrows[static_cast<int>(key)]);
        return Read(m_place);
    }

private:
    // A chapter key within a title: the neighbouring part of the title, which
    // a player starts where the disc says that part starts.
    Place StepChapter(int step)
    {
        DvdPlace at = m_place;
        if (at.kind == DvdPlace::Title && at.part + step >= 1 && at.part + step <= m_nav.ChapterCount(at.title))
            at.part += step;
        return Read(at);
    }
    // libdvdnav gives each part's end; a part starts where the one before ends.
    double PartStart(int title, int part)
    {
        const std::vector<std::uint64_t> ends = m_nav.ChapterTimes(title, nullptr);
        return part >= 2 && static_cast<size_t>(part - 2) < ends.size() ? ends[part - 2] / 90000.0 : 0.0;
    }
    Place Read(const DvdPlace& at)
    {
        m_place = at;
        Place p;
        p.kind = at.kind;
        p.title = at.title;
        p.part = at.part;
        if (at.kind == DvdPlace::Title) p.start = PartStart(at.title, at.part);
        if (at.kind == DvdPlace::Menu) {
            p.buttons = at.buttons;
            p.highlighted = m_nav.CurrentButton();
            p.links = m_nav.MenuButtonLinks();
        }
        return p;
    }

    DvdNavProbe m_nav;
    DvdPlace m_place;
};

// The preview's disc logic.
class PreviewPlayer {
public:
    PreviewPlayer(IMenuMgr* menus, IWellspring* sources, int aspect)
        : m_sources(sources), m_mgr(ComPtr<IMenuMgr>(menus), ComPtr<IWellspring>(sources), &m_player, m_clock, aspect,
                                    menudesign::ppmMenuThenAll, 1024, menudesign::MenuFrameHeight(aspect))
    {
    }
    Place Start()
    {
        m_mgr.StartPreview();
        return Settle();
    }
    Place Press(Key key)
    {
        switch (key) {
        case Key::Up: m_mgr.UpKey(); break;
        case Key::Down: m_mgr.DownKey(); break;
        case Key::Left: m_mgr.LeftKey(); break;
        case Key::Right: m_mgr.RightKey(); break;
        case Key::Ok: m_mgr.EnterKey(); break;
        case Key::NextChapter: m_mgr.NextChapter(); break;
        case Key::PrevChapter: m_mgr.PrevChapter(); break;
        }
        return Settle();
    }

private:
    // Lets the phases that run by themselves (enter, exit) end, as the player
    // would, until a menu loops or a title plays.
    Place Settle()
    {
        for (int i = 0; i < 20; ++i) {
            m_clock.RunPending();
            menudesign::TMenuPlayControl& control = m_mgr.Control();
            if (control.ItemType() == menudesign::pitTitle) return TitlePlace();
            if (control.ItemType() == menudesign::pitMenu && control.Phase() == MST_PLAY && m_mgr.Page())
                return MenuPlace();
            control.RcvPlayerOverMsg();
        }
        return {};
    }
    Place TitlePlace()
    {
        Place p;
        p.kind = DvdPlace::Title;
        com::ComPtr<IMediaSrc> source;
        m_mgr.Control().CurrentItem()->QueryInterface(IID_IMediaSrc, source.OutVoid());
        INT index = -1;
        m_sources->GetMediaSrcIndex(source.Get(), &index);
        p.title = index + 1;
        p.part = m_mgr.Control().ChapterIndex() + 1;
        p.start = m_player.Position();
        return p;
    }
    Place MenuPlace()
    {
        Place p;
        p.kind = DvdPlace::Menu;
        const auto& rows = m_mgr.Page()->Rows();
        int frames = 0;
        std::vector<const THighlight*> all;
        for (const auto& row : rows)
            for (const auto& h : row) {
                all.push_back(h.get());
                if (h->Kind() == menudesign::hkFrame) ++frames;
            }
        // The disc numbers the frames first, then the buttons.
        const auto number = [&](const THighlight* h) {
            return h->Kind() == menudesign::hkFrame ? h->Index() + 1 : frames + h->Index() + 1;
        };
        p.buttons = static_cast<int>(all.size());
        p.links.resize(all.size());
        for (const THighlight* h : all) {
            const int self = number(h);
            const auto to = [&](const THighlight* n) { return n ? number(n) : self; };
            p.links[self - 1] = {to(h->Up), to(h->Down), to(h->Left), to(h->Right)};
        }
        if (const THighlight* selected = m_mgr.Page()->Selected()) p.highlighted = number(selected);
        return p;
    }

    IWellspring* m_sources;
    NotingPlayer m_player;
    PendingClock m_clock;
    TMPagePreviewMgr m_mgr;
};

void ExpectSame(const Place& preview, const Place& disc, const std::string& step)
{
    SCOPED_TRACE(step + ": preview " + Describe(preview) + " / disc " + Describe(disc));
    ASSERT_EQ(preview.kind, disc.kind);
    if (disc.kind == DvdPlace::Title) {
        EXPECT_EQ(preview.title, disc.title);
        EXPECT_EQ(preview.part, disc.part);
        // The disc counts whole pictures of 29.97 a second.
        EXPECT_NEAR(preview.start, disc.start, 0.1);
        return;
    }
    EXPECT_EQ(preview.buttons, disc.buttons);
    EXPECT_EQ(preview.highlighted, disc.highlighted);
    ASSERT_EQ(preview.links.size(), disc.links.size());
    for (size_t i = 0; i < disc.links.size(); ++i) {
        EXPECT_EQ(preview.links[i].up, disc.links[i].up) << "button " << i + 1;
        EXPECT_EQ(preview.links[i].down, disc.links[i].down) << "button " << i + 1;
        EXPECT_EQ(preview.links[i].left, disc.links[i].left) << "button " << i + 1;
        EXPECT_EQ(preview.links[i].right, disc.links[i].right) << "button " << i + 1;
    }
}

TEST(MenuPreviewDvd, PreviewAndDiscReachTheSamePagesAndTitles)
{
    KvLogInit(u"MenuPreviewDvd.log", 0, 0, 0);
    ScratchProgram program;
    TwoTitleMenuDisc built;
    built.Build();
    ASSERT_FALSE(HasFatalFailure());

    // Each script is played from the start on a fresh disc and preview.
    const struct {
        const char* what;
        std::vector<Key> keys;
    } scripts[] = {
        {"Play on the main menu", {Key::Ok}},
        {"Titles, then the first title's frame, its second chapter",
         {Key::Down, Key::Ok, Key::Ok, Key::Right, Key::Ok}},
        {"Titles, then the second title's frame", {Key::Down, Key::Ok, Key::Right, Key::Ok}},
        {"Titles, then the first title's first chapter, next and previous chapter",
         {Key::Down, Key::Ok, Key::Ok, Key::Ok, Key::NextChapter, Key::PrevChapter}},
        {"Titles, then the first title's second chapter, previous and next chapter",
         {Key::Down, Key::Ok, Key::Ok, Key::Right, Key::Ok, Key::PrevChapter, Key::NextChapter}},
        {"Titles, then every arrow on the title page",
         {Key::Down, Key::Ok, Key::Down, Key::Up, Key::Left, Key::Right, Key::Right, Key::Down}},
    };
    for (const auto& script : scripts) {
        SCOPED_TRACE(script.what);
        DiscPlayer disc(built.output.Path());
        PreviewPlayer preview(built.menu.Get(), built.sources.Get(), built.aspect);
        ExpectSame(preview.Start(), disc.Start(), "start");
        int n = 0;
        for (Key key : script.keys) {
            const Place p = preview.Press(key), d = disc.Press(key);
            ExpectSame(p, d, "key " + std::to_string(++n));
            if (HasFatalFailure()) break;
        }
    }
}

} // namespace
