// Plays a DVD-Video folder through libdvdnav the way a player does, to see
// where its navigation leads.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

struct dvdnav_s;

namespace testsupport {

// Where playback stands once it has settled.
struct DvdPlace {
    enum Kind { None, Title, Menu } kind = None;
    bool vmgm = false; // a menu of the video manager (else of a title set)
    int titleSet = 0;  // the title set of a title or title-set menu
    int title = 0;     // title number (Title)
    int part = 0;      // chapter (Title)
    int buttons = 0;   // highlights of the menu (Menu)
    int pgcNumber = 0; // program chain number in its domain
    std::uint32_t navBlock = 0; // where a menu's first navigation packet lies: tells menus apart
};

class DvdNavProbe {
public:
    DvdNavProbe() = default;
    DvdNavProbe(const DvdNavProbe&) = delete;
    DvdNavProbe& operator=(const DvdNavProbe&) = delete;
    ~DvdNavProbe();

    bool Open(const std::string& folder);
    int TitleCount();
    int ChapterCount(int title);
    // Chapter start times and the title's duration, in 90 kHz ticks.
    std::vector<std::uint64_t> ChapterTimes(int title, std::uint64_t* duration);

    // Plays until a title other than `leaving` starts or a menu with buttons
    // shows.
    DvdPlace Settle(int leaving = 0);
    // Activates button `n` (from 1) of the menu on show, then settles.
    DvdPlace Activate(int n);
    // The title's chapter menu, as a player's menu key calls it, then settles.
    DvdPlace CallChapterMenu();
    // Plays on without pressing anything for at most `limit`: true when the
    // disc stops. `titles` gets each title entered, in order.
    bool PlaysToStop(std::chrono::seconds limit, std::vector<int>* titles);

    // The remote's arrow keys on the menu on show.
    struct ButtonLinks {
        int up, down, left, right; // button numbers from 1; a key that stays names the button itself
    };
    enum class Arrow { Up, Down, Left, Right };
    std::vector<ButtonLinks> MenuButtonLinks();
    // Where each button's highlight is drawn, in video pixels.
    struct ButtonRect {
        int left, top, right, bottom;
    };
    std::vector<ButtonRect> MenuButtonRects();
    // The highlighted button (from 1), 0 outside a menu.
    int CurrentButton();
    bool Press(Arrow key);

private:
    dvdnav_s* m_nav = nullptr;
    std::vector<std::uint8_t> m_block = std::vector<std::uint8_t>(2048 * 2);
};

} // namespace testsupport
