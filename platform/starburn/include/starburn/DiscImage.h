// An ISO 9660 + UDF 1.02 bridge file system built from folders on disk and
// read out in order, block by block. The layout is fixed before the first byte
// is read, so the size is known up front and nothing but the small metadata
// area is held in memory: file contents are read from their files as the
// reader reaches them.
//
// Both file systems describe the same extents. A VIDEO_TS folder at the root
// that holds VIDEO_TS.IFO gets the DVD-Video layout: its files come first in
// the data area, each at the sector its IFO data gives relative to
// VIDEO_TS.IFO (players find title sets, VOBs and backups by those sectors,
// not by name), with zero sectors between them where the IFO data leaves
// room; and an AUDIO_TS folder is always present.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace starburn {

inline constexpr std::uint32_t kSectorSize = 2048;

class DiscImage {
public:
    DiscImage();
    ~DiscImage();
    DiscImage(const DiscImage&) = delete;
    DiscImage& operator=(const DiscImage&) = delete;

    struct Identity {
        std::u16string volumeLabel;
        std::string publisher;
        std::string preparer;
        std::time_t created = 0; // 0: now
        bool addAudioTs = true;  // add an empty AUDIO_TS when none is there
    };

    // A DVD-Video image: the files of `videoTsFolder` become /VIDEO_TS.
    // Fails when the folder holds no VIDEO_TS.IFO, or when its IFO data
    // cannot be honoured (see Finish).
    static std::unique_ptr<DiscImage> FromVideoTs(const std::string& videoTsFolder, const Identity& identity,
                                                  std::string* error);

    // Adds everything below `folder` (not the folder itself) to the root.
    bool AddTree(const std::string& folder, std::string* error);
    void SetVolumeLabel(const std::u16string& label);
    // Fixes the layout; after this the size is known and reading may start.
    // Fails, with the reason, when a DVD-Video's IFO data cannot be read or
    // asks for a layout its files do not fit (files missing, too large for
    // their room, or overlapping).
    bool Finish(std::string* error);

    std::uint64_t SizeInBytes() const;
    std::uint32_t SizeInSectors() const;
    // Fills `size` bytes of the image from the current position on. Fails
    // when a source file cannot be read or has changed size since Finish.
    bool Read(void* buffer, std::size_t size, std::string* error);
    std::uint64_t Position() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace starburn
