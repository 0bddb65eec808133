// Where the files of a VIDEO_TS folder must lie on the disc. Players find the
// title sets, the menu and title VOBs and the backup IFOs by the sector
// numbers recorded in the IFO files (relative to VIDEO_TS.IFO), never by
// name, so the image has to put every file exactly there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace starburn::dvd {

struct VideoTsFile {
    std::string name;   // upper case, as on the disc
    std::string source; // path to read the IFO data from
    std::uint64_t size = 0;
};

// For each file, its first sector relative to VIDEO_TS.IFO, or nothing for a
// file the IFO data does not place (such files may go anywhere after the
// placed ones). Fails, naming the conflict, when the IFO data cannot be read
// or cannot be honoured: a file missing (a menu VOB only when the menu cell
// table lists cells) or larger than the room it is given,
// title sets or files that overlap, title sets without a start sector.
bool PlaceVideoTsFiles(const std::vector<VideoTsFile>& files, std::vector<std::optional<std::uint64_t>>& sectors,
                       std::string* error);

} // namespace starburn::dvd
