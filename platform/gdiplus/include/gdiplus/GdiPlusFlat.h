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
// - Drawing uses bilinear filtering for transformed images, no antialiasing
//   of clip edges, and source-over compositing, as GDI+ does by default.
// - Every call but GdiplusStartup fails with GdiplusNotInitialized until
//   GdiplusStartup has been called.
#pragma once

#include "base/Guid.h"
#include "base/Types.h"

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
    GdiplusNotInitialized = 18,
};

using ARGB = DWORD;
using PixelFormat = INT;
inline constexpr PixelFormat PixelFormat24bppRGB = 0x00021808;
inline constexpr PixelFormat PixelFormat32bppRGB = 0x00022009;
inline constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;
inline constexpr PixelFormat PixelFormat32bppPARGB = 0x000E200B;

enum GpUnit { UnitWorld = 0, UnitDisplay = 1, UnitPixel = 2 };
enum GpMatrixOrder { MatrixOrderPrepend = 0, MatrixOrderAppend = 1 };
enum GpFillMode { FillModeAlternate = 0, FillModeWinding = 1 };
enum CombineMode { CombineModeReplace = 0, CombineModeIntersect = 1, CombineModeUnion = 2, CombineModeXor = 3,
                   CombineModeExclude = 4, CombineModeComplement = 5 };
enum InterpolationMode { InterpolationModeDefault = 0, InterpolationModeLowQuality = 1, InterpolationModeHighQuality = 2,
                         InterpolationModeBilinear = 3, InterpolationModeBicubic = 4, InterpolationModeNearestNeighbor = 5,
                         InterpolationModeHighQualityBilinear = 6, InterpolationModeHighQualityBicubic = 7 };
enum SmoothingMode { SmoothingModeDefault = 0, SmoothingModeHighSpeed = 1, SmoothingModeHighQuality = 2,
                     SmoothingModeNone = 3, SmoothingModeAntiAlias = 4 };
enum ImageLockMode { ImageLockModeRead = 1, ImageLockModeWrite = 2, ImageLockModeUserInputBuf = 4 };
enum WrapMode { WrapModeTile = 0, WrapModeTileFlipX = 1, WrapModeTileFlipY = 2, WrapModeTileFlipXY = 3, WrapModeClamp = 4 };

struct GpPointF { FLOAT X, Y; };
struct GpPoint { INT X, Y; };
struct GpRectF { FLOAT X, Y, Width, Height; };
struct GpRect { INT X, Y, Width, Height; };

struct BitmapData {
    UINT Width;
    UINT Height;
    INT Stride;
    PixelFormat PixelFormat;
    void* Scan0;
    UINT_PTR Reserved;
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
struct GpLineGradient;
struct GpPen;
struct GpImageAttributes;

// Image encoders by class id.
inline constexpr CLSID CLSID_EncoderBmp = MakeGuid("{557CF400-1A04-11D3-9A73-0000F81EF32E}");
inline constexpr CLSID CLSID_EncoderJpeg = MakeGuid("{557CF401-1A04-11D3-9A73-0000F81EF32E}");
inline constexpr CLSID CLSID_EncoderGif = MakeGuid("{557CF402-1A04-11D3-9A73-0000F81EF32E}");
inline constexpr CLSID CLSID_EncoderPng = MakeGuid("{557CF406-1A04-11D3-9A73-0000F81EF32E}");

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
DW_EXPORT GpStatus GdipGetImagePixelFormat(GpImage* image, PixelFormat* format);
DW_EXPORT GpStatus GdipBitmapGetPixel(GpBitmap* bitmap, INT x, INT y, ARGB* color);
DW_EXPORT GpStatus GdipBitmapSetPixel(GpBitmap* bitmap, INT x, INT y, ARGB color);
DW_EXPORT GpStatus GdipBitmapLockBits(GpBitmap* bitmap, const GpRect* rect, UINT flags, PixelFormat format,
                                      BitmapData* data);
DW_EXPORT GpStatus GdipBitmapUnlockBits(GpBitmap* bitmap, BitmapData* data);

// Graphics.
DW_EXPORT GpStatus GdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics);
DW_EXPORT GpStatus GdipDeleteGraphics(GpGraphics* graphics);
DW_EXPORT GpStatus GdipGraphicsClear(GpGraphics* graphics, ARGB color);
DW_EXPORT GpStatus GdipSetInterpolationMode(GpGraphics* graphics, InterpolationMode mode);
DW_EXPORT GpStatus GdipSetSmoothingMode(GpGraphics* graphics, SmoothingMode mode);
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
DW_EXPORT GpStatus GdipDrawImagePointsRect(GpGraphics* graphics, GpImage* image, const GpPointF* points, INT count,
                                           FLOAT srcx, FLOAT srcy, FLOAT srcwidth, FLOAT srcheight, GpUnit unit,
                                           const GpImageAttributes* attributes, void* callback, void* callbackData);
DW_EXPORT GpStatus GdipFillRectangle(GpGraphics* graphics, GpBrush* brush, FLOAT x, FLOAT y, FLOAT width, FLOAT height);
DW_EXPORT GpStatus GdipFillPath(GpGraphics* graphics, GpBrush* brush, GpPath* path);
DW_EXPORT GpStatus GdipDrawLine(GpGraphics* graphics, GpPen* pen, FLOAT x1, FLOAT y1, FLOAT x2, FLOAT y2);
DW_EXPORT GpStatus GdipDrawPath(GpGraphics* graphics, GpPen* pen, GpPath* path);

// Matrices: point (x, y) maps to (x*m11 + y*m21 + dx, x*m12 + y*m22 + dy).
DW_EXPORT GpStatus GdipCreateMatrix(GpMatrix** matrix);
DW_EXPORT GpStatus GdipCreateMatrix2(FLOAT m11, FLOAT m12, FLOAT m21, FLOAT m22, FLOAT dx, FLOAT dy, GpMatrix** matrix);
DW_EXPORT GpStatus GdipCloneMatrix(GpMatrix* matrix, GpMatrix** clone);
DW_EXPORT GpStatus GdipDeleteMatrix(GpMatrix* matrix);
DW_EXPORT GpStatus GdipSetMatrixElements(GpMatrix* matrix, FLOAT m11, FLOAT m12, FLOAT m21, FLOAT m22, FLOAT dx, FLOAT dy);
DW_EXPORT GpStatus GdipGetMatrixElements(const GpMatrix* matrix, FLOAT* elements);
DW_EXPORT GpStatus GdipTranslateMatrix(GpMatrix* matrix, FLOAT dx, FLOAT dy, GpMatrixOrder order);
DW_EXPORT GpStatus GdipRotateMatrix(GpMatrix* matrix, FLOAT angle, GpMatrixOrder order);
DW_EXPORT GpStatus GdipScaleMatrix(GpMatrix* matrix, FLOAT sx, FLOAT sy, GpMatrixOrder order);
DW_EXPORT GpStatus GdipMultiplyMatrix(GpMatrix* matrix, GpMatrix* other, GpMatrixOrder order);
DW_EXPORT GpStatus GdipInvertMatrix(GpMatrix* matrix);
DW_EXPORT GpStatus GdipTransformMatrixPoints(GpMatrix* matrix, GpPointF* points, INT count);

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

// Brushes and pens.
DW_EXPORT GpStatus GdipCreateSolidFill(ARGB color, GpSolidFill** brush);
DW_EXPORT GpStatus GdipCreateLineBrush(const GpPointF* point1, const GpPointF* point2, ARGB color1, ARGB color2,
                                       WrapMode wrap, GpLineGradient** brush);
DW_EXPORT GpStatus GdipDeleteBrush(GpBrush* brush);
DW_EXPORT GpStatus GdipCreatePen1(ARGB color, FLOAT width, GpUnit unit, GpPen** pen);
DW_EXPORT GpStatus GdipDeletePen(GpPen* pen);

} // extern "C"
