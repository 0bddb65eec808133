/*
 * Sorts each picked path into a picture or some other file and turns it into an entry for one
 * title. Pictures are judged by extension and by their first bytes; the first good one opens a
 * slideshow and later ones join it through m_filling, so AddFile hands back an entry only when a
 * new one was made. Other files become file sources of their own. Paths that fail go to one of two
 * lists on the title, one of them for files that hold sound only.
 */
#include "Project/TitleImport.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "Project/WellspringMgr.h"
#include "Scrivel.h"
#include "base/File.h"
#include "base/Format.h"
#include "base/WString.h"

namespace project {

namespace {

String LowerCase(String text)
{
    // Only A to Z are folded; accented and other letters keep their case and so still differ when
    // compared.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; });
    return text;
}

bool HasSafeExtension(const String& path)
{
    const std::string extension = std::filesystem::path(base::Utf16ToUtf8(path)).extension().string();
    // The extension comes with its dot, so a bare dot or no extension at all is turned down before
    // the dot is cut off.
    if (extension.size() < 2) return false;
    const String name = LowerCase(base::Utf8ToUtf16(extension.substr(1)));
    const auto& safe = SafePictureExtensions();
    return std::find(safe.begin(), safe.end(), name) != safe.end();
}

bool StartsWith(std::string_view head, std::string_view magic, size_t at = 0)
{
    // The length is tested first: substr throws when its start lies past the end of the head.
    return head.size() >= at + magic.size() && head.substr(at, magic.size()) == magic;
}

// The photos of phone cameras: an ISO media file of a HEIF still-picture brand.
bool IsHeif(std::string_view head)
{
    using namespace std::string_view_literals;
    // The type stands at byte 4 and the brand at byte 8, so a head of fewer than 12 bytes never
    // matches.
    if (!StartsWith(head, "ftyp"sv, 4)) return false;
    static constexpr std::string_view kBrands[] = {"heic"sv, "heix"sv, "heim"sv, "heis"sv,
                                                   "hevc"sv, "hevx"sv, "mif1"sv, "msf1"sv};
    return std::any_of(std::begin(kBrands), std::end(kBrands),
                       [&](std::string_view brand) { return StartsWith(head, brand, 8); });
}

bool HasPictureSignature(const String& path)
{
    // A named pipe or a device among the picked files must not hold the import up.
    std::string bytes;
    const bool read = base::ReadFileChunks(base::Utf16ToUtf8(path), [&](const std::uint8_t* data, size_t size) {
        // Takes no more than the room left up to 16 bytes: chunks of 10 and 10 add 10 and then 6.
        bytes.append(reinterpret_cast<const char*>(data), std::min<size_t>(size, 16 - bytes.size()));
        return bytes.size() < 16;
    });
    if (!read) return false;
    const std::string_view head(bytes);
    using namespace std::string_view_literals;
    // The sv suffix keeps the zero byte in the TIFF marks, where a plain C string would end. RIFF
    // alone also opens WAV and AVI files, hence the second test at byte 8.
    return IsHeif(head) || StartsWith(head, "\xFF\xD8\xFF"sv) || StartsWith(head, "\x89PNG\r\n\x1A\n"sv) ||
           StartsWith(head, "BM"sv) || StartsWith(head, "GIF87a"sv) || StartsWith(head, "GIF89a"sv) ||
           StartsWith(head, "II*\0"sv) || StartsWith(head, "MM\0*"sv) ||
           (StartsWith(head, "RIFF"sv) && StartsWith(head, "WEBP"sv, 8));
}

} // namespace

const std::vector<String>& SafePictureExtensions()
{
    static const std::vector<String> extensions = {u"jpg", u"jpeg", u"jpe",  u"png",  u"bmp", u"gif",
                                                   u"tif", u"tiff", u"webp", u"heic", u"heif"};
    return extensions;
}

String SafePicturePattern()
{
    String pattern;
    for (const String& extension : SafePictureExtensions()) pattern += (pattern.empty() ? u"*." : u";*.") + extension;
    return pattern;
}

bool IsSafePictureFile(const String& path)
{
    // The name is checked first, so a file with another extension is not opened here.
    return HasSafeExtension(path) && HasPictureSignature(path);
}

int NextFreeNumber(int counter, const std::vector<String>& captions, const String& prefix)
{
    std::vector<String> taken;
    for (const String& caption : captions) taken.push_back(LowerCase(caption));
    const String lowerPrefix = LowerCase(prefix);
    // With counter 2 and number 3 already in a caption, the result is 4. Numbers up to the counter
    // are not given out again, even when no caption holds them.
    int number = counter + 1;
    while (std::find(taken.begin(), taken.end(), lowerPrefix + base::WFormat(u"%d", number)) != taken.end()) ++number;
    return number;
}

TTitleImport::TTitleImport(TTitleSetEntry& title, std::function<int()> nextSlideshowNumber)
    : m_title(title), m_nextSlideshowNumber(std::move(nextSlideshowNumber))
{
}

std::unique_ptr<TPhotoResource> TTitleImport::OpenPicture(const String& path) const
{
    return WellspringMgr ? WellspringMgr->CreatePhotoResource(path) : nullptr;
}

std::unique_ptr<TMediaSrcEntry> TTitleImport::AddFile(const String& path)
{
    const bool picture = IsSafePictureFile(path);
    std::unique_ptr<TMediaSrcEntry> entry;
    if (picture && m_filling) {
        auto resource = OpenPicture(path);
        if (!resource || !m_filling->AddPhoto(std::move(resource))) Failed(path, picture);
        // Null stands for a photo that joined the slideshow as well as for one that failed; the
        // title's lists tell them apart.
        return nullptr;
    }
    entry = std::make_unique<TMediaSrcEntry>();
    // The numbering callback runs only for a picture that opens a new slideshow, so photos that
    // join one use up no number.
    const bool made = picture ? entry->CreateSlideshowSource(OpenPicture(path), m_nextSlideshowNumber(),
                                                             m_title.TitleNumber)
                              : entry->CreateFileSource(path, m_title.TitleNumber);
    if (!made) {
        Failed(path, picture);
        return nullptr;
    }
    // Points into the entry the caller now owns, so the caller must keep that entry alive while
    // more pictures are added.
    if (picture) m_filling = entry.get();
    return entry;
}

bool TTitleImport::HoldsSoundOnly(const String& path) const
{
    if (!WellspringMgr || !WellspringMgr->SourceFactory) return false;
    const auto resource = WellspringMgr->SourceFactory->CreateAVResource(path);
    return resource && resource->GetVideoInfoCount() == 0 && resource->GetAudioInfoCount() > 0;
}

void TTitleImport::Failed(const String& path, bool picture)
{
    KvLogF(u"TFrmMediaSrc.AddImportedFile - > Failed %s", path.c_str());
    // A song is a common mistake here: the list that names it says where music goes.
    (!picture && HoldsSoundOnly(path) ? m_title.SoundOnlyFiles : m_title.FailedFiles).push_back(path);
}

} // namespace project
