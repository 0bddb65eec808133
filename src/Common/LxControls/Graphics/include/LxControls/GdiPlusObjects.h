// The GDI+ object layer: wrapper classes that own one native GDI+ object
// each, a status check that turns every failing status into an exception of
// a class chosen by the status, an IStream adapter over the class library's
// streams and its reverse, and GDI+ start-up and shutdown.
//
// Every wrapper operation passes the status of each GDI+ call through the
// class's CheckStatus, so a failing call raises (and is kept in LastStatus);
// the exceptions named below come in addition. Wrappers are made with the
// ordinary allocator.
#pragma once

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LxControls/GdiPlusApi.h"
#include "LxControls/ImageAnimator.h"
#include "vcl/Classes.h"

namespace lx {

class GDIPlusException : public vcl::Exception {
public:
    using vcl::Exception::Exception;
};
class ExternalException : public GDIPlusException {
public:
    using GDIPlusException::GDIPlusException;
};
class ArgumentException : public GDIPlusException {
public:
    using GDIPlusException::GDIPlusException;
};
class OutOfMemoryException : public GDIPlusException {
public:
    using GDIPlusException::GDIPlusException;
};
class InvalidOperationException : public GDIPlusException {
public:
    using GDIPlusException::GDIPlusException;
};
class NotImplementedException : public GDIPlusException {
public:
    using GDIPlusException::GDIPlusException;
};
class FileNotFoundException : public GDIPlusException {
public:
    using GDIPlusException::GDIPlusException;
};
class OverflowException : public GDIPlusException {
public:
    using GDIPlusException::GDIPlusException;
};

// Makes (does not raise) the exception for a failing status and writes
// "GDIPlus Exception: <status> - <message>" to the debugger output.
std::exception_ptr GdiplusStatusException(GpStatus status);

class TGdiplusBase {
public:
    TGdiplusBase() = default;
    TGdiplusBase(const TGdiplusBase&) = delete;
    TGdiplusBase& operator=(const TGdiplusBase&) = delete;
    virtual ~TGdiplusBase() = default;
    // Ok returns; any other status is kept and its exception raised.
    void CheckStatus(GpStatus status);
    GpStatus LastStatus = Ok;
};

class TGPRegion : public TGdiplusBase {
public:
    TGPRegion(); // infinite
    explicit TGPRegion(GpRegion* native) : m_native(native) {}
    ~TGPRegion() override;
    // Null when GDI+ refuses the handle; never raises.
    static std::unique_ptr<TGPRegion> FromHRGN(HRGN hrgn);
    GpRegion* Native() const { return m_native; }

private:
    GpRegion* m_native = nullptr;
};

class TGPFontCollection;

class TGPFontFamily : public TGdiplusBase {
public:
    TGPFontFamily() = default; // no family
    TGPFontFamily(GpFontFamily* native, GpStatus status) : m_native(native) { LastStatus = status; }
    ~TGPFontFamily() override;
    // A missing family raises ArgumentException "GdiplusFontFamilyNotFound".
    static std::unique_ptr<TGPFontFamily> CreateByName(const std::u16string& name,
                                                       TGPFontCollection* collection = nullptr);
    // Made on first use and kept until GdiplusDone; its status is kept, not raised.
    static TGPFontFamily* GenericSansSerif();
    std::u16string GetFamilyName(WORD language = 0);
    GpFontFamily* Native() const { return m_native; }

private:
    GpFontFamily* m_native = nullptr;
};

// The installed collection belongs to GDI+ and is never freed.
class TGPFontCollection : public TGdiplusBase {
public:
    int GetFamilyCount();
    // New families, each with its own clone, in the collection's order.
    std::vector<std::unique_ptr<TGPFontFamily>> GetFamilies();
    GpFontCollection* Native() const { return m_native; }

protected:
    GpFontCollection* m_native = nullptr;
};

class TGPInstalledFontCollection : public TGPFontCollection {
public:
    TGPInstalledFontCollection();
};

class TGPFont : public TGdiplusBase {
public:
    TGPFont(const TGPFontFamily& family, REAL emSize, INT style = FontStyleRegular, GpUnit unit = UnitPoint);
    ~TGPFont() override;
    // A missing family raises as TGPFontFamily::CreateByName; callers fall
    // back to TGPFontFamily::GenericSansSerif themselves.
    static std::unique_ptr<TGPFont> CreateByName(const std::u16string& name, TGPFontCollection* collection, REAL emSize,
                                                 INT style = FontStyleRegular, GpUnit unit = UnitPoint);
    GpFont* Native() const { return m_native; }

private:
    GpFont* m_native = nullptr;
};

class TGPImage : public TGdiplusBase, public TAnimatedImage {
public:
    // CreateFromNative: an owned native image with a kept status.
    TGPImage(GpImage* native, bool owns, GpStatus status = Ok);
    ~TGPImage() override;
    // Loaders. The native image becomes a TGPBitmap (GDI+ image type 1);
    // any other type raises ArgumentException "InvalidImage". GIF sources
    // are kept (see Save).
    static std::unique_ptr<TGPImage> FromFile(const std::u16string& name, bool useICM = false);
    static std::unique_ptr<TGPImage> FromIStream(IStream* stream, bool useICM = false);
    // size bytes from the stream's position (0: the rest) through a memory copy.
    static std::unique_ptr<TGPImage> FromStream(vcl::TStream* stream, LONGLONG size = 0, bool useICM = false);

    // With kept source bytes and an encoder of the image's raw format, the
    // kept bytes are written unchanged (every frame of an animated GIF);
    // otherwise GDI+ encodes the active frame. An encoder record that names
    // no format (no encoder) never writes the kept bytes: GDI+ refuses it.
    void Save(const std::u16string& fileName, const ImageCodecInfo& encoder,
              const TGPEncoderParameters* parameters = nullptr);
    void SaveToStream(vcl::TStream* stream, const ImageCodecInfo& encoder,
                      const TGPEncoderParameters* parameters = nullptr);
    void SaveToFileAs(const std::u16string& fileName, const GUID& format,
                      const TGPEncoderParameters* parameters = nullptr);
    void SaveToStreamAs(vcl::TStream* stream, const GUID& format, const TGPEncoderParameters* parameters = nullptr);

    UINT GetFlags();
    GUID GetRawFormat();
    PixelFormat GetPixelFormat();
    REAL GetHorizontalResolution();
    REAL GetVerticalResolution();
    void GetPhysicalDimension(REAL& width, REAL& height);
    SIZE GetSize();
    UINT GetFrameDimensionsCount();
    UINT GetFrameCount(const GUID& dimension);
    // Null when GDI+ fails; never raises.
    std::unique_ptr<TGPImage> GetThumbnailImage(UINT width, UINT height);
    // The colour becomes transparent in a new 32bppARGB copy that replaces
    // the image; an icon raises InvalidOperationException "CantMakeIconTransparent".
    void MakeTransparent(ARGB colour);
    bool KeepsSourceData() const { return m_source && m_source->Size() > 0; }
    GpImage* Native() const { return m_native; }

    // The animator's view: frames of the time dimension and their delays.
    UINT TimeFrameCount() override;
    std::optional<std::vector<DWORD>> FrameDelayProperty() override;
    bool SelectActiveFrame(UINT index) override;

protected:
    void TakeNative(GpImage* native);
    void KeepSource(std::unique_ptr<vcl::TMemoryStream> source);
    void KeepSourceData(const std::u16string& fileName);
    void KeepSourceData(vcl::TStream* stream);
    void KeepSourceData(IStream* stream);

private:
    static std::unique_ptr<TGPImage> CreateImageObject(GpImage* native);
    bool WritesKeptBytes(const GUID& format);
    GpImage* m_native = nullptr;
    bool m_owns = true;
    std::unique_ptr<vcl::TMemoryStream> m_source;
};

class TGPBitmap : public TGPImage {
public:
    using TGPImage::TGPImage;
    static std::unique_ptr<TGPBitmap> FromNativeImage(GpImage* native, bool owns);
    static std::unique_ptr<TGPBitmap> CreateFromFile(const std::u16string& name, bool useICM = false);
    static std::unique_ptr<TGPBitmap> CreateFromStream(vcl::TStream* stream, bool useICM = false, LONGLONG size = 0);
    static std::unique_ptr<TGPBitmap> CreateFromScan0(INT width, INT height, INT stride, PixelFormat format,
                                                      BYTE* scan0);
    static std::unique_ptr<TGPBitmap> CreateWithFormat(INT width, INT height, PixelFormat format);
    static std::unique_ptr<TGPBitmap> CreateFromHBITMAP(HBITMAP hbitmap, HGDIOBJ palette = nullptr);
    GpBitmap* NativeBitmap() const { return reinterpret_cast<GpBitmap*>(Native()); }
    void LockBits(const GpRect* rect, UINT flags, PixelFormat format, BitmapData& data);
    void UnlockBits(BitmapData& data);
};

class TGPImageAttributes : public TGdiplusBase {
public:
    TGPImageAttributes();
    ~TGPImageAttributes() override;
    GpImageAttributes* Native() const { return m_native; }

private:
    GpImageAttributes* m_native = nullptr;
};

class TGPMatrix : public TGdiplusBase {
public:
    TGPMatrix(); // identity
    ~TGPMatrix() override;
    void TransformPointI(GpPoint& point);
    void TransformPoint(GpPointF& point);
    void TransformPoints(std::vector<GpPointF>& points);
    // Angles in degrees; both act before the matrix unless told otherwise.
    void Translate(REAL dx, REAL dy, GpMatrixOrder order = MatrixOrderPrepend);
    void Rotate(REAL angle, GpMatrixOrder order = MatrixOrderPrepend);
    GpMatrix* Native() const { return m_native; }

private:
    GpMatrix* m_native = nullptr;
};

class TGPBrush : public TGdiplusBase {
public:
    TGPBrush(GpBrush* native, GpStatus status) : m_native(native) { LastStatus = status; }
    ~TGPBrush() override;
    // A new brush on a clone of the native one, carrying this one's last status.
    virtual std::unique_ptr<TGPBrush> Clone();
    GpBrush* Native() const { return m_native; }

protected:
    TGPBrush() = default;
    GpBrush* m_native = nullptr;
};

class TGPSolidBrush : public TGPBrush {
public:
    explicit TGPSolidBrush(ARGB colour);
};

class TGPHatchBrush : public TGPBrush {
public:
    TGPHatchBrush(HatchStyle style, ARGB foreground, ARGB background = 0xFF000000u);
};

class TGPPen : public TGdiplusBase {
public:
    TGPPen(ARGB colour, REAL width = 1);
    ~TGPPen() override;
    void SetWidth(REAL width);
    // A custom style comes with its own dash array, so it raises here.
    void SetDashStyle(GpDashStyle style);
    GpDashStyle GetDashStyle();
    GpPen* Native() const { return m_native; }

private:
    GpPen* m_native = nullptr;
};

class TGPStringFormat : public TGdiplusBase {
public:
    // The creation status is kept, not raised: callers check it themselves.
    explicit TGPStringFormat(INT flags = 0, WORD language = 0);
    ~TGPStringFormat() override;
    void SetAlignment(StringAlignment alignment);
    StringAlignment GetAlignment();
    void SetLineAlignment(StringAlignment alignment);
    StringAlignment GetLineAlignment();
    void SetFormatFlags(INT flags);
    INT GetFormatFlags();
    GpStringFormat* Native() const { return m_native; }

private:
    GpStringFormat* m_native = nullptr;
};

class TGPGraphics : public TGdiplusBase {
public:
    explicit TGPGraphics(HDC dc);          // CreateFromHDC
    explicit TGPGraphics(TGPImage* image); // CreateFromImage; a null image leaves no surface
    ~TGPGraphics() override;
    static std::unique_ptr<TGPGraphics> FromHDC(HDC dc) { return std::make_unique<TGPGraphics>(dc); }
    static std::unique_ptr<TGPGraphics> FromImage(TGPImage* image) { return std::make_unique<TGPGraphics>(image); }

    void SetPageUnit(GpUnit unit);
    GpUnit GetPageUnit();
    void SetPageScale(REAL scale);
    REAL GetPageScale();

    void SetTransform(TGPMatrix* matrix);
    // Copies the world transform into the matrix.
    void GetTransform(TGPMatrix* matrix);
    void ResetTransform();
    void TranslateTransform(REAL dx, REAL dy, GpMatrixOrder order = MatrixOrderPrepend);
    void RotateTransform(REAL angle, GpMatrixOrder order = MatrixOrderPrepend);
    void RotateAt(GpPointF centre, REAL angle, GpMatrixOrder order = MatrixOrderPrepend);

    // The rectangle is in world units at the time of the call.
    void SetClip(const GpRectF& rect, CombineMode mode = CombineModeReplace);
    void SetClip(TGPRegion* region, CombineMode mode = CombineModeReplace);
    void ResetClip();

    // A container starts with an identity transform and the page unit and
    // scale reset, drawing through the outer state; ending it (or restoring
    // a saved state) brings back everything set since.
    GraphicsContainer BeginContainer();
    void EndContainer(GraphicsContainer container);
    GraphicsState Save();
    void Restore(GraphicsState state);

    void SetSmoothingMode(SmoothingMode mode);
    SmoothingMode GetSmoothingMode();
    void SetTextRenderingHint(TextRenderingHint hint);
    TextRenderingHint GetTextRenderingHint();
    void SetInterpolationMode(InterpolationMode mode);
    InterpolationMode GetInterpolationMode();
    void SetPixelOffsetMode(PixelOffsetMode mode);
    PixelOffsetMode GetPixelOffsetMode();

    // The box the text takes when laid out in the rectangle, in world units.
    GpRectF MeasureString(const std::u16string& text, TGPFont* font, const GpRectF& layout,
                          TGPStringFormat* format = nullptr);
    void DrawString(const std::u16string& text, TGPFont* font, const GpRectF& layout, TGPStringFormat* format,
                    TGPBrush* brush);

    void DrawLine(TGPPen* pen, REAL x1, REAL y1, REAL x2, REAL y2);
    void DrawRectangle(TGPPen* pen, REAL x, REAL y, REAL width, REAL height);
    void DrawRectangleI(TGPPen* pen, INT x, INT y, INT width, INT height);
    void DrawEllipse(TGPPen* pen, REAL x, REAL y, REAL width, REAL height);
    void FillRectangle(TGPBrush* brush, REAL x, REAL y, REAL width, REAL height);
    void FillRectangleI(TGPBrush* brush, INT x, INT y, INT width, INT height);
    void FillEllipse(TGPBrush* brush, REAL x, REAL y, REAL width, REAL height);
    void Clear(ARGB colour);
    // A null image goes to GDI+ as such (InvalidParameter, which raises).
    void DrawImageRect(TGPImage* image, REAL x, REAL y, REAL width, REAL height);
    void DrawImageRectI(TGPImage* image, INT x, INT y, INT width, INT height);
    void DrawImageRectRectI(TGPImage* image, const GpRect& dest, INT srcX, INT srcY, INT srcWidth, INT srcHeight,
                            GpUnit unit = UnitPixel, TGPImageAttributes* attributes = nullptr);
    void DrawImageRects(TGPImage* image, const GpRect& dest, const GpRect& source, GpUnit unit = UnitPixel,
                        TGPImageAttributes* attributes = nullptr);
    GpGraphics* Native() const { return m_native; }

private:
    GpGraphics* m_native = nullptr;
};

// A class-library stream over an IStream it holds a reference to. A failing
// call raises EStreamError with the result's name.
class TOleStream : public vcl::TStream {
public:
    explicit TOleStream(IStream* stream);
    ~TOleStream() override;
    LONGLONG Read(void* buffer, LONGLONG count) override;
    LONGLONG Write(const void* buffer, LONGLONG count) override;
    LONGLONG Seek(LONGLONG offset, vcl::TSeekOrigin origin) override;
    void SetSize(LONGLONG size) override;

private:
    IStream* m_stream;
};

enum TStreamOwnership { soReference = 0, soOwned = 1 };

// IStream and IImageBytes over a class-library stream, seen from the
// stream's position at creation (the origin) on. No exception leaves a
// method: each gives a failure result, never a success code.
class TGPStreamAdapter : public IStream, public IImageBytes {
public:
    // One reference, held by the caller.
    static TGPStreamAdapter* Create(vcl::TStream* stream, TStreamOwnership ownership = soReference);

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT Read(void* buffer, ULONG count, ULONG* read) override;
    HRESULT Write(const void* buffer, ULONG count, ULONG* written) override;
    HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG* newPosition) override;
    HRESULT SetSize(ULONGLONG size) override;
    HRESULT CopyTo(IStream* target, ULONGLONG count, ULONGLONG* read, ULONGLONG* written) override;
    HRESULT Commit(DWORD flags) override;
    HRESULT Revert() override;
    HRESULT LockRegion(ULONGLONG offset, ULONGLONG count, DWORD lockType) override;
    HRESULT UnlockRegion(ULONGLONG offset, ULONGLONG count, DWORD lockType) override;
    HRESULT Stat(STATSTG* stat, DWORD flags) override;
    HRESULT Clone(IStream** clone) override;

    // The whole stream, without the origin.
    HRESULT CountBytes(UINT* count) override;
    HRESULT LockBytes(UINT count, ULONG offset, const void** buffer) override;
    HRESULT UnlockBytes(const void* buffer, UINT count, ULONG offset) override;

private:
    TGPStreamAdapter(vcl::TStream* stream, TStreamOwnership ownership);
    virtual ~TGPStreamAdapter();
    vcl::TStream* m_stream;
    TStreamOwnership m_ownership;
    LONGLONG m_origin;
    std::atomic<ULONG> m_refs{1};
};

// GDI+ start-up (once; later calls do nothing once it succeeded) and
// shutdown (the animator's thread and the font family cache go first). The
// library starts GDI+ when it is loaded and shuts it down when it is unloaded.
void GdiplusInit();
void GdiplusDone();

} // namespace lx
