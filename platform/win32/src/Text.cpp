// Text output and measuring with the DC's font (a QFont made from LOGFONTW):
// DrawText's layout flags, TextOut alignment, extents and metrics.
#include <QFontMetrics>

#include "GdiInternal.h"
#include "base/WString.h"

namespace win32 {

// Drops the & markers and records, as an index into the stripped text, which character gets the
// underline. "Save &As" gives "Save As" with underline 5. When several characters are marked, the
// last one wins, because each overwrites the index.
TextLine StripPrefix(const QString& s, UINT format)
{
    TextLine line;
    if (format & DT_NOPREFIX) {
        line.text = s;
        return line;
    }
    for (int i = 0; i < s.size(); ++i) {
        // The step to the next character is what turns "&&" into one literal &. The index is taken
        // before the append, so it equals the position the marked character is about to get.
        // DT_HIDEPREFIX removes the marker but records no underline.
        if (s[i] == u'&' && i + 1 < s.size()) {
            ++i;
            if (s[i] != u'&' && !(format & DT_HIDEPREFIX)) line.underline = static_cast<int>(line.text.size());
        } else if (s[i] == u'&') {
            // A lone & at the very end marks nothing and is dropped.
            continue;
        }
        line.text += s[i];
    }
    return line;
}

namespace {

using Line = TextLine;

// Tab stops fall on every eighth character, counted in characters and not in pixels. "ab\tc" has
// two characters before the tab, so six spaces are added. A tab that already stands on a stop adds
// a full eight.
QString ExpandTabs(const QString& s, const QFontMetrics& fm, UINT format)
{
    if (!(format & DT_EXPANDTABS)) return s;
    QString out;
    int spaces = 8;
    for (QChar c : s) {
        if (c == u'\t')
            out += QString(spaces - (out.size() % spaces), u' ');
        else
            out += c;
    }
    (void)fm;
    return out;
}

// Greedy wrap: words join the current line while its measured width fits. With 10 pixels per
// character and a width of 60, "aa bb cc" gives "aa bb" (50) and "cc", since all three would need
// 80. The space at a break disappears.
std::vector<QString> WrapWords(const QString& paragraph, const QFontMetrics& fm, int width)
{
    std::vector<QString> lines;
    QString current;
    const QStringList words = paragraph.split(u' ');
    for (const QString& word : words) {
        QString candidate = current.isEmpty() ? word : current + u' ' + word;
        // The empty check lets a word wider than the box stand whole on its own line, with no
        // blank line pushed before it.
        if (!current.isEmpty() && fm.horizontalAdvance(candidate) > width) {
            lines.push_back(current);
            current = word;
        } else {
            current = candidate;
        }
    }
    // Runs for an empty paragraph too, so a blank line in the text still takes up one line of
    // height.
    lines.push_back(current);
    return lines;
}

std::vector<Line> Layout(const QString& text, const QFontMetrics& fm, int width, UINT format)
{
    std::vector<Line> out;
    if (format & DT_SINGLELINE) {
        QString s = text;
        // A single line keeps no breaks: "a\r\nb" becomes "a b", because the CR vanishes and the
        // LF turns into a space.
        s.remove(u'\r');
        s.replace(u'\n', u' ');
        out.push_back(StripPrefix(ExpandTabs(s, fm, format), format));
        return out;
    }
    QString normalized = text;
    // CRLF must be folded first. If lone CRs were replaced before it, "a\r\nb" would become two
    // breaks and show an extra blank line.
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(u'\r', u'\n');
    for (const QString& paragraph : normalized.split(u'\n')) {
        // Markers go before wrapping, so that an & takes no width when the words are measured.
        Line stripped = StripPrefix(ExpandTabs(paragraph, fm, format), format);
        if (!(format & DT_WORDBREAK)) {
            out.push_back(stripped);
            continue;
        }
        // The underline index counts from the start of the paragraph and not of a wrapped line, so
        // these lines carry -1, which DrawLine reads as no underline.
        for (const QString& l : WrapWords(stripped.text, fm, width)) out.push_back(Line{l, -1});
    }
    return out;
}

// Text that fits comes back unchanged. Otherwise a path ellipsis has priority over the end and
// word forms, and without one of these flags the long text is left for the clip to cut.
QString Elide(const QString& s, const QFontMetrics& fm, int width, UINT format)
{
    if (fm.horizontalAdvance(s) <= width) return s;
    if (format & DT_PATH_ELLIPSIS) return fm.elidedText(s, Qt::ElideMiddle, width);
    if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) return fm.elidedText(s, Qt::ElideRight, width);
    return s;
}

// topLeft is the upper left corner of the line's cell. Qt draws text from the baseline, hence the
// added ascent.
void DrawLine(QPainter& p, HDC dc, const Target& t, const QFont& font, const Line& line, QPoint topLeft)
{
    QFontMetrics fm(font);
    if (dc->st.bkMode == OPAQUE)
        p.fillRect(QRect(topLeft, QSize(fm.horizontalAdvance(line.text), fm.height())), ColorFor(t, dc->st.bk));
    p.setPen(ColorFor(t, dc->st.text));
    p.drawText(QPoint(topLeft.x(), topLeft.y() + fm.ascent()), line.text);
    // Elide may have shortened the text after the index was recorded, so the index is checked
    // against the present length.
    if (line.underline >= 0 && line.underline < line.text.size()) {
        int x0 = topLeft.x() + fm.horizontalAdvance(line.text.left(line.underline));
        int x1 = x0 + fm.horizontalAdvance(line.text.mid(line.underline, 1));
        // Both the distance below the baseline and the thickness are at least one pixel, so the
        // underline stays visible with very small fonts.
        int y = topLeft.y() + fm.ascent() + std::max(1, fm.underlinePos());
        p.fillRect(QRect(x0, y, x1 - x0, std::max(1, fm.lineWidth())), ColorFor(t, dc->st.text));
    }
}

// A mono target gets hard glyph edges, since antialiasing would produce shades between the two
// colours.
QFont PaintFont(const Target& t, QFont f)
{
    if (t.mono) f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

} // namespace
} // namespace win32

using namespace win32;

// Lays the text out into lines, then either measures them or paints them. A negative count takes
// the text's length from base::View. The result is the height, or 0 when the DC, the text or the
// rectangle is unusable.
int DrawTextW(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format)
{
    if (!IsLiveDc(dc) || !text || !rect) return 0;
    std::u16string_view view = count < 0 ? base::View(text) : std::u16string_view(text, static_cast<size_t>(count));
    QString s = QString::fromUtf16(view.data(), static_cast<qsizetype>(view.size()));
    QFont font = DcFont(dc);
    QFontMetrics fm(font);
    int width = rect->right - rect->left;
    std::vector<Line> lines = Layout(s, fm, width, format);
    int lineHeight = fm.height();
    int textHeight = lineHeight * static_cast<int>(lines.size());
    // Measuring returns before Resolve, so it needs a live DC but no image to paint on.
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const Line& l : lines) widest = std::max(widest, fm.horizontalAdvance(l.text));
        // Word-broken text too: the box narrows to its widest line, as wide
        // as the words and no wider than the box unless a word is.
        rect->right = rect->left + widest;
        rect->bottom = rect->top + textHeight;
        return textHeight;
    }
    int top = rect->top;
    // Vertical alignment applies to DT_SINGLELINE alone. With a box from 10 to 40 and a line
    // height of 16, centring puts top at 10 + (30 - 16) / 2 = 17.
    bool single = format & DT_SINGLELINE;
    if (single && (format & DT_VCENTER))
        top = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    else if (single && (format & DT_BOTTOM))
        top = rect->bottom - lineHeight;
    Target t;
    if (!Resolve(dc, t)) return 0;
    QPainter p(t.image);
    SetupPainter(p, dc, t);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!(format & DT_NOCLIP))
        p.setClipRect(QRect(rect->left, rect->top, width, rect->bottom - rect->top), Qt::IntersectClip);
    QFont paintFont = PaintFont(t, font);
    p.setFont(paintFont);
    int y = top;
    for (Line line : lines) {
        // Shortening comes before measuring, so that centring and right alignment use the width
        // that is really drawn.
        line.text = Elide(line.text, fm, width, format);
        int w = fm.horizontalAdvance(line.text);
        int x = rect->left;
        if (format & DT_CENTER)
            x = rect->left + (width - w) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - w;
        DrawLine(p, dc, t, paintFont, line, QPoint(x, y));
        y += lineHeight;
    }
    // Here the height runs from the top of the box to the bottom of the text: a box top of 10, a
    // text top of 17 and a line height of 16 return 23.
    if (single && (format & (DT_VCENTER | DT_BOTTOM))) return top - rect->top + lineHeight;
    return textHeight;
}

// Fills, clips, aligns and draws one line. The last argument, the character spacing array, is
// ignored, and the advances come from the font.
BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const INT*)
{
    Target t;
    if (!Resolve(dc, t)) return FALSE;
    QPainter p(t.image);
    SetupPainter(p, dc, t);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (rect && (options & ETO_OPAQUE))
        p.fillRect(QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top),
                   ColorFor(t, dc->st.bk));
    if (rect && (options & ETO_CLIPPED))
        p.setClipRect(QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top),
                      Qt::IntersectClip);
    // Tested after the fill, so a call with ETO_OPAQUE and no text still paints the rectangle and
    // succeeds.
    if (!text || count == 0) return TRUE;
    QString s = QString::fromUtf16(text, static_cast<qsizetype>(count));
    QFont font = PaintFont(t, DcFont(dc));
    QFontMetrics fm(font);
    int w = fm.horizontalAdvance(s);
    UINT align = dc->st.textAlign;
    // TA_CENTER contains the TA_RIGHT bit, and TA_BASELINE below contains the TA_BOTTOM bit. The
    // combined values therefore need a full comparison, made first.
    if ((align & TA_CENTER) == TA_CENTER)
        x -= w / 2;
    else if (align & TA_RIGHT)
        x -= w;
    if ((align & TA_BASELINE) == TA_BASELINE)
        y -= fm.ascent();
    else if (align & TA_BOTTOM)
        y -= fm.height();
    p.setFont(font);
    LONG escapement = dc->st.font ? dc->st.font->log.lfEscapement : 0;
    if (escapement) {
        // Escapement counts tenths of a degree counterclockwise while Qt turns clockwise, so 900
        // becomes -90. Moving the origin to the aligned point first makes the text turn about that
        // point.
        p.translate(x, y);
        p.rotate(-escapement / 10.0);
        x = y = 0;
    }
    DrawLine(p, dc, t, font, Line{s, -1}, QPoint(x, y));
    return TRUE;
}

BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count)
{
    // A negative count becomes 0, for which ExtTextOutW draws nothing and reports success if the
    // DC resolves.
    return ExtTextOutW(dc, x, y, 0, nullptr, text, static_cast<UINT>(std::max(0, count)), nullptr);
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size)
{
    // Null text is accepted with a count of zero or less. The extent is then zero wide but still
    // one line high.
    if (!IsLiveDc(dc) || !size || (!text && count > 0)) return FALSE;
    QFontMetrics fm(DcFont(dc));
    QString s = QString::fromUtf16(text, static_cast<qsizetype>(std::max(0, count)));
    *size = SIZE{fm.horizontalAdvance(s), fm.height()};
    return TRUE;
}

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* tm)
{
    if (!IsLiveDc(dc) || !tm) return FALSE;
    QFont font = DcFont(dc);
    QFontMetrics fm(font);
    *tm = TEXTMETRICW{};
    tm->tmHeight = fm.height();
    tm->tmAscent = fm.ascent();
    tm->tmDescent = fm.descent();
    // The part of the line height beyond the font's pixel size: a height of 19 at size 16 gives 3.
    tm->tmInternalLeading = std::max(0, fm.height() - font.pixelSize());
    tm->tmExternalLeading = std::max(0, fm.leading());
    tm->tmAveCharWidth = fm.averageCharWidth();
    tm->tmMaxCharWidth = fm.maxWidth();
    tm->tmWeight = font.weight();
    tm->tmItalic = font.italic();
    tm->tmUnderlined = font.underline();
    tm->tmStruckOut = font.strikeOut();
    return TRUE;
}
