// A tiny DVD-Video folder made with FFmpeg and dvdauthor, and readers that
// look at DVDs the way players do.
#pragma once

#include <string>
#include <vector>

namespace fixture {

// A folder holding VIDEO_TS: one title of one second with two chapters.
// Made once per process; empty when the tools failed.
const std::string& TinyDvdFolder();

// Titles with their chapter counts, as libdvdread sees them at `path`
// (a folder or an image); empty when it cannot open it.
std::vector<int> TitleChapters(const std::string& path);

// Title count as libdvdnav sees it; -1 when it cannot open the path.
int NavTitleCount(const std::string& path);

// The bytes of title 1's VOBs as libdvdread reads them at `path`.
std::string TitleVobBytes(const std::string& path);

std::string ReadAll(const std::string& path);

} // namespace fixture
