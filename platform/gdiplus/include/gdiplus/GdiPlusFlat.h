// The GDI+ flat API subset the system draws with, over QPainter and QImage.
//
// Conventions fixed here:
// - Pixel centres lie at integer coordinates, as in GDI+ (Qt puts them at
//   +0.5): every transform handed to Qt is shifted by half a pixel, so an
//   unscaled image drawn at an integer point lands exactly on the pixels and
//   a clip rectangle with integer edges covers exactly its pixels.
// - A bitmap made over caller memory reads and writes that memory in place.
//   A negative stride (rows bottom-up in memory) is drawn through a flipped
//   view of the same memory; nothing is copied.
// - 32bppARGB pixels are the words 0xAARRGGBB (bytes blue, green, red, alpha).
// - The pixel offset mode moves shapes, not images: an unscaled image drawn at
//   an integer point lands exactly on the pixels in every mode.
// - Drawing uses bilinear filtering for transformed images, no antialiasing
//   of clip edges, and source-over compositing, as GDI+ does by default.
// - Every call but GdiplusStartup fails with GdiplusNotInitialized until
//   GdiplusStartup has been called.
// - Page units other than pixels convert at 96 dots per inch. A font whose unit
//   is not UnitWorld keeps its size on the page whatever the page unit and
//   scale; the world transform scales it like any other drawing.
// - Text is laid out by Qt over the fonts fontconfig offers, without the
//   sixth-of-an-em margins GDI+ adds left and right: a rectangle measured by
//   GdipMeasureString holds the same text drawn by GdipDrawString. The text
//   calls need the process's QGuiApplication and fail with WrongState
//   without one.
#pragma once

#include "base/Guid.h"
#include "base/Types.h"
#include "com/ObjIdl.h"
#include "win32/WinDef.h"

extern "C" {

enum GpStatus {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    FontFamilyNotFound = 14,
    FontStyleNotFound = 15,
    NotTrueTypeFont = 16,
    UnsupportedGdiplusVersion = 17,
    GdiplusNotInitialized = 18,
    PropertyNotFound = 19,
    PropertyNotSupported = 20,
};

using ARGB = DWORD;
using PixelFormat = INT;
using REAL = FLOAT;
using PROPID = ULONG;
inline constexpr PixelFormat PixelFormat1bppIndexed = 0x00030101;
inline constexpr PixelFormat PixelFormat4bppIndexed = 0x00030402;
inline constexpr PixelFormat PixelFormat8bppIndexed = 0x00030803;
inline constexpr PixelFormat PixelFormat16bppGrayScale = 0x00101004;
inline constexpr PixelFormat PixelFormat16bppRGB555 = 0x00021005;
inline constexpr PixelFormat PixelFormat16bppRGB565 = 0x00021006;
inline constexpr PixelFormat PixelFormat16bppARGB1555 = 0x00061007;
inline constexpr PixelFormat PixelFormat48bppRGB = 0x0010300C;
inline constexpr PixelFormat PixelFormat24bppRGB = 0x00021808;
inline constexpr PixelFormat PixelFormat32bppRGB = 0x00022009;
inline constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;
inline constexpr PixelFormat PixelFormat32bppPARGB = 0x000E200B;

enum GpUnit {
    UnitWorld = 0,
    UnitDisplay = 1,
    UnitPixel = 2,
    UnitPoint = 3,
    UnitInch = 4,
    UnitDocument = 5,
    UnitMillimeter = 6
};
enum GpMatrixOrder { MatrixOrderPrepend = 0, MatrixOrderAppend = 1 };
enum GpFillMode { FillModeAlternate = 0, FillModeWinding = 1 };
enum CombineMode {
    CombineModeReplace = 0,
    CombineModeIntersect = 1,
    CombineModeUnion = 2,
    CombineModeXor = 3,
    CombineModeExclude = 4,
    CombineModeComplement = 5
};
enum InterpolationMode {
    InterpolationModeDefault = 0,
    InterpolationModeLowQuality = 1,
    InterpolationModeHighQuality = 2,
    InterpolationModeBilinear = 3,
    InterpolationModeBicubic = 4,
    InterpolationModeNearestNeighbor = 5,
    InterpolationModeHighQualityBilinear = 6,
    InterpolationModeHighQualityBicubic = 7
};
enum SmoothingMode {
    SmoothingModeDefault = 0,
    SmoothingModeHighSpeed = 1,
    SmoothingModeHighQuality = 2,
    SmoothingModeNone = 3,
    SmoothingModeAntiAlias = 4
};
enum ImageLockMode { ImageLockModeRead = 1, ImageLockModeWrite = 2, ImageLockModeUserInputBuf = 4 };
enum PixelOffsetMode {
    PixelOffsetModeDefault = 0,
    PixelOffsetModeHighSpeed = 1,
    PixelOffsetModeHighQuality = 2,
    PixelOffsetModeNone = 3,
    PixelOffsetModeHalf = 4
};
enum TextRenderingHint {
    TextRenderingHintSystemDefault = 0,
    TextRenderingHintSingleBitPerPixelGridFit = 1,
    TextRenderingHintSingleBitPerPixel = 2,
    TextRenderingHintAntiAliasGridFit = 3,
    TextRenderingHintAntiAlias = 4,
    TextRenderingHintClearTypeGridFit = 5
};
enum GpDashStyle {
    DashStyleSolid = 0,
    DashStyleDash = 1,
    DashStyleDot = 2,
    DashStyleDashDot = 3,
    DashStyleDashDotDot = 4,
    DashStyleCustom = 5
};
enum FontStyle {
    FontStyleRegular = 0,
    FontStyleBold = 1,
    FontStyleItalic = 2,
    FontStyleBoldItalic = 3,
    FontStyleUnderline = 4,
    FontStyleStrikeout = 8
};
enum StringAlignment { StringAlignmentNear = 0, StringAlignmentCenter = 1, StringAlignmentFar = 2 };
enum StringTrimming {
    StringTrimmingNone = 0,
    StringTrimmingCharacter = 1,
    StringTrimmingWord = 2,
    StringTrimmingEllipsisCharacter = 3,
    StringTrimmingEllipsisWord = 4,
    StringTrimmingEllipsisPath = 5
};
enum StringFormatFlags {
    StringFormatFlagsDirectionRightToLeft = 0x0001,
    StringFormatFlagsDirectionVertical = 0x0002,
    StringFormatFlagsNoFitBlackBox = 0x0004,
    StringFormatFlagsDisplayFormatControl = 0x0020,
    StringFormatFlagsNoFontFallback = 0x0400,
    StringFormatFlagsMeasureTrailingSpaces = 0x0800,
    StringFormatFlagsNoWrap = 0x1000,
    StringFormatFlagsLineLimit = 0x2000,
    StringFormatFlagsNoClip = 0x4000,
};
using GraphicsState = UINT;
using GraphicsContainer = UINT;
enum ColorAdjustType {
    ColorAdjustTypeDefault = 0,
    ColorAdjustTypeBitmap = 1,
    ColorAdjustTypeBrush = 2,
    ColorAdjustTypePen = 3,
    ColorAdjustTypeText = 4
};
enum ImageType { ImageTypeUnknown = 0, ImageTypeBitmap = 1, ImageTypeMetafile = 2 };
enum ImageFlags {
    ImageFlagsNone = 0,
    ImageFlagsScalable = 0x0001,
    ImageFlagsHasAlpha = 0x0002,
    ImageFlagsHasTranslucent = 0x0004,
    ImageFlagsPartiallyScalable = 0x0008,
    ImageFlagsColorSpaceRGB = 0x0010,
    ImageFlagsColorSpaceCMYK = 0x0020,
    ImageFlagsColorSpaceGRAY = 0x0040,
    ImageFlagsColorSpaceYCBCR = 0x0080,
    ImageFlagsColorSpaceYCCK = 0x0100,
    ImageFlagsHasRealDPI = 0x1000,
    ImageFlagsHasRealPixelSize = 0x2000,
    ImageFlagsReadOnly = 0x00010000,
    ImageFlagsCaching = 0x00020000,
};
enum PaletteFlags { PaletteFlagsHasAlpha = 1, PaletteFlagsGrayScale = 2, PaletteFlagsHalftone = 4 };
enum HatchStyle {
    HatchStyleHorizontal = 0,
    HatchStyleVertical = 1,
    HatchStyleForwardDiagonal = 2,
    HatchStyleBackwardDiagonal = 3,
    HatchStyleCross = 4,
    HatchStyleDiagonalCross = 5
};
enum ColorMatrixFlags { ColorMatrixFlagsDefault = 0, ColorMatrixFlagsSkipGrays = 1, ColorMatrixFlagsAltGray = 2 };
enum EncoderParameterValueType {
    EncoderParameterValueTypeByte = 1,
    EncoderParameterValueTypeASCII = 2,
    EncoderParameterValueTypeShort = 3,
    EncoderParameterValueTypeLong = 4,
    EncoderParameterValueTypeRational = 5,
    EncoderParameterValueTypeLongRange = 6,
    EncoderParameterValueTypeUndefined = 7,
    EncoderParameterValueTypeRationalRange = 8
};
enum ImageCodecFlags {
    ImageCodecFlagsEncoder = 0x1,
    ImageCodecFlagsDecoder = 0x2,
    ImageCodecFlagsSupportBitmap = 0x4,
    ImageCodecFlagsSupportVector = 0x8,
    ImageCodecFlagsBuiltin = 0x10000,
    ImageCodecFlagsSystem = 0x20000
};

// Property tags and value types of the property items an image carries.
inline constexpr PROPID PropertyTagFrameDelay = 0x5100; // Long per frame, hundredths of a second
inline constexpr PROPID PropertyTagLoopCount = 0x5101;  // Short; 0 plays for ever
inline constexpr WORD PropertyTagTypeByte = 1, PropertyTagTypeASCII = 2, PropertyTagTypeShort = 3,
                      PropertyTagTypeLong = 4, PropertyTagTypeRational = 5, PropertyTagTypeUndefined = 7,
                      PropertyTagTypeSLONG = 9, PropertyTagTypeSRational = 10;
enum WrapMode {
    WrapModeTile = 0,
    WrapModeTileFlipX = 1,
    WrapModeTileFlipY = 2,
    WrapModeTileFlipXY = 3,
    WrapModeClamp = 4
};

struct GpPointF {
    FLOAT X, Y;
};
struct GpPoint {
    INT X, Y;
};
struct GpRectF {
    FLOAT X, Y, Width, Height;
};
struct GpRect {
    INT X, Y, Width, Height;
};

struct BitmapData {
    UINT Width;
    UINT Height;
    INT Stride;
    PixelFormat PixelFormat;
    void* Scan0;
    UINT_PTR Reserved;
};

// Entries follow the header; Count of them.
struct ColorPalette {
    UINT Flags;
    UINT Count;
    ARGB Entries[1];
};

// Rows R, G, B, A, W: a colour (r, g, b, a, 1) as a row vector times the matrix.
struct ColorMatrix {
    REAL m[5][5];
};

struct PropertyItem {
    PROPID id;
    ULONG length; // bytes of value
    WORD type;
    void* value;
};

struct EncoderParameter {
    GUID Guid;
    ULONG NumberOfValues;
    ULONG Type;
    void* Value;
};
struct EncoderParameters {
    UINT Count;
    EncoderParameter Parameter[1];
};

// The texts and signatures point at storage of the library that lives as
// long as the process.
struct ImageCodecInfo {
    CLSID Clsid;
    GUID FormatID;
    const WCHAR* CodecName;
    const WCHAR* DllName;
    const WCHAR* FormatDescription;
    const WCHAR* FilenameExtension;
    const WCHAR* MimeType;
    DWORD Flags;
    DWORD Version;
    DWORD SigCount;
    DWORD SigSize;
    const BYTE* SigPattern;
    const BYTE* SigMask;
};

// A picture's bytes by position, as an image source offers them.
inline constexpr IID IID_IImageBytes = MakeGuid("{025D1823-6C7D-447B-BBDB-A3CBC3DFA2FC}");
struct IImageBytes : IUnknown {
    virtual HRESULT CountBytes(UINT* count) = 0;
    virtual HRESULT LockBytes(UINT count, ULONG offset, const void** buffer) = 0;
    virtual HRESULT UnlockBytes(const void* buffer, UINT count, ULONG offset) = 0;

protected:
    ~IImageBytes() = default;
};

struct GdiplusStartupInput {
    UINT GdiplusVersion;
    void* DebugEventCallback;
    BOOL SuppressBackgroundThread;
    BOOL SuppressExternalCodecs;
};

// Opaque objects.
struct GpImage;
struct GpBitmap;
struct GpGraphics;
struct GpMatrix;
struct GpPath;
struct GpRegion;
struct GpBrush;
struct GpSolidFill;
struct GpHatch;
struct GpLineGradient;
struct GpPen;
struct GpImageAttributes;
struct GpFontFamily;
struct GpFontCollection;
struct GpFont;
struct GpStringFormat;

// Image encoders by class id.
inline constexpr CLSID CLSID_EncoderBmp = MakeGuid("{557CF400-1A04-11D3-9A73-0000F81EF32E}");
inline constexpr CLSID CLSID_EncoderJpeg = MakeGuid("{557CF401-1A04-11D3-9A73-0000F81EF32E}");
inline constexpr CLSID CLSID_EncoderGif = MakeGuid("{557CF402-1A04-11D3-9A73-0000F81EF32E}");
inline constexpr CLSID CLSID_EncoderTiff = MakeGuid("{557CF405-1A04-11D3-9A73-0000F81EF32E}");
inline constexpr CLSID CLSID_EncoderPng = MakeGuid("{557CF406-1A04-11D3-9A73-0000F81EF32E}");

// Raw formats of images (what a file held; MemoryBMP for bitmaps made in memory).
inline constexpr GUID ImageFormatUndefined = MakeGuid("{B96B3CA9-0728-11D3-9D7B-0000F81EF32E}");
inline constexpr GUID ImageFormatMemoryBMP = MakeGuid("{B96B3CAA-0728-11D3-9D7B-0000F81EF32E}");
inline constexpr GUID ImageFormatBMP = MakeGuid("{B96B3CAB-0728-11D3-9D7B-0000F81EF32E}");
inline constexpr GUID ImageFormatEMF = MakeGuid("{B96B3CAC-0728-11D3-9D7B-0000F81EF32E}");
inline constexpr GUID ImageFormatWMF = MakeGuid("{B96B3CAD-0728-11D3-9D7B-0000F81EF32E}");
inline constexpr GUID ImageFormatJPEG = MakeGuid("{B96B3CAE-0728-11D3-9D7B-0000F81EF32E}");
inline constexpr GUID ImageFormatPNG = MakeGuid("{B96B3CAF-0728-11D3-9D7B-0000F81EF32E}");
inline constexpr GUID ImageFormatGIF = MakeGuid("{B96B3CB0-0728-11D3-9D7B-0000F81EF32E}");
inline constexpr GUID ImageFormatTIFF = MakeGuid("{B96B3CB1-0728-11D3-9D7B-0000F81EF32E}");
inline constexpr GUID ImageFormatEXIF = MakeGuid("{B96B3CB2-0728-11D3-9D7B-0000F81EF32E}");
inline constexpr GUID ImageFormatIcon = MakeGuid("{B96B3CB5-0728-11D3-9D7B-0000F81EF32E}");
inline constexpr GUID ImageFormatHEIF = MakeGuid("{B96B3CB6-0728-11D3-9D7B-0000F81EF32E}");

inline constexpr GUID FrameDimensionTime = MakeGuid("{6AEDBD6D-3FB5-418A-83A6-7F45229DC872}");
inline constexpr GUID FrameDimensionResolution = MakeGuid("{84236F7B-3BD3-428F-8DAB-4EA1439CA315}");
inline constexpr GUID FrameDimensionPage = MakeGuid("{7462DC86-6180-4C7E-8E3F-EE7333A7A483}");

inline constexpr GUID EncoderCompression = MakeGuid("{E09D739D-CCD4-44EE-8EBA-3FBF8BE4FC58}");
inline constexpr GUID EncoderColorDepth = MakeGuid("{66087055-AD66-4C7C-9A18-38A2310B8337}");
inline constexpr GUID EncoderQuality = MakeGuid("{1D5BE4B5-FA4A-452D-9CDD-5DB35105E7EB}");
inline constexpr GUID EncoderTransformation = MakeGuid("{8D0EB2D1-A58E-4EA8-AA14-108074B7B6F9}");
inline constexpr GUID EncoderSaveFlag = MakeGuid("{292266FC-AC40-47BF-8CFC-A85B89A655DE}");

// Start-up and memory.
DW_EXPORT GpStatus GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, void* output);
DW_EXPORT void GdiplusShutdown(ULONG_PTR token);
DW_EXPORT void* GdipAlloc(size_t size);
DW_EXPORT void GdipFree(void* p);

// Images and bitmaps.
DW_EXPORT GpStatus GdipCreateBitmapFromScan0(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0,
                                             GpBitmap** bitmap);
DW_EXPORT GpStatus GdipCreateBitmapFromFile(const WCHAR* filename, GpBitmap** bitmap);
DW_EXPORT GpStatus GdipLoadImageFromFile(const WCHAR* filename, GpImage** image);
DW_EXPORT GpStatus GdipSaveImageToFile(GpImage* image, const WCHAR* filename, const CLSID* encoder, const void* params);
DW_EXPORT GpStatus GdipCloneImage(GpImage* image, GpImage** clone);
DW_EXPORT GpStatus GdipDisposeImage(GpImage* image);
DW_EXPORT GpStatus GdipGetImageWidth(GpImage* image, UINT* width);
DW_EXPORT GpStatus GdipGetImageHeight(GpImage* image, UINT* height);
// Every image here is a bitmap; its bounds are (0, 0, width, height) in pixels.
DW_EXPORT GpStatus GdipGetImageType(GpImage* image, ImageType* type);
DW_EXPORT GpStatus GdipGetImageBounds(GpImage* image, GpRectF* bounds, GpUnit* unit);
DW_EXPORT GpStatus GdipGetImagePixelFormat(GpImage* image, PixelFormat* format);
DW_EXPORT GpStatus GdipBitmapGetPixel(GpBitmap* bitmap, INT x, INT y, ARGB* color);
DW_EXPORT GpStatus GdipBitmapSetPixel(GpBitmap* bitmap, INT x, INT y, ARGB color);
DW_EXPORT GpStatus GdipBitmapLockBits(GpBitmap* bitmap, const GpRect* rect, UINT flags, PixelFormat format,
                                      BitmapData* data);
DW_EXPORT GpStatus GdipBitmapUnlockBits(GpBitmap* bitmap, BitmapData* data);

// Files and streams. Decoders: BMP, PNG, JPEG, GIF (every frame, composed as
// the file asks; frame delays and loop count as property items), TIFF and ICO
// where Qt's image plug-ins read them. Metafiles (WMF, EMF) and anything else
// give UnknownImageFormat. A decoded image keeps the file's resolution, raw
// format and pixel format where one of ours matches: 24bppRGB for an opaque
// picture without a palette (JPEG), 32bppARGB with ImageFlagsHasAlpha for one
// with alpha, 32bppARGB without it for an opaque one with a palette (GIF). The
// ICM variants do the same: no colour management here.
// A stream is read from its position to its end and left positioned there.
DW_EXPORT GpStatus GdipLoadImageFromFileICM(const WCHAR* filename, GpImage** image);
DW_EXPORT GpStatus GdipCreateBitmapFromFileICM(const WCHAR* filename, GpBitmap** bitmap);
DW_EXPORT GpStatus GdipLoadImageFromStream(IStream* stream, GpImage** image);
DW_EXPORT GpStatus GdipLoadImageFromStreamICM(IStream* stream, GpImage** image);
DW_EXPORT GpStatus GdipCreateBitmapFromStream(IStream* stream, GpBitmap** bitmap);
DW_EXPORT GpStatus GdipCreateBitmapFromStreamICM(IStream* stream, GpBitmap** bitmap);
// Encoders: BMP, JPEG (libjpeg through Qt's plug-in; EncoderQuality 0..100,
// default 75, with libjpeg's tables for that quality), GIF (giflib; one frame,
// the active one; 8bppIndexed bitmaps keep their palette), PNG, and TIFF when
// Qt has a TIFF writer. An encoder this list does not have gives
// UnknownImageFormat; a parameter the encoder does not take (every one but
// JPEG's quality and transformation) InvalidParameter. The stream is written
// at its position.
DW_EXPORT GpStatus GdipSaveImageToStream(GpImage* image, IStream* stream, const CLSID* encoder, const void* params);
DW_EXPORT GpStatus GdipGetImageEncodersSize(UINT* count, UINT* size);
DW_EXPORT GpStatus GdipGetImageEncoders(UINT count, UINT size, ImageCodecInfo* encoders);
DW_EXPORT GpStatus GdipGetImageDecodersSize(UINT* count, UINT* size);
DW_EXPORT GpStatus GdipGetImageDecoders(UINT count, UINT size, ImageCodecInfo* decoders);

DW_EXPORT GpStatus GdipGetImageRawFormat(GpImage* image, GUID* format);
DW_EXPORT GpStatus GdipGetImageFlags(GpImage* image, UINT* flags);
DW_EXPORT GpStatus GdipGetImageHorizontalResolution(GpImage* image, REAL* dpi);
DW_EXPORT GpStatus GdipGetImageVerticalResolution(GpImage* image, REAL* dpi);
DW_EXPORT GpStatus GdipBitmapSetResolution(GpBitmap* bitmap, REAL xdpi, REAL ydpi);
// Width or height 0 stands for 120, as GDI+ has it; the thumbnail is a new
// 32bppARGB bitmap of the active frame scaled to exactly that size.
DW_EXPORT GpStatus GdipGetImageThumbnail(GpImage* image, UINT width, UINT height, GpImage** thumbnail, void* callback,
                                         void* callbackData);

// Frames: an animated GIF has FrameDimensionTime, every other image the page dimension with one frame.
DW_EXPORT GpStatus GdipImageGetFrameDimensionsCount(GpImage* image, UINT* count);
DW_EXPORT GpStatus GdipImageGetFrameDimensionsList(GpImage* image, GUID* dimensions, UINT count);
DW_EXPORT GpStatus GdipImageGetFrameCount(GpImage* image, const GUID* dimension, UINT* count);
DW_EXPORT GpStatus GdipImageSelectActiveFrame(GpImage* image, const GUID* dimension, UINT index);

// Property items: the record and its value in one block of the size asked for.
DW_EXPORT GpStatus GdipGetPropertyCount(GpImage* image, UINT* count);
DW_EXPORT GpStatus GdipGetPropertyIdList(GpImage* image, UINT count, PROPID* list);
DW_EXPORT GpStatus GdipGetPropertyItemSize(GpImage* image, PROPID id, UINT* size);
DW_EXPORT GpStatus GdipGetPropertyItem(GpImage* image, PROPID id, UINT size, PropertyItem* buffer);

// Palettes of indexed bitmaps (8bppIndexed; other formats have an empty one).
// A new 8bppIndexed bitmap has 256 opaque black entries.
DW_EXPORT GpStatus GdipGetImagePaletteSize(GpImage* image, INT* size);
DW_EXPORT GpStatus GdipGetImagePalette(GpImage* image, ColorPalette* palette, INT size);
DW_EXPORT GpStatus GdipSetImagePalette(GpImage* image, const ColorPalette* palette);

// GDI bridges. Every GDI bitmap here is 32-bit, so the palette handle is
// ignored. A bitmap from an HBITMAP is a 32bppRGB copy (GDI keeps no alpha
// that GDI+ would read); an HBITMAP made from a bitmap holds its pixels
// composed over `background`, opaque.
DW_EXPORT GpStatus GdipCreateBitmapFromHBITMAP(HBITMAP hbitmap, HGDIOBJ palette, GpBitmap** bitmap);
DW_EXPORT GpStatus GdipCreateHBITMAPFromBitmap(GpBitmap* bitmap, HBITMAP* hbitmap, ARGB background);

// Graphics.
DW_EXPORT GpStatus GdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics);
// A graphics on a device context draws in its logical coordinates (the
// context's origins apply) within its clip: it works on a copy of the
// context's clip box, read when made and written back, through the clip, when
// it is deleted and when the context is handed out by GdipGetDC.
DW_EXPORT GpStatus GdipCreateFromHDC(HDC dc, GpGraphics** graphics);
// The device context of a graphics: the graphics' own context for one made
// on a context, else a memory context on a copy of the bitmap that
// GdipReleaseDC writes back. Draw with GDI+ again only after the release.
DW_EXPORT GpStatus GdipGetDC(GpGraphics* graphics, HDC* dc);
DW_EXPORT GpStatus GdipReleaseDC(GpGraphics* graphics, HDC dc);
DW_EXPORT GpStatus GdipDeleteGraphics(GpGraphics* graphics);
DW_EXPORT GpStatus GdipGraphicsClear(GpGraphics* graphics, ARGB color);
DW_EXPORT GpStatus GdipSetInterpolationMode(GpGraphics* graphics, InterpolationMode mode);
DW_EXPORT GpStatus GdipSetSmoothingMode(GpGraphics* graphics, SmoothingMode mode);
DW_EXPORT GpStatus GdipGetInterpolationMode(GpGraphics* graphics, InterpolationMode* mode);
DW_EXPORT GpStatus GdipGetSmoothingMode(GpGraphics* graphics, SmoothingMode* mode);
DW_EXPORT GpStatus GdipSetPixelOffsetMode(GpGraphics* graphics, PixelOffsetMode mode);
DW_EXPORT GpStatus GdipGetPixelOffsetMode(GpGraphics* graphics, PixelOffsetMode* mode);
DW_EXPORT GpStatus GdipSetTextRenderingHint(GpGraphics* graphics, TextRenderingHint hint);
DW_EXPORT GpStatus GdipGetTextRenderingHint(GpGraphics* graphics, TextRenderingHint* hint);
// The page transform scales world coordinates by scale x (pixels per unit);
// UnitWorld is no page unit.
DW_EXPORT GpStatus GdipSetPageUnit(GpGraphics* graphics, GpUnit unit);
DW_EXPORT GpStatus GdipGetPageUnit(GpGraphics* graphics, GpUnit* unit);
DW_EXPORT GpStatus GdipSetPageScale(GpGraphics* graphics, FLOAT scale);
DW_EXPORT GpStatus GdipGetPageScale(GpGraphics* graphics, FLOAT* scale);
// Saved states and containers share one stack: restoring or ending one drops
// it and everything pushed after it; an identifier no longer on the stack is
// ignored. Inside a container the world transform starts as identity on top
// of the enclosing ones, the page is pixels at scale 1, and the clip can
// never reach outside the enclosing clip (resetting it gives that clip back).
DW_EXPORT GpStatus GdipSaveGraphics(GpGraphics* graphics, GraphicsState* state);
DW_EXPORT GpStatus GdipRestoreGraphics(GpGraphics* graphics, GraphicsState state);
DW_EXPORT GpStatus GdipBeginContainer2(GpGraphics* graphics, GraphicsContainer* container);
DW_EXPORT GpStatus GdipEndContainer(GpGraphics* graphics, GraphicsContainer container);
DW_EXPORT GpStatus GdipSetWorldTransform(GpGraphics* graphics, GpMatrix* matrix);
DW_EXPORT GpStatus GdipGetWorldTransform(GpGraphics* graphics, GpMatrix* matrix);
DW_EXPORT GpStatus GdipResetWorldTransform(GpGraphics* graphics);
DW_EXPORT GpStatus GdipTranslateWorldTransform(GpGraphics* graphics, FLOAT dx, FLOAT dy, GpMatrixOrder order);
DW_EXPORT GpStatus GdipRotateWorldTransform(GpGraphics* graphics, FLOAT angle, GpMatrixOrder order);
DW_EXPORT GpStatus GdipScaleWorldTransform(GpGraphics* graphics, FLOAT sx, FLOAT sy, GpMatrixOrder order);
DW_EXPORT GpStatus GdipSetClipRect(GpGraphics* graphics, FLOAT x, FLOAT y, FLOAT width, FLOAT height, CombineMode mode);
DW_EXPORT GpStatus GdipSetClipRectI(GpGraphics* graphics, INT x, INT y, INT width, INT height, CombineMode mode);
DW_EXPORT GpStatus GdipSetClipPath(GpGraphics* graphics, GpPath* path, CombineMode mode);
DW_EXPORT GpStatus GdipSetClipRegion(GpGraphics* graphics, GpRegion* region, CombineMode mode);
DW_EXPORT GpStatus GdipResetClip(GpGraphics* graphics);
DW_EXPORT GpStatus GdipDrawImageI(GpGraphics* graphics, GpImage* image, INT x, INT y);
DW_EXPORT GpStatus GdipDrawImage(GpGraphics* graphics, GpImage* image, FLOAT x, FLOAT y);
DW_EXPORT GpStatus GdipDrawImageRectI(GpGraphics* graphics, GpImage* image, INT x, INT y, INT width, INT height);
DW_EXPORT GpStatus GdipDrawImageRect(GpGraphics* graphics, GpImage* image, FLOAT x, FLOAT y, FLOAT width, FLOAT height);
DW_EXPORT GpStatus GdipDrawImagePointRect(GpGraphics* graphics, GpImage* image, FLOAT x, FLOAT y, FLOAT srcx,
                                          FLOAT srcy, FLOAT srcwidth, FLOAT srcheight, GpUnit unit);
DW_EXPORT GpStatus GdipDrawImagePointRectI(GpGraphics* graphics, GpImage* image, INT x, INT y, INT srcx, INT srcy,
                                           INT srcwidth, INT srcheight, GpUnit unit);
DW_EXPORT GpStatus GdipDrawImageRectRect(GpGraphics* graphics, GpImage* image, FLOAT dstx, FLOAT dsty, FLOAT dstwidth,
                                         FLOAT dstheight, FLOAT srcx, FLOAT srcy, FLOAT srcwidth, FLOAT srcheight,
                                         GpUnit unit, const GpImageAttributes* attributes, void* callback,
                                         void* callbackData);
DW_EXPORT GpStatus GdipDrawImageRectRectI(GpGraphics* graphics, GpImage* image, INT dstx, INT dsty, INT dstwidth,
                                          INT dstheight, INT srcx, INT srcy, INT srcwidth, INT srcheight, GpUnit unit,
                                          const GpImageAttributes* attributes, void* callback, void* callbackData);
DW_EXPORT GpStatus GdipDrawImagePointsRect(GpGraphics* graphics, GpImage* image, const GpPointF* points, INT count,
                                           FLOAT srcx, FLOAT srcy, FLOAT srcwidth, FLOAT srcheight, GpUnit unit,
                                           const GpImageAttributes* attributes, void* callback, void* callbackData);
DW_EXPORT GpStatus GdipFillRectangle(GpGraphics* graphics, GpBrush* brush, FLOAT x, FLOAT y, FLOAT width, FLOAT height);
DW_EXPORT GpStatus GdipFillPath(GpGraphics* graphics, GpBrush* brush, GpPath* path);
DW_EXPORT GpStatus GdipDrawLine(GpGraphics* graphics, GpPen* pen, FLOAT x1, FLOAT y1, FLOAT x2, FLOAT y2);
DW_EXPORT GpStatus GdipDrawPath(GpGraphics* graphics, GpPen* pen, GpPath* path);
DW_EXPORT GpStatus GdipFillRectangleI(GpGraphics* graphics, GpBrush* brush, INT x, INT y, INT width, INT height);
DW_EXPORT GpStatus GdipFillEllipse(GpGraphics* graphics, GpBrush* brush, FLOAT x, FLOAT y, FLOAT width, FLOAT height);
DW_EXPORT GpStatus GdipDrawRectangle(GpGraphics* graphics, GpPen* pen, FLOAT x, FLOAT y, FLOAT width, FLOAT height);
DW_EXPORT GpStatus GdipDrawRectangleI(GpGraphics* graphics, GpPen* pen, INT x, INT y, INT width, INT height);
DW_EXPORT GpStatus GdipDrawEllipse(GpGraphics* graphics, GpPen* pen, FLOAT x, FLOAT y, FLOAT width, FLOAT height);

// Matrices: point (x, y) maps to (x*m11 + y*m21 + dx, x*m12 + y*m22 + dy).
DW_EXPORT GpStatus GdipCreateMatrix(GpMatrix** matrix);
DW_EXPORT GpStatus GdipCreateMatrix2(FLOAT m11, FLOAT m12, FLOAT m21, FLOAT m22, FLOAT dx, FLOAT dy, GpMatrix** matrix);
DW_EXPORT GpStatus GdipCloneMatrix(GpMatrix* matrix, GpMatrix** clone);
DW_EXPORT GpStatus GdipDeleteMatrix(GpMatrix* matrix);
DW_EXPORT GpStatus GdipSetMatrixElements(GpMatrix* matrix, FLOAT m11, FLOAT m12, FLOAT m21, FLOAT m22, FLOAT dx,
                                         FLOAT dy);
DW_EXPORT GpStatus GdipGetMatrixElements(const GpMatrix* matrix, FLOAT* elements);
DW_EXPORT GpStatus GdipTranslateMatrix(GpMatrix* matrix, FLOAT dx, FLOAT dy, GpMatrixOrder order);
DW_EXPORT GpStatus GdipRotateMatrix(GpMatrix* matrix, FLOAT angle, GpMatrixOrder order);
DW_EXPORT GpStatus GdipScaleMatrix(GpMatrix* matrix, FLOAT sx, FLOAT sy, GpMatrixOrder order);
DW_EXPORT GpStatus GdipMultiplyMatrix(GpMatrix* matrix, GpMatrix* other, GpMatrixOrder order);
DW_EXPORT GpStatus GdipInvertMatrix(GpMatrix* matrix);
DW_EXPORT GpStatus GdipTransformMatrixPoints(GpMatrix* matrix, GpPointF* points, INT count);
// Rounds the mapped points to the nearest integers.
DW_EXPORT GpStatus GdipTransformMatrixPointsI(GpMatrix* matrix, GpPoint* points, INT count);

// Paths.
DW_EXPORT GpStatus GdipCreatePath(GpFillMode mode, GpPath** path);
DW_EXPORT GpStatus GdipDeletePath(GpPath* path);
DW_EXPORT GpStatus GdipAddPathPolygon(GpPath* path, const GpPointF* points, INT count);
DW_EXPORT GpStatus GdipAddPathRectangle(GpPath* path, FLOAT x, FLOAT y, FLOAT width, FLOAT height);
DW_EXPORT GpStatus GdipAddPathEllipse(GpPath* path, FLOAT x, FLOAT y, FLOAT width, FLOAT height);

// Regions.
DW_EXPORT GpStatus GdipCreateRegion(GpRegion** region);
DW_EXPORT GpStatus GdipDeleteRegion(GpRegion* region);
DW_EXPORT GpStatus GdipSetInfinite(GpRegion* region);
DW_EXPORT GpStatus GdipSetEmpty(GpRegion* region);
DW_EXPORT GpStatus GdipCombineRegionRectI(GpRegion* region, const GpRect* rect, CombineMode mode);
DW_EXPORT GpStatus GdipCombineRegionRect(GpRegion* region, const GpRectF* rect, CombineMode mode);
DW_EXPORT GpStatus GdipCombineRegionPath(GpRegion* region, GpPath* path, CombineMode mode);
DW_EXPORT GpStatus GdipIsVisibleRegionPointI(GpRegion* region, INT x, INT y, GpGraphics* graphics, BOOL* visible);
// Regions to and from GDI regions, in whole pixels; an infinite region gives
// a null handle, as GDI+ answers.
DW_EXPORT GpStatus GdipCreateRegionHrgn(HRGN hrgn, GpRegion** region);
DW_EXPORT GpStatus GdipGetRegionHRgn(GpRegion* region, GpGraphics* graphics, HRGN* hrgn);

// Brushes and pens.
DW_EXPORT GpStatus GdipCreateSolidFill(ARGB color, GpSolidFill** brush);
DW_EXPORT GpStatus GdipCreateLineBrush(const GpPointF* point1, const GpPointF* point2, ARGB color1, ARGB color2,
                                       WrapMode wrap, GpLineGradient** brush);
// Hatches repeat every 8 pixels, with lines one pixel wide.
DW_EXPORT GpStatus GdipCreateHatchBrush(HatchStyle style, ARGB foreground, ARGB background, GpHatch** brush);
DW_EXPORT GpStatus GdipCloneBrush(GpBrush* brush, GpBrush** clone);
DW_EXPORT GpStatus GdipDeleteBrush(GpBrush* brush);
// Image attributes: a colour key makes every source pixel whose red, green and
// blue each lie within [low, high] transparent when an image is drawn. Images
// use the bitmap key, else the default one; other kinds of key are kept but
// apply to nothing here.
DW_EXPORT GpStatus GdipCreateImageAttributes(GpImageAttributes** attributes);
DW_EXPORT GpStatus GdipDisposeImageAttributes(GpImageAttributes* attributes);
DW_EXPORT GpStatus GdipSetImageAttributesColorKeys(GpImageAttributes* attributes, ColorAdjustType type, BOOL enable,
                                                   ARGB low, ARGB high);
// The colour matrix applies after the colour key, with the same choice of
// kind; the grey matrix and flags other than the default are not offered.
DW_EXPORT GpStatus GdipSetImageAttributesColorMatrix(GpImageAttributes* attributes, ColorAdjustType type, BOOL enable,
                                                     const ColorMatrix* matrix, const ColorMatrix* grayMatrix,
                                                     ColorMatrixFlags flags);

DW_EXPORT GpStatus GdipCreatePen1(ARGB color, FLOAT width, GpUnit unit, GpPen** pen);
DW_EXPORT GpStatus GdipDeletePen(GpPen* pen);
DW_EXPORT GpStatus GdipSetPenWidth(GpPen* pen, FLOAT width);
DW_EXPORT GpStatus GdipGetPenWidth(GpPen* pen, FLOAT* width);
// Dashes and gaps are multiples of the pen width, as GDI+ draws them: dash
// 3-1, dot 1-1, dash-dot 3-1-1-1, dash-dot-dot 3-1-1-1-1-1; lines have flat
// ends so the gaps stay open.
DW_EXPORT GpStatus GdipSetPenDashStyle(GpPen* pen, GpDashStyle style);
DW_EXPORT GpStatus GdipGetPenDashStyle(GpPen* pen, GpDashStyle* style);

// Font families and collections. The installed collection belongs to the
// library (never deleted); the families it lists belong to it too, and
// callers keep their own through GdipCloneFontFamily.
DW_EXPORT GpStatus GdipCreateFontFamilyFromName(const WCHAR* name, GpFontCollection* collection, GpFontFamily** family);
DW_EXPORT GpStatus GdipGetGenericFontFamilySansSerif(GpFontFamily** family);
DW_EXPORT GpStatus GdipGetGenericFontFamilySerif(GpFontFamily** family);
DW_EXPORT GpStatus GdipGetGenericFontFamilyMonospace(GpFontFamily** family);
DW_EXPORT GpStatus GdipCloneFontFamily(GpFontFamily* family, GpFontFamily** clone);
DW_EXPORT GpStatus GdipDeleteFontFamily(GpFontFamily* family);
// `name` holds 32 characters (the face-name size), the terminating zero included.
DW_EXPORT GpStatus GdipGetFamilyName(const GpFontFamily* family, WCHAR name[32], WORD language);
DW_EXPORT GpStatus GdipNewInstalledFontCollection(GpFontCollection** collection);
DW_EXPORT GpStatus GdipGetFontCollectionFamilyCount(GpFontCollection* collection, INT* count);
DW_EXPORT GpStatus GdipGetFontCollectionFamilyList(GpFontCollection* collection, INT wanted, GpFontFamily* families[],
                                                   INT* found);

// Fonts: em size in `unit` (UnitDisplay is no font unit); style is FontStyle bits.
DW_EXPORT GpStatus GdipCreateFont(const GpFontFamily* family, FLOAT emSize, INT style, GpUnit unit, GpFont** font);
DW_EXPORT GpStatus GdipCloneFont(GpFont* font, GpFont** clone);
DW_EXPORT GpStatus GdipDeleteFont(GpFont* font);
DW_EXPORT GpStatus GdipGetFamily(GpFont* font, GpFontFamily** family);
DW_EXPORT GpStatus GdipGetFontSize(GpFont* font, FLOAT* size);
DW_EXPORT GpStatus GdipGetFontStyle(GpFont* font, INT* style);
DW_EXPORT GpStatus GdipGetFontUnit(GpFont* font, GpUnit* unit);

// String formats. Trimming with an ellipsis applies to lines that are not
// wrapped (StringFormatFlagsNoWrap); wrapped text is cut at the layout box.
DW_EXPORT GpStatus GdipCreateStringFormat(INT flags, WORD language, GpStringFormat** format);
DW_EXPORT GpStatus GdipStringFormatGetGenericDefault(GpStringFormat** format);
DW_EXPORT GpStatus GdipStringFormatGetGenericTypographic(GpStringFormat** format);
DW_EXPORT GpStatus GdipCloneStringFormat(const GpStringFormat* format, GpStringFormat** clone);
DW_EXPORT GpStatus GdipDeleteStringFormat(GpStringFormat* format);
DW_EXPORT GpStatus GdipSetStringFormatFlags(GpStringFormat* format, INT flags);
DW_EXPORT GpStatus GdipGetStringFormatFlags(const GpStringFormat* format, INT* flags);
DW_EXPORT GpStatus GdipSetStringFormatAlign(GpStringFormat* format, StringAlignment align);
DW_EXPORT GpStatus GdipGetStringFormatAlign(const GpStringFormat* format, StringAlignment* align);
DW_EXPORT GpStatus GdipSetStringFormatLineAlign(GpStringFormat* format, StringAlignment align);
DW_EXPORT GpStatus GdipGetStringFormatLineAlign(const GpStringFormat* format, StringAlignment* align);
DW_EXPORT GpStatus GdipSetStringFormatTrimming(GpStringFormat* format, StringTrimming trimming);
DW_EXPORT GpStatus GdipGetStringFormatTrimming(const GpStringFormat* format, StringTrimming* trimming);

// Strings: `length` -1 reads up to the terminating zero; CR, LF and CR LF break
// lines. A layout rectangle of width (height) 0 does not wrap (clip) and
// aligns about its left edge (top edge): centred text is centred on it, far
// text ends at it. The bounding box is the laid-out text in world coordinates.
DW_EXPORT GpStatus GdipDrawString(GpGraphics* graphics, const WCHAR* string, INT length, const GpFont* font,
                                  const GpRectF* layoutRect, const GpStringFormat* format, const GpBrush* brush);
DW_EXPORT GpStatus GdipMeasureString(GpGraphics* graphics, const WCHAR* string, INT length, const GpFont* font,
                                     const GpRectF* layoutRect, const GpStringFormat* format, GpRectF* boundingBox,
                                     INT* codepointsFitted, INT* linesFilled);

} // extern "C"
