/*
 * Opens a DVD folder with libdvdnav and reports what the disc holds and where its navigation
 * leads. Open comes first; without a handle the queries answer with an empty, zero, -1 or false
 * result. Settle reads blocks until a title or a menu with buttons is reached, and Activate and
 * CallChapterMenu make their jump and then settle. The button methods use the navigation packet
 * libdvdnav holds at that moment, so they belong after a Settle that ended in a menu. PlaysToStop
 * plays in a forked child instead.
 */
#include "testing/DvdNavProbe.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <dvdnav/dvdnav.h>

namespace testsupport {

DvdNavProbe::~DvdNavProbe()
{
    if (m_nav) dvdnav_close(m_nav);
}

bool DvdNavProbe::Open(const std::string& folder)
{
    if (dvdnav_open(&m_nav, folder.c_str()) != DVDNAV_STATUS_OK) {
        // Null marks the probe as not open, for the destructor and for the other methods.
        m_nav = nullptr;
        return false;
    }
    dvdnav_set_readahead_flag(m_nav, 0);
    dvdnav_set_PGC_positioning_flag(m_nav, 1);
    return true;
}

int DvdNavProbe::TitleCount()
{
    int32_t titles = 0;
    // -1 keeps a failed query apart from a real count of 0.
    return m_nav && dvdnav_get_number_of_titles(m_nav, &titles) == DVDNAV_STATUS_OK ? titles : -1;
}

int DvdNavProbe::ChapterCount(int title)
{
    int32_t parts = 0;
    return m_nav && dvdnav_get_number_of_parts(m_nav, title, &parts) == DVDNAV_STATUS_OK ? parts : -1;
}

std::vector<std::uint64_t> DvdNavProbe::ChapterTimes(int title, std::uint64_t* duration)
{
    std::vector<std::uint64_t> out;
    uint64_t* times = nullptr;
    uint64_t total = 0;
    // libdvdnav allocates the array and hands it over, hence the free below. Times are in 90 kHz
    // ticks: 900,000 is ten seconds.
    const uint32_t n = m_nav ? dvdnav_describe_title_chapters(m_nav, title, &times, &total) : 0;
    if (times) {
        out.assign(times, times + n);
        std::free(times);
    }
    if (duration) *duration = total;
    return out;
}

// Packets of the title `leaving` are passed over: with 1, reading goes on through title 1 until
// another title or a menu comes.
DvdPlace DvdNavProbe::Settle(int leaving)
{
    DvdPlace place;
    if (!m_nav) return place;
    // Each turn takes one event or one 2048-byte block, so a disc that loops without arriving
    // anywhere is given up after at most about 40 MB.
    for (int i = 0; i < 20000; ++i) {
        uint8_t* buf = m_block.data();
        int32_t event = 0, len = 0;
        if (dvdnav_get_next_block(m_nav, buf, &event, &len) != DVDNAV_STATUS_OK) return place;
        switch (event) {
        // libdvdnav reports a still or a wait again and again until it is skipped, which would use
        // up the remaining turns.
        case DVDNAV_STILL_FRAME: dvdnav_still_skip(m_nav); break;
        case DVDNAV_WAIT: dvdnav_wait_skip(m_nav); break;
        case DVDNAV_STOP: return place;
        case DVDNAV_NAV_PACKET: {
            int32_t title = 0, part = 0;
            dvdnav_current_title_info(m_nav, &title, &part);
            if (dvdnav_is_domain_vts(m_nav) && title > 0 && title != leaving) {
                place.kind = DvdPlace::Title;
                place.title = title;
                place.part = part;
                int32_t pgcn = 0, pgn = 0;
                // This call writes to `title` again; `place` already has its copy.
                dvdnav_current_title_program(m_nav, &title, &pgcn, &pgn);
                place.pgcNumber = pgcn;
                return place;
            }
            pci_t* pci = dvdnav_get_current_nav_pci(m_nav);
            // A menu without buttons offers no choice, so reading continues past it.
            if (pci && pci->hli.hl_gi.btn_ns > 0 && (dvdnav_is_domain_vmgm(m_nav) || dvdnav_is_domain_vtsm(m_nav))) {
                place.kind = DvdPlace::Menu;
                place.vmgm = dvdnav_is_domain_vmgm(m_nav);
                place.buttons = pci->hli.hl_gi.btn_ns;
                place.navBlock = pci->pci_gi.nv_pck_lbn;
                int32_t t = 0, pgcn = 0, pgn = 0;
                dvdnav_current_title_program(m_nav, &t, &pgcn, &pgn);
                place.pgcNumber = pgcn;
                return place;
            }
            break;
        }
        default: break;
        }
    }
    return place;
}

DvdPlace DvdNavProbe::Activate(int n)
{
    pci_t* pci = m_nav ? dvdnav_get_current_nav_pci(m_nav) : nullptr;
    // A refused button gives a default place. An accepted one runs its command, and where that
    // leads shows once further blocks are read.
    if (!pci || dvdnav_button_select_and_activate(m_nav, pci, n) != DVDNAV_STATUS_OK) return {};
    return Settle();
}

} // namespace testsupport

namespace testsupport {

DvdPlace DvdNavProbe::CallChapterMenu()
{
    if (!m_nav || dvdnav_menu_call(m_nav, DVD_MENU_Part) != DVDNAV_STATUS_OK) return {};
    return Settle();
}

} // namespace testsupport

namespace testsupport {

namespace {

// Plays on in this process; a title number per title entered goes to `out`,
// then 0 when the disc stops.
void PlayOn(dvdnav_t* nav, std::uint8_t* block, int out)
{
    // 0 stands for being outside the titles. Title 1, a menu, then title 1 again writes 1 twice,
    // while a new cell within title 1 writes nothing.
    int current = 0;
    for (;;) {
        int32_t event = 0, len = 0;
        if (dvdnav_get_next_block(nav, block, &event, &len) != DVDNAV_STATUS_OK) return;
        if (event == DVDNAV_STOP) {
            // 0 can mark the stop because title numbers are written only when above 0.
            const int stop = 0;
            (void)!::write(out, &stop, sizeof stop);
            return;
        }
        if (event == DVDNAV_STILL_FRAME) dvdnav_still_skip(nav);
        if (event == DVDNAV_WAIT) dvdnav_wait_skip(nav);
        if (event != DVDNAV_CELL_CHANGE) continue;
        int32_t title = 0, part = 0;
        dvdnav_current_title_info(nav, &title, &part);
        const int now = dvdnav_is_domain_vts(nav) ? title : 0;
        if (now != current && now > 0) (void)!::write(out, &now, sizeof now);
        current = now;
    }
}

} // namespace

// A disc that never ends may keep libdvdnav busy inside one call, so the
// playing runs in a child process that is killed when the time is up.
bool DvdNavProbe::PlaysToStop(std::chrono::seconds limit, std::vector<int>* titles)
{
    int pipeEnds[2];
    if (!m_nav || ::pipe(pipeEnds) != 0) return false;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        // The child plays on its own copy of the handle and the block, so the navigation state in
        // this process does not advance.
        PlayOn(m_nav, m_block.data(), pipeEnds[1]);
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    bool stopped = false;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (child > 0 && !stopped) {
        // Worked out anew each round, so the limit covers the whole playing: with 10 seconds and a
        // title after 4, the next poll waits about 6,000 ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd ready{pipeEnds[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
        int title = 0;
        // The parent has closed its writing end, so a child that ends without a stop shows up here
        // as end of file, and the answer is false.
        if (::read(pipeEnds[0], &title, sizeof title) != sizeof title) break;
        if (title == 0)
            stopped = true;
        else
            titles->push_back(title);
    }
    ::close(pipeEnds[0]);
    // After a failed fork `child` is -1, and kill(-1) would signal every process this user may
    // signal. Waiting for the killed child keeps it from staying a zombie.
    if (child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    return stopped;
}

} // namespace testsupport

namespace testsupport {

std::vector<DvdNavProbe::ButtonLinks> DvdNavProbe::MenuButtonLinks()
{
    std::vector<ButtonLinks> links;
    pci_t* pci = m_nav ? dvdnav_get_current_nav_pci(m_nav) : nullptr;
    if (!pci) return links;
    // The button table has 36 entries, whatever count the disc gives. Entry 0 describes button 1.
    for (int i = 0; i < pci->hli.hl_gi.btn_ns && i < 36; ++i) {
        const btni_t& b = pci->hli.btnit[i];
        links.push_back({b.up, b.down, b.left, b.right});
    }
    return links;
}

std::vector<DvdNavProbe::ButtonRect> DvdNavProbe::MenuButtonRects()
{
    std::vector<ButtonRect> rects;
    pci_t* pci = m_nav ? dvdnav_get_current_nav_pci(m_nav) : nullptr;
    if (!pci) return rects;
    for (int i = 0; i < pci->hli.hl_gi.btn_ns && i < 36; ++i) {
        const btni_t& b = pci->hli.btnit[i];
        rects.push_back({static_cast<int>(b.x_start), static_cast<int>(b.y_start), static_cast<int>(b.x_end),
                         static_cast<int>(b.y_end)});
    }
    return rects;
}

int DvdNavProbe::CurrentButton()
{
    int32_t button = 0;
    // Buttons count from 1, so 0 means that none is highlighted.
    return m_nav && dvdnav_get_current_highlight(m_nav, &button) == DVDNAV_STATUS_OK ? button : 0;
}

bool DvdNavProbe::Press(Arrow key)
{
    pci_t* pci = m_nav ? dvdnav_get_current_nav_pci(m_nav) : nullptr;
    if (!pci) return false;
    // Starts as an error, so a value outside the four arrows is reported as refused.
    dvdnav_status_t done = DVDNAV_STATUS_ERR;
    switch (key) {
    case Arrow::Up: done = dvdnav_upper_button_select(m_nav, pci); break;
    case Arrow::Down: done = dvdnav_lower_button_select(m_nav, pci); break;
    case Arrow::Left: done = dvdnav_left_button_select(m_nav, pci); break;
    case Arrow::Right: done = dvdnav_right_button_select(m_nav, pci); break;
    }
    return done == DVDNAV_STATUS_OK;
}

} // namespace testsupport
