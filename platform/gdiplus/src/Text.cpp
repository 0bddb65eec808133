// Fonts, families, string formats, and laying out, measuring and drawing
// strings: one layout serves both measuring and drawing, so a measured box
// holds exactly the text drawn into it.
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTextLayout>

#include <algorithm>

#include "Objects.h"

using gdip::Started;

// Keeps fonts, families and string formats as plain heap objects that the exported functions
// create, copy and delete, and lays text out for measuring and drawing. A font is only a name, a
// size and a unit until it is used; QtFont then turns it into a Qt font for one particular
// graphics. Measuring and drawing both check their arguments with CheckText and pass the converted
// string and font to Lay, which breaks, aligns and counts the lines. Measuring copies out the
// resulting box and counts, while drawing paints the same layout under the world transform. The
// installed collection is the exception in ownership: it is one shared object that keeps its
// families.
struct GpFontFamily {
    QString name;
};

// The families are held by pointer so that their addresses stay put when the vector grows;
// GdipGetFontCollectionFamilyList hands out those addresses.
struct GpFontCollection {
    std::vector<std::unique_ptr<GpFontFamily>> families;
};

// Holds the family's name rather than a pointer to it, so the family may be deleted while the font
// lives on. The size stays in its own unit because its length in world units depends on the
// graphics it is later used with.
struct GpFont {
    QString family;
    FLOAT emSize = 0;
    INT style = FontStyleRegular;
    GpUnit unit = UnitPoint;
};

// These initial values are also the format used when a caller measures or draws with a null
// format.
struct GpStringFormat {
    INT flags = 0;
    WORD language = 0;
    StringAlignment align = StringAlignmentNear;
    StringAlignment lineAlign = StringAlignmentNear;
    StringTrimming trimming = StringTrimmingCharacter;
};

namespace {

// Qt's font database needs the GUI application (fontconfig is set up by it).
GpStatus TextReady()
{
    // The order decides the answer: before startup it is GdiplusNotInitialized, and after it a
    // missing or non-GUI application object gives WrongState.
    if (!Started()) return GdiplusNotInitialized;
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? Ok : WrongState;
}

// A negative length means the text ends at its terminating zero; otherwise exactly `length` UTF-16
// units are taken.
QString FromWide(const WCHAR* text, INT length)
{
    if (length < 0) return QString::fromUtf16(text);
    return QString::fromUtf16(text, length);
}

// The installed family spelled as the font database spells it; empty when
// there is none of that name.
QString InstalledFamily(const QString& name)
{
    const QStringList families = QFontDatabase::families();
    auto it = std::find_if(families.begin(), families.end(),
                           [&](const QString& f) { return f.compare(name, Qt::CaseInsensitive) == 0; });
    return it == families.end() ? QString() : *it;
}

// The installed family fontconfig picks for a generic name.
GpStatus GenericFamily(const char* generic, QFont::StyleHint hint, GpFontFamily** family)
{
    if (GpStatus s = TextReady(); s != Ok) return s;
    if (!family) return InvalidParameter;
    QFont font(QString::fromLatin1(generic));
    font.setStyleHint(hint);
    // QFontInfo tells which family Qt really matched, not the generic name asked for. Should that
    // name be absent from the database's list, the first listed family stands in, and only an
    // empty list fails.
    QString name = InstalledFamily(QFontInfo(font).family());
    if (name.isEmpty()) {
        const QStringList families = QFontDatabase::families();
        if (families.isEmpty()) return FontFamilyNotFound;
        name = families.front();
    }
    *family = new GpFontFamily{name};
    return Ok;
}

// Writes through `format` only on success, so callers may touch the new object only after seeing
// Ok.
GpStatus NewFormat(GpStringFormat** format, INT flags, StringTrimming trimming)
{
    if (!Started()) return GdiplusNotInitialized;
    if (!format) return InvalidParameter;
    *format = new GpStringFormat;
    (*format)->flags = flags;
    (*format)->trimming = trimming;
    return Ok;
}

bool ValidAlignment(StringAlignment a)
{
    return a == StringAlignmentNear || a == StringAlignmentCenter || a == StringAlignmentFar;
}

// Fraction of the free space that goes before the text.
double Lead(StringAlignment a)
{
    return a == StringAlignmentCenter ? 0.5 : a == StringAlignmentFar ? 1.0 : 0.0;
}

// The font at its size in world units, for the graphics' surface.
QFont QtFont(const GpFont& f, const GpGraphics& g)
{
    // A size in world units is used as it is; the page and world transforms then scale it with the
    // rest of the drawing.
    double size = f.emSize;
    if (f.unit != UnitWorld) {
        // Physical units keep their size on the page: undo the page transform.
        const double page = g.s.pageScale * gdip::PixelsPerUnit(g.s.pageUnit);
        size = f.emSize * gdip::PixelsPerUnit(f.unit) / page;
    }
    QFont font(f.family);
    // Qt multiplies points by dpi / 72 to get pixels, so this division cancels that step and
    // leaves the size in world units. On a 96 dpi image a size of 16 becomes 16 * 72 / 96 = 12
    // points, which Qt lays out as 16 units.
    font.setPointSizeF(size * 72.0 / g.target->image.logicalDpiY());
    font.setBold(f.style & FontStyleBold);
    font.setItalic(f.style & FontStyleItalic);
    font.setUnderline(f.style & FontStyleUnderline);
    font.setStrikeOut(f.style & FontStyleStrikeout);
    const bool oneBit = g.s.textHint == TextRenderingHintSingleBitPerPixel ||
                        g.s.textHint == TextRenderingHintSingleBitPerPixelGridFit;
    font.setStyleStrategy(oneBit ? QFont::NoAntialias : QFont::PreferAntialias);
    return font;
}

// CR, LF and CR LF become one line break each, at the same string positions
// so that counts of fitted characters refer to the caller's string.
QString WithLineBreaks(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Only the CR of a pair is replaced here, by a zero-width space; the LF becomes the
        // separator on the next pass. "a\r\nb" thus stays four units long with one break, whereas
        // LF followed by CR gives two breaks.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            text[i] = QChar(0x200B);
        else if (text[i] == u'\r' || text[i] == u'\n')
            text[i] = QChar::LineSeparator;
    }
    return text;
}

// Shortens each line on its own, since eliding works on single lines and one long line must not
// cost the others their text. The separators are put back, so the number of lines is unchanged.
QString Elided(const QString& text, const QFont& font, const QPaintDevice* device, double width, StringTrimming t)
{
    const Qt::TextElideMode mode = t == StringTrimmingEllipsisPath ? Qt::ElideMiddle : Qt::ElideRight;
    QFontMetricsF metrics(font, device);
    QStringList lines = text.split(QChar::LineSeparator);
    for (QString& line : lines) line = metrics.elidedText(line, mode, width);
    return lines.join(QChar::LineSeparator);
}

// The layout is held by pointer because a QTextLayout can be neither copied nor moved, while this
// result is returned by value.
struct Laid {
    std::unique_ptr<QTextLayout> layout;
    QRectF box; // world coordinates
    // End of the last line kept, in UTF-16 units from the start of the string.
    int fitted = 0;
    int lines = 0;
};

// Breaks the text into lines from the top down, placing each horizontally as it is made, and
// shifts the whole block vertically once its height is known. A zero width means no wrapping and a
// zero height no line limit. Line positions are relative to the rectangle's corner; only the box
// has that corner added.
Laid Lay(const QString& source, const QFont& font, const GpGraphics& g, const QRectF& rect, const GpStringFormat& f)
{
    const bool wrap = !(f.flags & StringFormatFlagsNoWrap) && rect.width() > 0;
    QString text = WithLineBreaks(source);
    bool elided = false;
    // Ellipses are made only for unwrapped text with a width to fit into; the comparison relies on
    // the three ellipsis modes being the last of the enumeration.
    if (!wrap && rect.width() > 0 && f.trimming >= StringTrimmingEllipsisCharacter) {
        QString shortened = Elided(text, font, &g.target->image, rect.width(), f.trimming);
        elided = shortened != text;
        text = shortened;
    }
    Laid r;
    // The layout gets the same image as paint device that QtFont took its dpi from; with another
    // device the point size would come out as a different pixel size.
    r.layout = std::make_unique<QTextLayout>(text, font, &g.target->image);
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    if (f.flags & StringFormatFlagsMeasureTrailingSpaces) option.setFlags(QTextOption::IncludeTrailingSpaces);
    r.layout->setTextOption(option);

    StringAlignment align = f.align;
    // Near and far name the start and end of the reading direction, so they swap sides for
    // right-to-left text; centre is unaffected.
    if (f.flags & StringFormatFlagsDirectionRightToLeft) {
        if (align == StringAlignmentNear)
            align = StringAlignmentFar;
        else if (align == StringAlignmentFar)
            align = StringAlignmentNear;
    }
    const bool lineLimit = (f.flags & StringFormatFlagsLineLimit) && rect.height() > 0;
    // `left` starts beyond any real line position so that the first line kept sets it.
    double height = 0, width = 0, left = 1e7;
    r.layout->beginLayout();
    for (QTextLine line = r.layout->createLine(); line.isValid(); line = r.layout->createLine()) {
        line.setLineWidth(wrap ? rect.width() : 1e7);
        // With a height of 50 and lines of 20, two lines reach 40 and a third would reach 60, so
        // it is dropped and two are reported. Without the flag, lines go on past the bottom edge.
        if (lineLimit && height + line.height() > rect.height()) {
            line.setNumColumns(0); // the dropped line takes nothing with it
            break;
        }
        const double w = line.naturalTextWidth();
        line.setPosition(QPointF((std::max(rect.width(), 0.0) - w) * Lead(align), height));
        left = std::min(left, line.x());
        height += line.height();
        width = std::max(width, w);
        r.fitted = line.textStart() + line.textLength();
        ++r.lines;
    }
    r.layout->endLayout();
    // Positions in the shortened text no longer match the caller's string, so the whole string
    // counts as fitted.
    if (elided) r.fitted = int(source.size());

    // The same rule as for lines, applied to the block: 40 of text in a height of 100 starts at 60
    // when aligned far. Text taller than the rectangle gets a negative top unless aligned near.
    const double top = (std::max(rect.height(), 0.0) - height) * Lead(f.lineAlign);
    r.layout->setPosition(QPointF(0, top));
    // Happens when the line limit drops even the first line; the box is then empty instead of
    // lying at the starting value of `left`.
    if (r.lines == 0) left = 0;
    r.box = QRectF(rect.x() + left, rect.y() + top, width, height);
    return r;
}

// Checks common to measuring and drawing; the layout rectangle's size may be
// zero, never negative.
GpStatus CheckText(GpGraphics* g, const WCHAR* text, const GpFont* font, const GpRectF* rect)
{
    if (GpStatus s = TextReady(); s != Ok) return s;
    if (!g || !text || !font || !rect || rect->Width < 0 || rect->Height < 0) return InvalidParameter;
    if (g->target->locked) return WrongState;
    return Ok;
}

} // namespace

extern "C" {

GpStatus GdipCreateFontFamilyFromName(const WCHAR* name, GpFontCollection* collection, GpFontFamily** family)
{
    if (GpStatus s = TextReady(); s != Ok) return s;
    if (!name || !family) return InvalidParameter;
    *family = nullptr;
    const QString wanted = QString::fromUtf16(name);
    QString found;
    // A given collection is searched instead of the installed fonts. Either way the caller
    // receives a new family of its own, with the stored spelling of the name.
    if (collection) {
        for (const auto& f : collection->families)
            if (f->name.compare(wanted, Qt::CaseInsensitive) == 0) found = f->name;
    } else {
        found = InstalledFamily(wanted);
    }
    if (found.isEmpty()) return FontFamilyNotFound;
    *family = new GpFontFamily{found};
    return Ok;
}

GpStatus GdipGetGenericFontFamilySansSerif(GpFontFamily** family)
{
    return GenericFamily("sans-serif", QFont::SansSerif, family);
}

GpStatus GdipGetGenericFontFamilySerif(GpFontFamily** family)
{
    return GenericFamily("serif", QFont::Serif, family);
}

GpStatus GdipGetGenericFontFamilyMonospace(GpFontFamily** family)
{
    return GenericFamily("monospace", QFont::Monospace, family);
}

GpStatus GdipCloneFontFamily(GpFontFamily* family, GpFontFamily** clone)
{
    if (!family || !clone) return InvalidParameter;
    *clone = new GpFontFamily(*family);
    return Ok;
}

GpStatus GdipDeleteFontFamily(GpFontFamily* family)
{
    if (!family) return InvalidParameter;
    delete family;
    return Ok;
}

GpStatus GdipGetFamilyName(const GpFontFamily* family, WCHAR name[32], WORD)
{
    if (!family || !name) return InvalidParameter;
    // The buffer holds 32 units, so a longer name is cut to 31 to leave room for the terminating
    // zero.
    const qsizetype n = std::min<qsizetype>(family->name.size(), 31);
    std::copy_n(family->name.utf16(), n, name);
    name[n] = 0;
    return Ok;
}

GpStatus GdipNewInstalledFontCollection(GpFontCollection** collection)
{
    if (GpStatus s = TextReady(); s != Ok) return s;
    if (!collection) return InvalidParameter;
    // Filled on the first successful call, after TextReady has made sure the font database can be
    // asked, and never refreshed. All callers share this object and do not own it.
    static GpFontCollection installed = [] {
        GpFontCollection c;
        for (const QString& name : QFontDatabase::families())
            c.families.push_back(std::make_unique<GpFontFamily>(GpFontFamily{name}));
        return c;
    }();
    *collection = &installed;
    return Ok;
}

GpStatus GdipGetFontCollectionFamilyCount(GpFontCollection* collection, INT* count)
{
    if (!collection || !count) return InvalidParameter;
    *count = INT(collection->families.size());
    return Ok;
}

// Fills at most `wanted` entries and reports how many. The pointers still belong to the
// collection; GdipCloneFontFamily gives a copy the caller may delete.
GpStatus GdipGetFontCollectionFamilyList(GpFontCollection* collection, INT wanted, GpFontFamily* families[], INT* found)
{
    if (!collection || !families || !found || wanted < 0) return InvalidParameter;
    const INT n = std::min(wanted, INT(collection->families.size()));
    for (INT i = 0; i < n; ++i) families[i] = collection->families[size_t(i)].get();
    *found = n;
    return Ok;
}

GpStatus GdipCreateFont(const GpFontFamily* family, FLOAT emSize, INT style, GpUnit unit, GpFont** font)
{
    if (!Started()) return GdiplusNotInitialized;
    // Written as a negated comparison so that a NaN size is refused too. World units are exempt
    // from the pixel check because QtFont uses them without conversion.
    if (!family || !font || !(emSize > 0) || unit == UnitDisplay ||
        (unit != UnitWorld && gdip::PixelsPerUnit(unit) == 0))
        return InvalidParameter;
    *font = new GpFont{family->name, emSize, style, unit};
    return Ok;
}

GpStatus GdipCloneFont(GpFont* font, GpFont** clone)
{
    if (!font || !clone) return InvalidParameter;
    *clone = new GpFont(*font);
    return Ok;
}

GpStatus GdipDeleteFont(GpFont* font)
{
    if (!font) return InvalidParameter;
    delete font;
    return Ok;
}

// Makes a new family from the stored name, which the caller must delete.
GpStatus GdipGetFamily(GpFont* font, GpFontFamily** family)
{
    if (!font || !family) return InvalidParameter;
    *family = new GpFontFamily{font->family};
    return Ok;
}

GpStatus GdipGetFontSize(GpFont* font, FLOAT* size)
{
    if (!font || !size) return InvalidParameter;
    *size = font->emSize;
    return Ok;
}

GpStatus GdipGetFontStyle(GpFont* font, INT* style)
{
    if (!font || !style) return InvalidParameter;
    *style = font->style;
    return Ok;
}

GpStatus GdipGetFontUnit(GpFont* font, GpUnit* unit)
{
    if (!font || !unit) return InvalidParameter;
    *unit = font->unit;
    return Ok;
}

GpStatus GdipCreateStringFormat(INT flags, WORD language, GpStringFormat** format)
{
    GpStatus s = NewFormat(format, flags, StringTrimmingCharacter);
    if (s == Ok) (*format)->language = language;
    return s;
}

GpStatus GdipStringFormatGetGenericDefault(GpStringFormat** format)
{
    return NewFormat(format, 0, StringTrimmingCharacter);
}

GpStatus GdipStringFormatGetGenericTypographic(GpStringFormat** format)
{
    return NewFormat(format, StringFormatFlagsNoFitBlackBox | StringFormatFlagsLineLimit | StringFormatFlagsNoClip,
                     StringTrimmingNone);
}

GpStatus GdipCloneStringFormat(const GpStringFormat* format, GpStringFormat** clone)
{
    if (!format || !clone) return InvalidParameter;
    *clone = new GpStringFormat(*format);
    return Ok;
}

GpStatus GdipDeleteStringFormat(GpStringFormat* format)
{
    if (!format) return InvalidParameter;
    delete format;
    return Ok;
}

// Replaces the whole set of flags; to add one, a caller reads the present flags and combines them.
GpStatus GdipSetStringFormatFlags(GpStringFormat* format, INT flags)
{
    if (!format) return InvalidParameter;
    format->flags = flags;
    return Ok;
}

GpStatus GdipGetStringFormatFlags(const GpStringFormat* format, INT* flags)
{
    if (!format || !flags) return InvalidParameter;
    *flags = format->flags;
    return Ok;
}

GpStatus GdipSetStringFormatAlign(GpStringFormat* format, StringAlignment align)
{
    if (!format || !ValidAlignment(align)) return InvalidParameter;
    format->align = align;
    return Ok;
}

GpStatus GdipGetStringFormatAlign(const GpStringFormat* format, StringAlignment* align)
{
    if (!format || !align) return InvalidParameter;
    *align = format->align;
    return Ok;
}

GpStatus GdipSetStringFormatLineAlign(GpStringFormat* format, StringAlignment align)
{
    if (!format || !ValidAlignment(align)) return InvalidParameter;
    format->lineAlign = align;
    return Ok;
}

GpStatus GdipGetStringFormatLineAlign(const GpStringFormat* format, StringAlignment* align)
{
    if (!format || !align) return InvalidParameter;
    *align = format->lineAlign;
    return Ok;
}

GpStatus GdipSetStringFormatTrimming(GpStringFormat* format, StringTrimming trimming)
{
    // A range check is enough here because the trimming values are consecutive.
    if (!format || trimming < StringTrimmingNone || trimming > StringTrimmingEllipsisPath) return InvalidParameter;
    format->trimming = trimming;
    return Ok;
}

GpStatus GdipGetStringFormatTrimming(const GpStringFormat* format, StringTrimming* trimming)
{
    if (!format || !trimming) return InvalidParameter;
    *trimming = format->trimming;
    return Ok;
}

// The box is in world coordinates and covers the lines kept, not the layout rectangle. Both counts
// are optional and may be null.
GpStatus GdipMeasureString(GpGraphics* g, const WCHAR* string, INT length, const GpFont* font,
                           const GpRectF* layoutRect, const GpStringFormat* format, GpRectF* boundingBox,
                           INT* codepointsFitted, INT* linesFilled)
{
    if (GpStatus s = CheckText(g, string, font, layoutRect); s != Ok) return s;
    if (!boundingBox) return InvalidParameter;
    const QRectF rect(layoutRect->X, layoutRect->Y, layoutRect->Width, layoutRect->Height);
    const Laid laid = Lay(FromWide(string, length), QtFont(*font, *g), *g, rect, format ? *format : GpStringFormat{});
    *boundingBox = {FLOAT(laid.box.x()), FLOAT(laid.box.y()), FLOAT(laid.box.width()), FLOAT(laid.box.height())};
    if (codepointsFitted) *codepointsFitted = laid.fitted;
    if (linesFilled) *linesFilled = laid.lines;
    return Ok;
}

GpStatus GdipDrawString(GpGraphics* g, const WCHAR* string, INT length, const GpFont* font, const GpRectF* layoutRect,
                        const GpStringFormat* format, const GpBrush* brush)
{
    if (GpStatus s = CheckText(g, string, font, layoutRect); s != Ok) return s;
    if (!brush) return InvalidParameter;
    const GpStringFormat f = format ? *format : GpStringFormat{};
    const QRectF rect(layoutRect->X, layoutRect->Y, layoutRect->Width, layoutRect->Height);
    const Laid laid = Lay(FromWide(string, length), QtFont(*font, *g), *g, rect, f);
    QPainter& p = *g->painter;
    // Transform, clip, pen and hint are set for this text alone; the matching restore gives the
    // painter back as it was.
    p.save();
    gdip::ApplyWorld(g);
    // Must follow ApplyWorld, since the rectangle is in world coordinates. A side of zero means
    // unbounded, so clipping to it would hide all the text. Intersecting keeps the clip already in
    // force.
    if (!(f.flags & StringFormatFlagsNoClip) && rect.width() > 0 && rect.height() > 0)
        p.setClipRect(rect, Qt::IntersectClip);
    // Qt paints glyphs with the pen, so the brush is wrapped in one to give the text its colour or
    // pattern.
    p.setPen(QPen(brush->brush, 0));
    // Only permits smoothing; a font that QtFont marked NoAntialias is still drawn in one bit.
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // Adds the rectangle's corner to the layout's own position, just as Lay does for the box, so
    // drawn and measured text coincide.
    laid.layout->draw(&p, rect.topLeft());
    p.restore();
    return Ok;
}

} // extern "C"
