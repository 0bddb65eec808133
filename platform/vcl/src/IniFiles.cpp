// INI files as their lines, so that a rewrite changes only the lines written.
#include "vcl/IniFiles.h"

#include <unistd.h>

#include <climits>
#include <cstdio>

#include "TextCodec.h"
#include "base/File.h"
#include "base/WString.h"

namespace vcl {
namespace {

// Answers reads by walking m_lines afresh; there is no index to keep in step. Reload splits the
// decoded text into lines, FindSection gives the line range of a section and FindKey a line inside
// it, and the typed reads and writes convert around ReadString and WriteString. Edits change
// m_lines and then call Changed; the file itself is written by UpdateFile, from the lines and in
// m_encoding. Positions from FindSection and FindKey hold until the next insert or erase, so the
// loops that erase look them up again each time.
String TrimBlanks(const String& s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == u' ' || s[b] == u'\t')) ++b;
    while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t')) --e;
    return s.substr(b, e - b);
}

// "[name]", the name up to the first "]" (anything after it ignored).
bool IsSectionLine(const String& line, String& name)
{
    String t = TrimBlanks(line);
    if (t.size() < 2 || t[0] != u'[') return false;
    size_t close = t.find(u']');
    if (close == String::npos) return false;
    // t[0] is "[", so close is at least 1 and the length cannot wrap. "[ Main ] x" has close at 7,
    // and the six characters between trim to "Main".
    name = TrimBlanks(t.substr(1, close - 1));
    return true;
}

// Splits at the first "=", so "a=b=c" gives key "a" and value "b=c". A line starting with ";" is a
// comment even if it holds "=".
bool IsKeyLine(const String& line, String& key, String& value)
{
    size_t eq = line.find(u'=');
    if (eq == String::npos) return false;
    String t = TrimBlanks(line);
    if (t.empty() || t[0] == u';') return false;
    key = TrimBlanks(line.substr(0, eq));
    value = TrimBlanks(line.substr(eq + 1));
    return true;
}

// The class library's integer conversion: optional sign, "$" for hexadecimal;
// false on anything else or outside 32 bits.
bool TryStrToInt(String text, int& out)
{
    // "0x1F" becomes "$1F" and shares the path below. The prefix counts only at the very start:
    // "-0x1F" fails at the "x".
    if (text.size() >= 3 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) text = u"$" + text.substr(2);
    size_t i = 0;
    while (i < text.size() && text[i] == u' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    bool hex = false;
    if (i < text.size() && text[i] == u'$') {
        hex = true;
        ++i;
    }
    if (i >= text.size()) return false;
    long long value = 0;
    for (; i < text.size(); ++i) {
        char16_t c = text[i];
        int d = c >= u'0' && c <= u'9'          ? c - u'0'
                : hex && c >= u'a' && c <= u'f' ? c - u'a' + 10
                : hex && c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                : -1;
        if (d < 0) return false;
        value = value * (hex ? 16 : 10) + d;
        // Tested after each digit, so value cannot overflow however long the text is. The decimal
        // bound is one above INT_MAX to let "-2147483648" through; without the minus the range
        // test further down refuses it.
        if (value > (hex ? 0xFFFFFFFFLL : 2147483648LL)) return false;
    }
    if (hex) {
        // Hexadecimal gives the 32 bits as they stand: "$FFFFFFFF" is -1.
        out = static_cast<int>(static_cast<uint32_t>(value));
        if (negative) out = -out;
        return true;
    }
    if (negative) value = -value;
    if (value > INT_MAX || value < INT_MIN) return false;
    out = static_cast<int>(value);
    return true;
}

} // namespace

TCustomIniFile::TCustomIniFile(String fileName) : m_fileName(std::move(fileName))
{
    Reload();
}

// Starts again from the file, dropping edits that were not written. m_existed is kept for
// UpdateFile.
void TCustomIniFile::Reload()
{
    m_lines.clear();
    m_droppedLines = 0;
    std::vector<uint8_t> bytes;
    m_existed = base::ReadFileBytes(base::Utf16ToUtf8(m_fileName), bytes);
    m_encoding = TTextEncoding::Utf8Bom;
    if (!m_existed) return;
    String text = DecodeText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), true,
                             m_encoding);
    size_t start = 0;
    // A final line break adds no empty line: "a\r\nb\r\n" gives "a" and "b", as start then equals
    // the size.
    while (start < text.size()) {
        size_t end = text.find(u'\n', start);
        if (end == String::npos) end = text.size();
        // Every lookup walks the lines: one of megabytes would make each of
        // them slow, and no value anyone writes comes near the bound.
        if (end - start > kLongestLine + 1) {
            // The bound is one above kLongestLine because a "\r" is still on the line here.
            ++m_droppedLines;
        } else {
            String line = text.substr(start, end - start);
            if (!line.empty() && line.back() == u'\r') line.pop_back();
            m_lines.push_back(std::move(line));
        }
        start = end + 1;
    }
}

// The range runs from the line after the heading up to the next heading, end not included: with
// headings at 0 and 4, the first section is 1 to 4. The first heading of that name wins, whatever
// its case. On false the range means nothing.
bool TCustomIniFile::FindSection(const String& section, size_t& first, size_t& end) const
{
    bool found = false;
    first = 0;
    end = m_lines.size();
    String name;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (!IsSectionLine(m_lines[i], name)) continue;
        if (found) {
            end = i;
            break;
        }
        if (base::WEqualsNoCase(name, section)) {
            found = true;
            first = i + 1;
        }
    }
    return found;
}

size_t TCustomIniFile::FindKey(size_t first, size_t end, const String& ident) const
{
    String k, v;
    for (size_t i = first; i < end; ++i)
        if (IsKeyLine(m_lines[i], k, v) && base::WEqualsNoCase(k, ident)) return i;
    return String::npos;
}

// A key with nothing after the "=" gives an empty string; def is for a missing section or key.
String TCustomIniFile::ReadString(const String& section, const String& ident, const String& def)
{
    size_t first, end, at;
    if (!FindSection(section, first, end) || (at = FindKey(first, end, ident)) == String::npos) return def;
    String key, value;
    IsKeyLine(m_lines[at], key, value);
    // Values written with surrounding quotes read back without them, as the system reader does.
    if (value.size() >= 2 && (value[0] == u'"' || value[0] == u'\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
    return value;
}

void TCustomIniFile::WriteString(const String& section, const String& ident, const String& value)
{
    size_t first, end;
    if (!FindSection(section, first, end)) {
        m_lines.push_back(u"[" + section + u"]");
        m_lines.push_back(ident + u"=" + value);
    } else if (size_t at = FindKey(first, end, ident); at != String::npos) {
        // The key keeps the spelling the file already has.
        String oldKey, oldValue;
        IsKeyLine(m_lines[at], oldKey, oldValue);
        m_lines[at] = oldKey + u"=" + value;
    } else {
        // After the section's last non-blank line.
        size_t insert = end;
        while (insert > first && TrimBlanks(m_lines[insert - 1]).empty()) --insert;
        m_lines.insert(m_lines.begin() + static_cast<long>(insert), ident + u"=" + value);
    }
    // One encoding serves the whole file, so a single character ANSI lacks moves all of it to
    // UTF-8.
    if (m_encoding == TTextEncoding::Ansi && !AnsiHolds(section + ident + value)) m_encoding = TTextEncoding::Utf8Bom;
    Changed();
}

// A missing key reads as empty text, which does not convert, so def covers both missing and
// malformed values.
int TCustomIniFile::ReadInteger(const String& section, const String& ident, int def)
{
    int value;
    return TryStrToInt(ReadString(section, ident, String()), value) ? value : def;
}

void TCustomIniFile::WriteInteger(const String& section, const String& ident, int value)
{
    WriteString(section, ident, base::IntToWStr(value));
}

// Any number but 0 is true; a word such as "yes" does not convert and gives def.
bool TCustomIniFile::ReadBool(const String& section, const String& ident, bool def)
{
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}
void TCustomIniFile::WriteBool(const String& section, const String& ident, bool value)
{
    WriteString(section, ident, value ? u"1" : u"0");
}

double TCustomIniFile::ReadFloat(const String& section, const String& ident, double def)
{
    String s = ReadString(section, ident, String());
    try {
        size_t used = 0;
        std::string n = base::Utf16ToUtf8(s);
        double v = std::stod(n, &used);
        // stod stops at the first character it cannot use: "1.5x" uses 3 of 4, so def is returned.
        return used == n.size() ? v : def;
    } catch (const std::exception&) {
        return def;
    }
}

void TCustomIniFile::WriteFloat(const String& section, const String& ident, double value)
{
    char buffer[64];
    // Fifteen digits keep 0.1 as "0.1"; seventeen would write 0.10000000000000001.
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    WriteString(section, ident, base::Utf8ToUtf16(buffer));
}

bool TCustomIniFile::SectionExists(const String& section)
{
    size_t first, end;
    return FindSection(section, first, end);
}

bool TCustomIniFile::ValueExists(const String& section, const String& ident)
{
    size_t first, end;
    return FindSection(section, first, end) && FindKey(first, end, ident) != String::npos;
}

void TCustomIniFile::ReadSection(const String& section, TStrings* idents)
{
    idents->BeginUpdate();
    idents->Clear();
    size_t first, end;
    String key, value;
    if (FindSection(section, first, end))
        for (size_t i = first; i < end; ++i)
            if (IsKeyLine(m_lines[i], key, value)) idents->Add(key);
    idents->EndUpdate();
}

void TCustomIniFile::ReadSections(TStrings* sections)
{
    sections->BeginUpdate();
    sections->Clear();
    String name;
    for (const String& line : m_lines)
        if (IsSectionLine(line, name)) sections->Add(name);
    sections->EndUpdate();
}

// Unlike ReadString, this leaves quotes around a value in place.
void TCustomIniFile::ReadSectionValues(const String& section, TStrings* values)
{
    values->BeginUpdate();
    values->Clear();
    size_t first, end;
    String key, value;
    if (FindSection(section, first, end))
        for (size_t i = first; i < end; ++i)
            if (IsKeyLine(m_lines[i], key, value)) values->Add(key + u"=" + value);
    values->EndUpdate();
}

// The heading is at first - 1 and goes too. The loop takes every section of the name, since
// removing the first would bring the next into view.
void TCustomIniFile::EraseSection(const String& section)
{
    size_t first, end;
    while (FindSection(section, first, end))
        m_lines.erase(m_lines.begin() + static_cast<long>(first - 1), m_lines.begin() + static_cast<long>(end));
    Changed();
}

// Repeated keys all go, or the next one would take effect. This reaches the first section of that
// name.
void TCustomIniFile::DeleteKey(const String& section, const String& ident)
{
    size_t first, end, at;
    while (FindSection(section, first, end) && (at = FindKey(first, end, ident)) != String::npos)
        m_lines.erase(m_lines.begin() + static_cast<long>(at));
    Changed();
}

void TCustomIniFile::UpdateFile()
{
    std::string path = base::Utf16ToUtf8(m_fileName);
    String text;
    for (const String& line : m_lines) text += line + u"\r\n";
    std::string bytes = EncodeText(text, m_encoding);
    // A file the user may not write stays as it is, even where its folder
    // would let a replacement in.
    if ((m_existed && ::access(path.c_str(), W_OK) != 0) || !base::WriteFileBytes(path, bytes.data(), bytes.size()))
        throw EFCreateError(u"Cannot create file \"" + m_fileName + u"\"");
    // The file is there now, so the next call tests whether it may be written.
    m_existed = true;
}

} // namespace vcl
