// Importing files into a title: which files count as pictures, the numbers
// of new titles and slideshows, and the per-file step that turns a file into
// a source entry of the title (a file source for a video; the pictures of
// one import all join one new slideshow).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "LxControls/LxBase.h"
#include "Project/TitleEntries.h"

namespace project {

using lx::String;

// A picture is a file whose name ends with an extension of the safe list
// (JPEG, PNG, BMP, GIF, TIFF, WebP, HEIF) and whose first bytes are those of one of
// these formats, which the picture loaders recognise by content. Formats that
// are programs (PostScript, SVG with scripts) are never pictures.
bool IsSafePictureFile(const String& path);
// The safe list's extensions, lower case without the dot.
const std::vector<String>& SafePictureExtensions();
// The safe list as an open dialog's pattern ("*.jpg;*.jpeg;...").
String SafePicturePattern();

// The first number after `counter` that no caption uses as `prefix` + number
// (letter case ignored).
int NextFreeNumber(int counter, const std::vector<String>& captions, const String& prefix);

// One import into one title. The title's number goes with every source
// made, so that each records the title it was imported into.
class TTitleImport {
public:
    // `nextSlideshowNumber` hands out the number of a new slideshow.
    TTitleImport(TTitleSetEntry& title, std::function<int()> nextSlideshowNumber);

    // The new entry, which the caller places in the title's rows and in its
    // PendingSources; nothing when the file joined the slideshow of this
    // import or failed (its path then is in the title's SoundOnlyFiles when
    // the file holds sound and no picture, else in its FailedFiles).
    std::unique_ptr<TMediaSrcEntry> AddFile(const String& path);
    // The slideshow that collects the pictures of this import, if any.
    TMediaSrcEntry* FillingSlideshow() const { return m_filling; }

private:
    std::unique_ptr<TPhotoResource> OpenPicture(const String& path) const;
    bool HoldsSoundOnly(const String& path) const;
    void Failed(const String& path, bool picture);

    TTitleSetEntry& m_title;
    std::function<int()> m_nextSlideshowNumber;
    TMediaSrcEntry* m_filling = nullptr;
};

} // namespace project
