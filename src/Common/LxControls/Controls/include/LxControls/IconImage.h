// Pictures of files for the photo view: a thumbnail of any picture or video
// file, the file-type icon of any file, and TIconEx, an icon drawn stretched
// to any rectangle.
//
// Thumbnails come from the desktop's thumbnail cache (the freedesktop one under
// $XDG_CACHE_HOME/thumbnails) when it holds a current one for the file, else
// from decoding the file: pictures through Pixelry, videos through the editing
// platform (Corvanta). ShellThumbnailImage may be asked from any thread (the
// decoders a thread used stay with it until it calls ClearShellCache); the
// calls that hand out bitmaps and icons belong to the GUI thread, which owns
// the window layer's picture objects.
#pragma once

#include <QImage>

#include <string>

#include "LxControls/LxCommon.h"
#include "vcl/Graphics.h"

namespace lx {

// A thumbnail of the file fitted into width x height (aspect kept, never
// larger than the file's picture): true with a bitmap the caller deletes.
// highQuality smooths the scaling. False for a file that is neither a
// picture nor a video the decoders read; nothing throws.
bool GetShellThumbnail(const String& fileName, int width, int height, HBITMAP& bitmap, bool highQuality);
// The same thumbnail as an image (null when there is none).
QImage ShellThumbnailImage(const String& fileName, int width, int height, bool highQuality);
// The file-type icon of the file at `size` pixels (16 or 32 as the desktop's
// icon provider offers them; the caller draws it stretched): true with an
// icon the caller destroys.
bool GetShellIcon(const String& fileName, int size, HICON& icon);
// Releases the calling thread's decoders.
void ClearShellCache();

// Where the freedesktop thumbnail cache keeps the thumbnail of a file in the
// flavour of `pixels` (128 "normal", 256 "large", 512 "x-large", 1024
// "xx-large"): the MD5 of the file's URI, in hexadecimal, plus ".png".
std::string FreedesktopThumbnailPath(const String& fileName, int pixels);

// An icon picture: drawn stretched to any rectangle; its size is the size of
// the icon's colour bitmap. Owns its icon.
class TIconEx : public vcl::TGraphic {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    TIconEx() = default;
    ~TIconEx() override;
    TIconEx(const TIconEx&) = delete;
    TIconEx& operator=(const TIconEx&) = delete;
    HICON Handle() const { return m_icon; }
    void SetHandle(HICON icon); // takes ownership
    int Width() const override;
    int Height() const override;
    void Draw(vcl::TCanvas* canvas, const RECT& rect) override;
    // Icon files (.ico); an icon is saved as an icon file of its own size.
    void LoadFromStream(vcl::TStream* stream) override;
    void SaveToStream(vcl::TStream* stream) override;
    void Assign(vcl::TPersistent* source) override;

private:
    HICON m_icon = nullptr;
};

} // namespace lx
