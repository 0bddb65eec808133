#include "LxControls/GdiPlusObjects.h"

#include <cstring>
#include <type_traits>
#include <utility>

#include "base/Debug.h"
#include "base/Format.h"
#include "base/WString.h"

namespace lx {

// ---- Status check ----

namespace {

template <typename E>
std::exception_ptr Make(const char16_t* message)
{
    return std::make_exception_ptr(E(message));
}

// A setting read through a GDI+ getter, its status checked by the wrapper.
template <typename Native, typename Value>
Value Read(TGdiplusBase& wrapper, GpStatus (*get)(Native*, Value*), std::type_identity_t<Native>* native,
           std::type_identity_t<Value> initial)
{
    Value value = initial;
    wrapper.CheckStatus(get(native, &value));
    return value;
}

} // namespace

std::exception_ptr GdiplusStatusException(GpStatus status)
{
    const char16_t* message = u"GdiplusUnknown";
    std::exception_ptr (*make)(const char16_t*) = Make<ExternalException>;
    switch (status) {
    case GenericError: message = u"GdiplusGenericError"; break;
    case InvalidParameter:
        message = u"GdiplusInvalidParameter";
        make = Make<ArgumentException>;
        break;
    case OutOfMemory:
        message = u"GdiplusOutOfMemory";
        make = Make<OutOfMemoryException>;
        break;
    case ObjectBusy:
        message = u"GdiplusObjectBusy";
        make = Make<InvalidOperationException>;
        break;
    case InsufficientBuffer:
        message = u"GdiplusInsufficientBuffer";
        make = Make<OutOfMemoryException>;
        break;
    case NotImplemented:
        message = u"GdiplusNotImplemented";
        make = Make<NotImplementedException>;
        break;
    case Win32Error: message = u"GdiplusGenericError"; break;
    case WrongState:
        message = u"GdiplusWrongState";
        make = Make<InvalidOperationException>;
        break;
    case Aborted: message = u"GdiplusAborted"; break;
    case FileNotFound:
        message = u"GdiplusFileNotFound";
        make = Make<FileNotFoundException>;
        break;
    case ValueOverflow:
        message = u"GdiplusOverflow";
        make = Make<OverflowException>;
        break;
    case AccessDenied: message = u"GdiplusAccessDenied"; break;
    case UnknownImageFormat:
        message = u"GdiplusUnknownImageFormat";
        make = Make<ArgumentException>;
        break;
    case FontFamilyNotFound:
        message = u"GdiplusFontFamilyNotFound";
        make = Make<ArgumentException>;
        break;
    case FontStyleNotFound:
        message = u"GdiplusFontStyleNotFound";
        make = Make<ArgumentException>;
        break;
    case NotTrueTypeFont:
        message = u"GdiplusNotTrueTypeFont_NoName";
        make = Make<ArgumentException>;
        break;
    case UnsupportedGdiplusVersion: message = u"GdiplusUnsupportedGdiplusVersion"; break;
    case GdiplusNotInitialized: message = u"GdiplusNotInitialized"; break;
    case PropertyNotFound:
        message = u"GdiplusPropertyNotFoundError";
        make = Make<ArgumentException>;
        break;
    case PropertyNotSupported:
        message = u"GdiplusPropertyNotSupportedError";
        make = Make<ArgumentException>;
        break;
    default: break;
    }
    OutputDebugStringW(base::WFormat(u"GDIPlus Exception: %d - %s", static_cast<int>(status), message).c_str());
    return make(message);
}

void TGdiplusBase::CheckStatus(GpStatus status)
{
    if (status == Ok) return;
    LastStatus = status;
    std::rethrow_exception(GdiplusStatusException(status));
}

// ---- Regions, fonts, attributes, matrices, brushes, pens, string formats ----

TGPRegion::TGPRegion()
{
    CheckStatus(GdipCreateRegion(&m_native));
}
TGPRegion::~TGPRegion()
{
    if (m_native) GdipDeleteRegion(m_native);
}

std::unique_ptr<TGPRegion> TGPRegion::FromHRGN(HRGN hrgn)
{
    GpRegion* native = nullptr;
    if (GdipCreateRegionHrgn(hrgn, &native) != Ok) return nullptr;
    return std::make_unique<TGPRegion>(native);
}

TGPFontFamily::~TGPFontFamily()
{
    if (m_native) GdipDeleteFontFamily(m_native);
}

std::unique_ptr<TGPFontFamily> TGPFontFamily::CreateByName(const std::u16string& name, TGPFontCollection* collection)
{
    auto family = std::make_unique<TGPFontFamily>();
    family->CheckStatus(
        GdipCreateFontFamilyFromName(name.c_str(), collection ? collection->Native() : nullptr, &family->m_native));
    return family;
}

namespace {
// The cache of generic families; only the sans-serif slot is used.
std::unique_ptr<TGPFontFamily>& SansSerifSlot()
{
    static std::unique_ptr<TGPFontFamily> slot;
    return slot;
}
} // namespace

TGPFontFamily* TGPFontFamily::GenericSansSerif()
{
    std::unique_ptr<TGPFontFamily>& slot = SansSerifSlot();
    if (!slot) {
        GpFontFamily* native = nullptr;
        GpStatus status = GdipGetGenericFontFamilySansSerif(&native);
        slot = std::make_unique<TGPFontFamily>(native, status);
    }
    return slot.get();
}

std::u16string TGPFontFamily::GetFamilyName(WORD language)
{
    WCHAR name[32] = {};
    CheckStatus(GdipGetFamilyName(m_native, name, language));
    return name;
}

int TGPFontCollection::GetFamilyCount()
{
    INT count = 0;
    CheckStatus(GdipGetFontCollectionFamilyCount(m_native, &count));
    return count;
}

std::vector<std::unique_ptr<TGPFontFamily>> TGPFontCollection::GetFamilies()
{
    const int count = GetFamilyCount();
    std::vector<GpFontFamily*> natives(static_cast<size_t>(count));
    INT found = 0;
    CheckStatus(GdipGetFontCollectionFamilyList(m_native, count, natives.data(), &found));
    std::vector<std::unique_ptr<TGPFontFamily>> families;
    for (int i = 0; i < found; ++i) {
        GpFontFamily* clone = nullptr;
        GpStatus status = GdipCloneFontFamily(natives[static_cast<size_t>(i)], &clone);
        families.push_back(std::make_unique<TGPFontFamily>(clone, status));
        families.back()->CheckStatus(status);
    }
    return families;
}

TGPInstalledFontCollection::TGPInstalledFontCollection()
{
    CheckStatus(GdipNewInstalledFontCollection(&m_native));
}

TGPFont::TGPFont(const TGPFontFamily& family, REAL emSize, INT style, GpUnit unit)
{
    CheckStatus(GdipCreateFont(family.Native(), emSize, style, unit, &m_native));
}

TGPFont::~TGPFont()
{
    if (m_native) GdipDeleteFont(m_native);
}

std::unique_ptr<TGPFont> TGPFont::CreateByName(const std::u16string& name, TGPFontCollection* collection, REAL emSize,
                                               INT style, GpUnit unit)
{
    std::unique_ptr<TGPFontFamily> family = TGPFontFamily::CreateByName(name, collection);
    return std::make_unique<TGPFont>(*family, emSize, style, unit);
}

TGPImageAttributes::TGPImageAttributes()
{
    CheckStatus(GdipCreateImageAttributes(&m_native));
}
TGPImageAttributes::~TGPImageAttributes()
{
    if (m_native) GdipDisposeImageAttributes(m_native);
}

TGPMatrix::TGPMatrix()
{
    CheckStatus(GdipCreateMatrix(&m_native));
}
TGPMatrix::~TGPMatrix()
{
    if (m_native) GdipDeleteMatrix(m_native);
}

void TGPMatrix::TransformPointI(GpPoint& point)
{
    CheckStatus(GdipTransformMatrixPointsI(m_native, &point, 1));
}
void TGPMatrix::TransformPoint(GpPointF& point)
{
    CheckStatus(GdipTransformMatrixPoints(m_native, &point, 1));
}
void TGPMatrix::TransformPoints(std::vector<GpPointF>& points)
{
    if (!points.empty())
        CheckStatus(GdipTransformMatrixPoints(m_native, points.data(), static_cast<INT>(points.size())));
}

void TGPMatrix::Translate(REAL dx, REAL dy, GpMatrixOrder order)
{
    CheckStatus(GdipTranslateMatrix(m_native, dx, dy, order));
}
void TGPMatrix::Rotate(REAL angle, GpMatrixOrder order)
{
    CheckStatus(GdipRotateMatrix(m_native, angle, order));
}

TGPBrush::~TGPBrush()
{
    if (m_native) GdipDeleteBrush(m_native);
}

std::unique_ptr<TGPBrush> TGPBrush::Clone()
{
    GpBrush* clone = nullptr;
    CheckStatus(GdipCloneBrush(m_native, &clone));
    return std::make_unique<TGPBrush>(clone, LastStatus);
}

TGPSolidBrush::TGPSolidBrush(ARGB colour)
{
    GpSolidFill* native = nullptr;
    CheckStatus(GdipCreateSolidFill(colour, &native));
    m_native = reinterpret_cast<GpBrush*>(native);
}

TGPHatchBrush::TGPHatchBrush(HatchStyle style, ARGB foreground, ARGB background)
{
    GpHatch* native = nullptr;
    CheckStatus(GdipCreateHatchBrush(style, foreground, background, &native));
    m_native = reinterpret_cast<GpBrush*>(native);
}

TGPPen::TGPPen(ARGB colour, REAL width)
{
    CheckStatus(GdipCreatePen1(colour, width, UnitWorld, &m_native));
}
TGPPen::~TGPPen()
{
    if (m_native) GdipDeletePen(m_native);
}
void TGPPen::SetWidth(REAL width)
{
    CheckStatus(GdipSetPenWidth(m_native, width));
}

void TGPPen::SetDashStyle(GpDashStyle style)
{
    CheckStatus(GdipSetPenDashStyle(m_native, style));
}
GpDashStyle TGPPen::GetDashStyle()
{
    return Read(*this, GdipGetPenDashStyle, m_native, DashStyleSolid);
}

TGPStringFormat::TGPStringFormat(INT flags, WORD language)
{
    LastStatus = GdipCreateStringFormat(flags, language, &m_native);
}

TGPStringFormat::~TGPStringFormat()
{
    if (m_native) GdipDeleteStringFormat(m_native);
}

void TGPStringFormat::SetAlignment(StringAlignment alignment)
{
    CheckStatus(GdipSetStringFormatAlign(m_native, alignment));
}
StringAlignment TGPStringFormat::GetAlignment()
{
    return Read(*this, GdipGetStringFormatAlign, m_native, StringAlignmentNear);
}
void TGPStringFormat::SetLineAlignment(StringAlignment alignment)
{
    CheckStatus(GdipSetStringFormatLineAlign(m_native, alignment));
}
StringAlignment TGPStringFormat::GetLineAlignment()
{
    return Read(*this, GdipGetStringFormatLineAlign, m_native, StringAlignmentNear);
}
void TGPStringFormat::SetFormatFlags(INT flags)
{
    CheckStatus(GdipSetStringFormatFlags(m_native, flags));
}
INT TGPStringFormat::GetFormatFlags()
{
    return Read(*this, GdipGetStringFormatFlags, m_native, 0);
}

// ---- Graphics ----

TGPGraphics::TGPGraphics(HDC dc)
{
    CheckStatus(GdipCreateFromHDC(dc, &m_native));
}

TGPGraphics::TGPGraphics(TGPImage* image)
{
    if (image) CheckStatus(GdipGetImageGraphicsContext(image->Native(), &m_native));
}

TGPGraphics::~TGPGraphics()
{
    if (m_native) GdipDeleteGraphics(m_native);
}

void TGPGraphics::SetPageUnit(GpUnit unit)
{
    CheckStatus(GdipSetPageUnit(m_native, unit));
}
GpUnit TGPGraphics::GetPageUnit()
{
    return Read(*this, GdipGetPageUnit, m_native, UnitDisplay);
}
void TGPGraphics::SetPageScale(REAL scale)
{
    CheckStatus(GdipSetPageScale(m_native, scale));
}
REAL TGPGraphics::GetPageScale()
{
    return Read(*this, GdipGetPageScale, m_native, 1);
}

void TGPGraphics::SetTransform(TGPMatrix* matrix)
{
    CheckStatus(GdipSetWorldTransform(m_native, matrix ? matrix->Native() : nullptr));
}
void TGPGraphics::GetTransform(TGPMatrix* matrix)
{
    CheckStatus(GdipGetWorldTransform(m_native, matrix ? matrix->Native() : nullptr));
}
void TGPGraphics::ResetTransform()
{
    CheckStatus(GdipResetWorldTransform(m_native));
}
void TGPGraphics::TranslateTransform(REAL dx, REAL dy, GpMatrixOrder order)
{
    CheckStatus(GdipTranslateWorldTransform(m_native, dx, dy, order));
}
void TGPGraphics::RotateTransform(REAL angle, GpMatrixOrder order)
{
    CheckStatus(GdipRotateWorldTransform(m_native, angle, order));
}

void TGPGraphics::SetClip(const GpRectF& rect, CombineMode mode)
{
    CheckStatus(GdipSetClipRect(m_native, rect.X, rect.Y, rect.Width, rect.Height, mode));
}
void TGPGraphics::SetClip(TGPRegion* region, CombineMode mode)
{
    CheckStatus(GdipSetClipRegion(m_native, region ? region->Native() : nullptr, mode));
}
void TGPGraphics::ResetClip()
{
    CheckStatus(GdipResetClip(m_native));
}

GraphicsContainer TGPGraphics::BeginContainer()
{
    GraphicsContainer container = 0;
    CheckStatus(GdipBeginContainer2(m_native, &container));
    return container;
}
void TGPGraphics::EndContainer(GraphicsContainer container)
{
    CheckStatus(GdipEndContainer(m_native, container));
}
GraphicsState TGPGraphics::Save()
{
    GraphicsState state = 0;
    CheckStatus(GdipSaveGraphics(m_native, &state));
    return state;
}
void TGPGraphics::Restore(GraphicsState state)
{
    CheckStatus(GdipRestoreGraphics(m_native, state));
}

void TGPGraphics::SetSmoothingMode(SmoothingMode mode)
{
    CheckStatus(GdipSetSmoothingMode(m_native, mode));
}
SmoothingMode TGPGraphics::GetSmoothingMode()
{
    return Read(*this, GdipGetSmoothingMode, m_native, SmoothingModeDefault);
}
void TGPGraphics::SetTextRenderingHint(TextRenderingHint hint)
{
    CheckStatus(GdipSetTextRenderingHint(m_native, hint));
}
TextRenderingHint TGPGraphics::GetTextRenderingHint()
{
    return Read(*this, GdipGetTextRenderingHint, m_native, TextRenderingHintSystemDefault);
}
void TGPGraphics::SetInterpolationMode(InterpolationMode mode)
{
    CheckStatus(GdipSetInterpolationMode(m_native, mode));
}
InterpolationMode TGPGraphics::GetInterpolationMode()
{
    return Read(*this, GdipGetInterpolationMode, m_native, InterpolationModeDefault);
}
void TGPGraphics::SetPixelOffsetMode(PixelOffsetMode mode)
{
    CheckStatus(GdipSetPixelOffsetMode(m_native, mode));
}
PixelOffsetMode TGPGraphics::GetPixelOffsetMode()
{
    return Read(*this, GdipGetPixelOffsetMode, m_native, PixelOffsetModeDefault);
}

GpRectF TGPGraphics::MeasureString(const std::u16string& text, TGPFont* font, const GpRectF& layout,
                                   TGPStringFormat* format)
{
    GpRectF box{};
    CheckStatus(GdipMeasureString(m_native, text.c_str(), static_cast<INT>(text.size()),
                                  font ? font->Native() : nullptr, &layout, format ? format->Native() : nullptr, &box,
                                  nullptr, nullptr));
    return box;
}
void TGPGraphics::DrawString(const std::u16string& text, TGPFont* font, const GpRectF& layout, TGPStringFormat* format,
                             TGPBrush* brush)
{
    CheckStatus(GdipDrawString(m_native, text.c_str(), static_cast<INT>(text.size()), font ? font->Native() : nullptr,
                               &layout, format ? format->Native() : nullptr, brush ? brush->Native() : nullptr));
}

void TGPGraphics::DrawLine(TGPPen* pen, REAL x1, REAL y1, REAL x2, REAL y2)
{
    CheckStatus(GdipDrawLine(m_native, pen ? pen->Native() : nullptr, x1, y1, x2, y2));
}

void TGPGraphics::RotateAt(GpPointF centre, REAL angle, GpMatrixOrder order)
{
    const bool prepend = order == MatrixOrderPrepend;
    const REAL sign = prepend ? 1 : -1;
    CheckStatus(GdipTranslateWorldTransform(m_native, sign * centre.X, sign * centre.Y, order));
    CheckStatus(GdipRotateWorldTransform(m_native, angle, order));
    CheckStatus(GdipTranslateWorldTransform(m_native, -sign * centre.X, -sign * centre.Y, order));
}

void TGPGraphics::DrawRectangle(TGPPen* pen, REAL x, REAL y, REAL width, REAL height)
{
    CheckStatus(GdipDrawRectangle(m_native, pen ? pen->Native() : nullptr, x, y, width, height));
}

void TGPGraphics::DrawRectangleI(TGPPen* pen, INT x, INT y, INT width, INT height)
{
    CheckStatus(GdipDrawRectangleI(m_native, pen ? pen->Native() : nullptr, x, y, width, height));
}

void TGPGraphics::DrawEllipse(TGPPen* pen, REAL x, REAL y, REAL width, REAL height)
{
    CheckStatus(GdipDrawEllipse(m_native, pen ? pen->Native() : nullptr, x, y, width, height));
}

void TGPGraphics::FillRectangle(TGPBrush* brush, REAL x, REAL y, REAL width, REAL height)
{
    CheckStatus(GdipFillRectangle(m_native, brush ? brush->Native() : nullptr, x, y, width, height));
}

void TGPGraphics::FillRectangleI(TGPBrush* brush, INT x, INT y, INT width, INT height)
{
    CheckStatus(GdipFillRectangleI(m_native, brush ? brush->Native() : nullptr, x, y, width, height));
}

void TGPGraphics::FillEllipse(TGPBrush* brush, REAL x, REAL y, REAL width, REAL height)
{
    CheckStatus(GdipFillEllipse(m_native, brush ? brush->Native() : nullptr, x, y, width, height));
}

void TGPGraphics::Clear(ARGB colour)
{
    CheckStatus(GdipGraphicsClear(m_native, colour));
}

void TGPGraphics::DrawImageRect(TGPImage* image, REAL x, REAL y, REAL width, REAL height)
{
    CheckStatus(GdipDrawImageRect(m_native, image ? image->Native() : nullptr, x, y, width, height));
}

void TGPGraphics::DrawImageRectI(TGPImage* image, INT x, INT y, INT width, INT height)
{
    CheckStatus(GdipDrawImageRectI(m_native, image ? image->Native() : nullptr, x, y, width, height));
}

void TGPGraphics::DrawImageRectRectI(TGPImage* image, const GpRect& dest, INT srcX, INT srcY, INT srcWidth,
                                     INT srcHeight, GpUnit unit, TGPImageAttributes* attributes)
{
    CheckStatus(GdipDrawImageRectRectI(m_native, image ? image->Native() : nullptr, dest.X, dest.Y, dest.Width,
                                       dest.Height, srcX, srcY, srcWidth, srcHeight, unit,
                                       attributes ? attributes->Native() : nullptr, nullptr, nullptr));
}

void TGPGraphics::DrawImageRects(TGPImage* image, const GpRect& dest, const GpRect& source, GpUnit unit,
                                 TGPImageAttributes* attributes)
{
    DrawImageRectRectI(image, dest, source.X, source.Y, source.Width, source.Height, unit, attributes);
}

// ---- Start-up and shutdown ----

namespace {
ULONG_PTR& Token()
{
    static ULONG_PTR token = 0;
    return token;
}
bool& StartedFlag()
{
    static bool started = false;
    return started;
}
} // namespace

void GdiplusInit()
{
    if (StartedFlag()) return;
    GdiplusStartupInput input{1, nullptr, FALSE, FALSE};
    StartedFlag() = GdiplusStartup(&Token(), &input, nullptr) == Ok;
}

void GdiplusDone()
{
    StartedFlag() = false;
    FreeAnimatorThread();
    SansSerifSlot().reset();
    if (Token()) GdiplusShutdown(std::exchange(Token(), 0));
}

namespace {
// Started before any picture of the program exists, stopped after the last.
// The caches shutdown frees are made first, so that they outlive this object
// at exit (statics end in the reverse order of their making).
struct GdiplusUnit {
    GdiplusUnit()
    {
        SansSerifSlot();
        FreeAnimatorThread();
        GdiplusInit();
    }
    ~GdiplusUnit() { GdiplusDone(); }
} g_gdiplusUnit;
} // namespace

} // namespace lx
