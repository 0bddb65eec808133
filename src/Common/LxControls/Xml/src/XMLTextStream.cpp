// The XML text stream: bytes to UTF-16 code units for the parser, UTF-16
// text to bytes for the writer.
#include <iconv.h>

#include <cerrno>
#include <climits>

#include "LxControls/LxXMLDOM.h"
#include "base/WString.h"

namespace lx {

namespace {

// SelectDecoder, Decode and Encode handle the Unicode pages among these directly, without a table
// or an iconv descriptor.
constexpr int CP_UTF16LE = 1200;
constexpr int CP_UTF16BE = 1201;
constexpr int CP_UTF32LE = 12000;
constexpr int CP_UTF32BE = 12001;
constexpr int CP_UTF8 = 65001;
constexpr int CP_ANSI = 1252;

// A null iconvName marks a page that is converted without iconv, by the code here or by the base
// ANSI helpers.
struct NamedCodePage {
    const char16_t* name;
    int codePage;
    const char* iconvName;
};

const NamedCodePage CodePages[] = {
    {u"shift-jis", 932, "CP932"},           {u"utf-16", CP_UTF16LE, nullptr},     {u"windows-1250", 1250, "CP1250"},
    {u"windows-1251", 1251, "CP1251"},      {u"windows-1252", 1252, nullptr},     {u"windows-1253", 1253, "CP1253"},
    {u"windows-1254", 1254, "CP1254"},      {u"windows-1255", 1255, "CP1255"},    {u"windows-1256", 1256, "CP1256"},
    {u"windows-1257", 1257, "CP1257"},      {u"windows-1258", 1258, "CP1258"},    {u"utf-8", CP_UTF8, nullptr},
    {u"iso-8859-1", 28591, "ISO-8859-1"},   {u"iso-8859-2", 28592, "ISO-8859-2"}, {u"iso-8859-3", 28593, "ISO-8859-3"},
    {u"iso-8859-4", 28594, "ISO-8859-4"},   {u"iso-8859-5", 28595, "ISO-8859-5"}, {u"iso-8859-6", 28596, "ISO-8859-6"},
    {u"iso-8859-7", 28597, "ISO-8859-7"},   {u"iso-8859-8", 28598, "ISO-8859-8"}, {u"iso-8859-9", 28599, "ISO-8859-9"},
    {u"iso-2022-jp", 50220, "ISO-2022-JP"}, {u"euc-jp", 51932, "EUC-JP"},
};

const char* IconvName(int codePage)
{
    for (const NamedCodePage& cp : CodePages)
        if (cp.codePage == codePage) return cp.iconvName;
    return nullptr;
}

// Characters of these pages vary in length or depend on shift state, so a 256-entry table cannot
// describe them and decoding needs a live descriptor.
bool IsMultiByte(int codePage)
{
    return codePage == 932 || codePage == 50220 || codePage == 51932;
}

} // namespace

// An unknown name gives 0, which SelectDecoder turns into the ANSI page. "utf-16" names the
// little-endian form; big-endian input is recognised by its byte-order mark.
int CodePageFromName(std::u16string_view name)
{
    for (const NamedCodePage& cp : CodePages)
        if (SameNameNoCase(cp.name, name)) return cp.codePage;
    return 0;
}

// An iconv descriptor for a multi-byte code page, one direction.
struct TXMLTextStream::Converter {
    // The target comes first, in the order iconv_open takes its arguments. A failed open yields
    // the value -1, not null, so callers must ask Valid() before using cd.
    Converter(const char* to, const char* from) : cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
    bool Valid() const { return cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t cd;
};

// Reading loads the rest of the stream into m_input at once, and a byte-order mark found there
// overrides the codePage argument. Writing empties the stream and only queues the mark in
// m_output, so nothing reaches the stream before Flush.
TXMLTextStream::TXMLTextStream(TStream& stream, int codePage, Mode mode)
    : m_stream(stream), m_mode(mode), m_codePage(codePage)
{
    if (mode == WriteMode) {
        m_stream.SetSize(0);
        m_stream.SetPosition(0);
        if (m_codePage == CP_UTF16LE) m_output = "\xFF\xFE";
        if (m_codePage == CP_UTF16BE) m_output = "\xFE\xFF";
        if (m_codePage == CP_UTF8) m_output = "\xEF\xBB\xBF";
        SelectDecoder();
        return;
    }
    LONGLONG size = m_stream.Size() - m_stream.Position();
    if (size > 0) {
        m_input.resize(static_cast<size_t>(size));
        // Read may deliver less than was asked for; the second resize drops the unfilled tail so
        // it is not decoded as zero characters.
        m_input.resize(static_cast<size_t>(m_stream.Read(m_input.data(), size)));
    }
    auto starts = [&](std::initializer_list<BYTE> mark) {
        if (m_input.size() < mark.size()) return false;
        size_t i = 0;
        for (BYTE b : mark)
            if (m_input[i++] != b) return false;
        return true;
    };
    struct Mark {
        std::initializer_list<BYTE> bytes;
        int codePage;
    };
    // The four-byte marks must be tried before the two-byte ones: FF FE 00 00 also starts with FF
    // FE and would otherwise be taken for UTF-16LE followed by a zero character.
    const Mark marks[] = {{{0xFF, 0xFE, 0x00, 0x00}, CP_UTF32LE},
                          {{0x00, 0x00, 0xFE, 0xFF}, CP_UTF32BE},
                          {{0xEF, 0xBB, 0xBF}, CP_UTF8},
                          {{0xFF, 0xFE}, CP_UTF16LE},
                          {{0xFE, 0xFF}, CP_UTF16BE}};
    for (const Mark& mark : marks)
        if (starts(mark.bytes)) {
            m_codePage = mark.codePage;
            m_pos = mark.bytes.size();
            m_hasBom = true;
            break;
        }
    m_lineStart = m_pos;
    SelectDecoder();
}

// Nothing is flushed here, so a writer has to call Flush before the stream object goes away or the
// queued output is lost.
TXMLTextStream::~TXMLTextStream() = default;

// Takes effect from m_pos onwards; characters already delivered are not decoded again. A code page
// of 0 selects the ANSI page.
void TXMLTextStream::SetCodePage(int codePage)
{
    m_codePage = codePage;
    SelectDecoder();
}

void TXMLTextStream::SelectDecoder()
{
    // Decode prefers a converter to the single-byte table, so one left from the previous code page
    // would hide the new table.
    m_converter.reset();
    if (m_codePage == 0) m_codePage = CP_ANSI;
    const int cp = m_codePage;
    if (cp == CP_UTF8 || cp == CP_UTF16LE || cp == CP_UTF16BE || cp == CP_UTF32LE || cp == CP_UTF32BE) return;
    // If a multi-byte page has no usable descriptor, control falls through to the ANSI table at
    // the end, because the iconv table branch excludes multi-byte pages.
    const char* name = IconvName(cp);
    if (IsMultiByte(cp) && name) {
        m_converter = m_mode == ReadMode ? std::make_unique<Converter>("UTF-16LE", name)
                                         : std::make_unique<Converter>(name, "UTF-16LE");
        if (m_converter->Valid()) return;
        m_converter.reset();
    }
    // Single-byte code pages through a table; unknown ones read as the ANSI code page.
    std::string all(256, '\0');
    for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<char>(i);
    std::u16string wide;
    if (name && !IsMultiByte(cp)) {
        Converter conv("UTF-16LE", name);
        if (conv.Valid()) {
            for (int i = 0; i < 256; ++i) {
                char in = static_cast<char>(i);
                // U+FFFD stays in the table for bytes the code page does not define. The output
                // bytes are laid straight over a char16_t, which matches UTF-16LE on a
                // little-endian host.
                char16_t out = 0xFFFD;
                char* ip = &in;
                size_t il = 1;
                char* op = reinterpret_cast<char*>(&out);
                size_t ol = 2;
                // Returns the descriptor to its initial state, so a failed byte cannot influence
                // the conversion of the next one.
                iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
                if (iconv(conv.cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) out = 0xFFFD;
                m_singleByte[i] = out;
            }
            return;
        }
    }
    wide = base::AnsiToUtf16(all);
    for (int i = 0; i < 256 && static_cast<size_t>(i) < wide.size(); ++i)
        m_singleByte[i] = wide[static_cast<size_t>(i)];
}

// Delivers one UTF-16 code unit per call and returns false only at the end of input. A character
// above U+FFFF takes two calls: the high surrogate is returned and the low one waits in
// m_pendingLow, which therefore has to be checked first. Malformed input in the Unicode formats
// becomes U+FFFD instead of stopping the read.
bool TXMLTextStream::Decode(char16_t& ch)
{
    if (m_pendingLow) {
        ch = m_pendingLow;
        m_pendingLow = 0;
        return true;
    }
    const size_t n = m_input.size();
    if (m_pos >= n) return false;
    const BYTE* p = m_input.data() + m_pos;
    const size_t left = n - m_pos;
    switch (m_codePage) {
    case CP_UTF8: {
        BYTE b = p[0];
        if (b < 0x80) {
            ch = b;
            ++m_pos;
            return true;
        }
        // Gives 0 for bytes that cannot start a sequence: continuation bytes 80 to BF, and C0 and
        // C1, which could only begin overlong forms. F5 and above pass the E0 test here and are
        // reset on the next line.
        int len = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
        if (b >= 0xF5) len = 0;
        char32_t cp = len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        bool ok = len > 0 && static_cast<size_t>(len) <= left;
        // The length check above and the test of ok in the loop condition keep p[i] inside the
        // buffer. E2 82 AC gives 2, then 0x82, then 0x20AC.
        for (int i = 1; ok && i < len; ++i) {
            if ((p[i] & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Rejects overlong forms, encoded surrogates and values past U+10FFFF, so each accepted
        // character has exactly one byte sequence.
        if (ok && len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (ok && len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ok = false;
        if (!ok) {
            ch = 0xFFFD;
            // Only the first byte is skipped, so decoding resumes at the next possible lead byte.
            // A final E2 82 with its third byte missing thus gives two U+FFFD.
            ++m_pos;
            return true;
        }
        m_pos += static_cast<size_t>(len);
        if (cp >= 0x10000) {
            // For U+1F600 the remainder is 0xF600, which splits into D83D, returned now, and DE00,
            // returned by the next call.
            cp -= 0x10000;
            ch = static_cast<char16_t>(0xD800 + (cp >> 10));
            m_pendingLow = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            ch = static_cast<char16_t>(cp);
        }
        return true;
    }
    case CP_UTF16LE:
    case CP_UTF16BE:
        // A single byte left over at the end becomes one U+FFFD and ends the input.
        if (left < 2) {
            ch = 0xFFFD;
            m_pos = n;
            return true;
        }
        ch = m_codePage == CP_UTF16LE ? static_cast<char16_t>(p[0] | (p[1] << 8))
                                      : static_cast<char16_t>((p[0] << 8) | p[1]);
        m_pos += 2;
        return true;
    case CP_UTF32LE:
    case CP_UTF32BE: {
        if (left < 4) {
            ch = 0xFFFD;
            m_pos = n;
            return true;
        }
        char32_t cp =
            m_codePage == CP_UTF32LE
                ? static_cast<char32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<char32_t>(p[3]) << 24))
                : static_cast<char32_t>(p[3] | (p[2] << 8) | (p[1] << 16) | (static_cast<char32_t>(p[0]) << 24));
        m_pos += 4;
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            ch = static_cast<char16_t>(0xD800 + (cp >> 10));
            m_pendingLow = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            ch = static_cast<char16_t>(cp);
        }
        return true;
    }
    default: break;
    }
    if (m_converter) {
        char16_t out[2] = {};
        // Room for one code unit is offered first, so that iconv stops after a single character.
        // If that character needs a surrogate pair, iconv reports E2BIG without producing
        // anything, and the second pass offers four bytes.
        for (size_t outBytes = 2; outBytes <= 4; outBytes += 2) {
            char* ip = reinterpret_cast<char*>(const_cast<BYTE*>(p));
            size_t il = left;
            char* op = reinterpret_cast<char*>(out);
            size_t ol = outBytes;
            size_t r = iconv(m_converter->cd, &ip, &il, &op, &ol);
            size_t produced = (outBytes - ol) / 2;
            if (produced > 0) {
                m_pos += left - il;
                ch = out[0];
                if (produced > 1) m_pendingLow = out[1];
                return true;
            }
            if (r == static_cast<size_t>(-1) && errno != E2BIG) break;
        }
        ch = 0xFFFD;
        ++m_pos;
        return true;
    }
    ch = m_singleByte[p[0]];
    ++m_pos;
    return true;
}

// A pending undo hands out m_previousChar again without decoding. Reading x, undoing and reading x
// again works; undoing that second x makes the next read throw, and a freshly decoded character
// makes undo possible again.
bool TXMLTextStream::ReadChar(char16_t& ch)
{
    if (m_undoPending) {
        if (m_redelivered) throw EXMLException(5, 23, {u"Only one undo level is supported"});
        m_undoPending = false;
        m_redelivered = true;
        ch = m_previousChar;
    } else {
        if (!Decode(ch)) return false;
        m_previousChar = ch;
        m_redelivered = false;
    }
    ++LinePos;
    if (ch == u'\n') {
        ++Line;
        LinePos = 0;
        // CurrentLineText decodes again from this byte offset, so it has to lie just after the
        // line feed.
        m_lineStart = m_pos;
    }
    return true;
}

void TXMLTextStream::UndoRead()
{
    m_undoPending = true;
}

// When the input ends early the result is false and s keeps the characters read so far.
bool TXMLTextStream::ReadString(String& s, int count)
{
    s.clear();
    char16_t ch;
    for (int i = 0; i < count; ++i) {
        if (!ReadChar(ch)) return false;
        s += ch;
    }
    return true;
}

// Resetting the length empties the token buffer but leaves its storage for the next token; the
// text also stays available in m_previousToken.
String TXMLTextStream::TakeBuffer()
{
    m_previousToken.assign(m_buffer.data(), m_bufferLength);
    m_bufferLength = 0;
    return m_previousToken;
}

int32_t TXMLTextStream::InputPosition() const
{
    return static_cast<int32_t>(m_pos) - (m_undoPending ? 1 : 0);
}

// Decodes the line again from its start up to the current column, then restores the read position.
// The pending low surrogate is part of that position: left in place, it would come out as the
// first character of the line.
String TXMLTextStream::CurrentLineText()
{
    size_t savedPos = m_pos;
    char16_t savedLow = m_pendingLow;
    m_pos = m_lineStart;
    m_pendingLow = 0;
    String text;
    char16_t ch;
    for (int32_t i = 0; i < LinePos && Decode(ch); ++i) text += ch;
    m_pos = savedPos;
    m_pendingLow = savedLow;
    return text;
}

// Consumes nothing, and assigns ch even when the result is false.
bool TXMLTextStream::TakePreviousChar(char16_t& ch)
{
    ch = m_previousChar;
    return m_pos > 0;
}

// ---- writing ----

void TXMLTextStream::IncIndent()
{
    // INT_MAX stands for depth zero after a nested level has been closed. WriteIndent then still
    // starts a new line but writes no spaces, whereas a plain 0 writes a break only when forced.
    // Entering a level has to turn it back into 0 before counting, or the increment would
    // overflow.
    if (m_indent == INT_MAX) m_indent = 0;
    ++m_indent;
}

void TXMLTextStream::DecIndent()
{
    --m_indent;
    if (m_indent == 0) m_indent = INT_MAX;
}

// Format 0 writes nothing, format 1 only line breaks, and format 2 adds two spaces per level, so
// depth 3 gives six.
void TXMLTextStream::WriteIndent(bool force)
{
    if (m_outputFormat == 0) return;
    if (force || m_indent > 0) Encode(u"\r\n");
    if (m_outputFormat == 2 && m_indent > 0 && m_indent != INT_MAX)
        Encode(String(static_cast<size_t>(m_indent) * 2, u' '));
}

void TXMLTextStream::WriteString(std::u16string_view text)
{
    Encode(text);
}

void TXMLTextStream::Encode(std::u16string_view text)
{
    switch (m_codePage) {
    case CP_UTF8: m_output += base::Utf16ToUtf8(text); return;
    case CP_UTF16LE:
    case CP_UTF16BE:
        for (char16_t c : text) {
            char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
            if (m_codePage == CP_UTF16LE) {
                m_output += lo;
                m_output += hi;
            } else {
                m_output += hi;
                m_output += lo;
            }
        }
        return;
    case CP_ANSI: m_output += base::Utf16ToAnsi(text); return;
    default: break;
    }
    // The descriptor lives for one call, so each piece of text has to be complete in itself and
    // leave the output in its initial shift state.
    const char* name = IconvName(m_codePage);
    Converter conv(name ? name : "CP1252", "UTF-16LE");
    if (!conv.Valid()) {
        m_output += base::Utf16ToAnsi(text);
        return;
    }
    char* ip = reinterpret_cast<char*>(const_cast<char16_t*>(text.data()));
    size_t il = text.size() * 2;
    while (il > 0) {
        char out[64];
        char* op = out;
        size_t ol = sizeof out;
        size_t r = iconv(conv.cd, &ip, &il, &op, &ol);
        m_output.append(out, sizeof out - ol);
        if (r == static_cast<size_t>(-1)) {
            // The 64-byte buffer is merely full; iconv has already moved ip and il past what it
            // converted, so the loop goes on from there.
            if (errno == E2BIG) continue;
            // Not representable: the default character, as the system's conversion does.
            m_output += '?';
            size_t skip = std::min<size_t>(il, 2);
            ip += skip;
            il -= skip;
        }
    }
    char out[64];
    char* op = out;
    size_t ol = sizeof out;
    // A null input makes iconv write the sequence that returns a stateful encoding such as
    // ISO-2022-JP to its initial state; without it, text appended later would be misread.
    iconv(conv.cd, nullptr, nullptr, &op, &ol);
    m_output.append(out, sizeof out - ol);
}

void TXMLTextStream::Flush()
{
    if (m_output.empty()) return;
    m_stream.WriteBuffer(m_output.data(), static_cast<LONGLONG>(m_output.size()));
    m_output.clear();
}

} // namespace lx
