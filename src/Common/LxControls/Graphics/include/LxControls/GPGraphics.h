// Picture classes decoded and encoded by GDI+: TGPGraphic and its JPEG, PNG,
// GIF, TIFF, icon and BMP classes, registered with the class library's
// picture by extension ("jfif", "jpeg", "jpg", "png", "gif", "tif", "tiff";
// .bmp and .ico stay with the class library's own classes), and a canvas on
// a GDI+ graphics' device context. Animated GIFs play through the image
// animator; saved pictures use the program's choices: JPEG quality 90, GIF
// through the octree quantizer (255 colours), GIF sources kept byte for byte.
#pragma once

#include <memory>

#include "LxControls/GdiPlusObjects.h"
#include "vcl/Graphics.h"

namespace lx {

vcl::TPixelFormat GPPixelFormatToPixelFormat(PixelFormat format);
PixelFormat PixelFormatToGPPixelFormat(vcl::TPixelFormat format);

// What graphics assigned from each other share.
struct TGPImageData {
    std::unique_ptr<TGPImage> Image;
    TGPImageAnimator* Animator = nullptr; // not owned
    int Width = 0;
    int Height = 0;
};

class TGPCanvas;

class TGPGraphic : public vcl::TGraphic {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    TGPGraphic();
    ~TGPGraphic() override;

    TGPImage* GetImage() const { return m_data->Image.get(); }
    int Width() const override { return m_data->Width; }
    int Height() const override { return m_data->Height; }
    bool Empty() const override { return !m_data->Image; }

    // Nothing for an empty graphic. On a TGPCanvas its context is handed back
    // and the graphics drawn on; on another canvas through a graphics on its
    // handle, never raising.
    void Draw(vcl::TCanvas* canvas, const RECT& rect) override;
    // Stretched into rect, with the graphic's interpolation and smoothing and
    // half-pixel offset; the graphics' state is restored.
    void DrawTo(TGPGraphics* graphics, const GpRectF& rect);

    // GDI+ decides the format from the bytes. Load failures raise the status
    // exceptions and leave the graphic empty.
    void LoadFromFile(const vcl::String& fileName) override;
    void LoadFromStream(vcl::TStream* stream) override;
    void LoadFromStreamSized(vcl::TStream* stream, LONGLONG size);
    // Nothing for an empty graphic; else in the class's format (the base
    // class: the image's raw format).
    void SaveToFile(const vcl::String& fileName) override;
    void SaveToStream(vcl::TStream* stream) override;
    // The stored-property form: a 4-byte count, then the saved bytes.
    void ReadData(vcl::TStream* stream);
    void WriteData(vcl::TStream* stream);
    void LoadFromClipboardFormat() {}
    void SaveToClipboardFormat() {}

    // From a TGPGraphic: its image data is shared. From a TBitmap: a copy of
    // its pixels, its transparent colour made transparent. Others: the class
    // library's rule.
    void Assign(vcl::TPersistent* source) override;
    bool Equals(vcl::TGraphic* other);

    // EInvalidGraphicOperation "Cannot change the size of This image type"
    // unless BitmapMode is on or the graphic is empty; else the picture is
    // discarded for an empty bitmap of the new size.
    void SetWidth(int width) { SetSize(width, Height()); }
    void SetHeight(int height) { SetSize(Width(), height); }
    void SetSize(int width, int height);
    bool BitmapMode() const { return m_bitmapMode; }
    void SetBitmapMode(bool on);
    bool Animate() const { return m_animate; }
    void SetAnimate(bool on);

    // A new BMP graphic of the thumbnail fitted into the box (keeping the
    // aspect); null for an empty graphic or on any error.
    std::unique_ptr<TGPGraphic> CreateThumbnail(int width, int height);

    vcl::TPixelFormat PixelFormat = vcl::pf32bit;
    GUID FormatGuid = ImageFormatUndefined;
    BYTE Quality = 90;
    BYTE Transformation = 0;
    InterpolationMode Interpolation = InterpolationModeDefault;
    SmoothingMode Smoothing = SmoothingModeDefault;

protected:
    void AssignTo(vcl::TPersistent* dest) override;
    // The save paths: a file name when given, else the stream.
    void SaveAsJPEG(const vcl::String* fileName, vcl::TStream* stream);
    void SaveAsPNG(const vcl::String* fileName, vcl::TStream* stream);
    void SaveAsGIF(const vcl::String* fileName, vcl::TStream* stream);
    void SaveAsTIFF(const vcl::String* fileName, vcl::TStream* stream);
    void SaveAsBMP(const vcl::String* fileName, vcl::TStream* stream);
    void SaveAsIcon(const vcl::String* fileName, vcl::TStream* stream);

private:
    void Save(const vcl::String* fileName, vcl::TStream* stream);
    void SaveAsFormat(const GUID& own, const vcl::String* fileName, vcl::TStream* stream,
                      const TGPEncoderParameters* parameters = nullptr);
    void ResetImage();
    void TakeImage(std::unique_ptr<TGPImage> image);
    void UpdateInfo();
    void ApplyAnimate();
    void FrameChanged();
    void RecreateBitmap();
    std::unique_ptr<TGPBitmap> QuantizedForGif();

    std::shared_ptr<TGPImageData> m_data;
    bool m_bitmapMode = false;
    bool m_animate = false;
};

class TJPEGImage : public TGPGraphic {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    TJPEGImage();
    void SaveToFile(const vcl::String& fileName) override { SaveAsJPEG(&fileName, nullptr); }
    void SaveToStream(vcl::TStream* stream) override { SaveAsJPEG(nullptr, stream); }
};

class TPNGImage : public TGPGraphic {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    TPNGImage();
    void SaveToFile(const vcl::String& fileName) override { SaveAsPNG(&fileName, nullptr); }
    void SaveToStream(vcl::TStream* stream) override { SaveAsPNG(nullptr, stream); }
};

class TGIFImage : public TGPGraphic {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    TGIFImage();
    void SaveToFile(const vcl::String& fileName) override { SaveAsGIF(&fileName, nullptr); }
    void SaveToStream(vcl::TStream* stream) override { SaveAsGIF(nullptr, stream); }
};

class TTIFImage : public TGPGraphic {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    TTIFImage();
    void SaveToFile(const vcl::String& fileName) override { SaveAsTIFF(&fileName, nullptr); }
    void SaveToStream(vcl::TStream* stream) override { SaveAsTIFF(nullptr, stream); }
};

// HEIF (HEIC) photos of phone cameras. There is no HEIF encoder: saving
// raises (the GDI+ status exception).
class THEIFImage : public TGPGraphic {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    THEIFImage();
};

// There is no icon encoder: saving raises (the GDI+ status exception).
class TICONImage : public TGPGraphic {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    TICONImage();
    void SaveToFile(const vcl::String& fileName) override { SaveAsIcon(&fileName, nullptr); }
    void SaveToStream(vcl::TStream* stream) override { SaveAsIcon(nullptr, stream); }
};

class TBMPImage : public TGPGraphic {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    TBMPImage();
    void SaveToFile(const vcl::String& fileName) override { SaveAsBMP(&fileName, nullptr); }
    void SaveToStream(vcl::TStream* stream) override { SaveAsBMP(nullptr, stream); }
};

// A canvas whose handle is the device context of a GDI+ graphics (not owned),
// taken once on first use and handed back by ReleaseGraphicsDC or when the
// canvas goes.
class TGPCanvas : public vcl::TCanvas {
public:
    explicit TGPCanvas(TGPGraphics* graphics) : m_graphics(graphics) {}
    ~TGPCanvas() override;
    TGPGraphics* Graphics() const { return m_graphics; }
    void ReleaseGraphicsDC();

protected:
    void CreateHandle() override;

private:
    TGPGraphics* m_graphics;
    HDC m_dc = nullptr;
};

} // namespace lx
