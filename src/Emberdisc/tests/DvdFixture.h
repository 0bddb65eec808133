// A tiny DVD-Video folder made with FFmpeg and dvdauthor, and readers that
// look at DVDs the way players do.
#pragma once

#include <string>
#include <vector>

namespace fixture {

// A folder holding VIDEO_TS: one title of one second with two chapters.
// Made once per process; empty when the tools failed.
const std::string& TinyDvdFolder();

// A folder holding VIDEO_TS with three one-second titles in two title sets,
// the first with a menu, and no main menu: dvdauthor then keeps room for the
// video manager, so the IFO data puts VIDEO_TS.BUP and the title sets at
// sectors with gaps before them.
// Made once per process; empty when the tools failed.
const std::string& MenuDvdFolder();

// A folder as a project without menus gives it: `titles` one-second titles,
// each in a title set of its own, NTSC or PAL; jump pads keep command-only
// menus, so the IFO data gives menu VOB sectors while no set has a menu VOB.
// Made once per process and kind; empty when the tools failed.
const std::string& NoMenuDvdFolder(int titles, bool pal);

// Where the image at `image` disagrees with the IFO data of `folder`: every
// file of folder/VIDEO_TS must start, on the ISO 9660 and on the UDF side,
// at the sector its IFO data gives relative to VIDEO_TS.IFO, and hold the
// folder's bytes there. One line per disagreement; empty when all is right.
std::vector<std::string> IfoLayoutMismatches(const std::string& folder, const std::string& image);

// Titles with their chapter counts, as libdvdread sees them at `path`
// (a folder or an image); empty when it cannot open it.
std::vector<int> TitleChapters(const std::string& path);

// Title count as libdvdnav sees it; -1 when it cannot open the path.
int NavTitleCount(const std::string& path);

// The bytes of title 1's VOBs as libdvdread reads them at `path`.
std::string TitleVobBytes(const std::string& path);

std::string ReadAll(const std::string& path);

} // namespace fixture
