/*
 * Reads and writes values in INI text files and converts date-times to and from their stored text.
 * Each call works on the file afresh: Load decodes it into lines, FindSection and FindKey locate
 * the entry, and a change goes back through Store, which rewrites the whole file in the encoding
 * Load noted. Nothing is cached between calls; what they share is one mutex, held from load to
 * store. The typed readers and writers go through the string ones, and text that fails to parse
 * yields the caller's default. Section and key names match without regard to case.
 */
#include "LxControls/IniUtils.h"

#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <mutex>

#include "base/File.h"
#include "base/Format.h"
#include "base/Path.h"
#include "base/WString.h"

namespace lx {

namespace {

// Counted in UTF-16 units. The readers cut both stored values and defaults to this length; the
// writers do not apply it.
constexpr size_t MaxValueLength = 2047;

// Utf16 is little-endian behind a byte order mark. Ansi is the fallback for bytes that do not pass
// as UTF-8.
enum class Encoding { Ansi, Utf8, Utf16 };

// One read-modify-write at a time in this process.
std::recursive_mutex& IniMutex()
{
    // Built on first use, so the functions here can be called before main without depending on
    // initialisation order.
    static std::recursive_mutex mutex;
    return mutex;
}

// Malformed bytes are expected not to survive the trip to UTF-16 and back, so any difference means
// the text is not UTF-8. Plain ASCII passes and counts as UTF-8.
bool ValidUtf8(const std::string& s)
{
    return base::Utf16ToUtf8(base::Utf8ToUtf16(s)) == s;
}

struct IniText {
    std::vector<String> lines;
    // This default stands when Load reads nothing, so a newly created file is written as UTF-8.
    Encoding encoding = Encoding::Utf8;
    bool existed = false;
};

IniText Load(const String& file)
{
    IniText ini;
    std::vector<uint8_t> bytes;
    if (!base::ReadFileBytes(base::Utf16ToUtf8(file), bytes)) return ini;
    ini.existed = true;
    String text;
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        ini.encoding = Encoding::Utf16;
        // The low byte comes first: 0x41 0x04 becomes 0x0441. An odd byte left at the end is
        // dropped.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    } else {
        std::string raw(bytes.begin(), bytes.end());
        // With the mark left in place, a section header on the first line would not start with '['
        // and would go unrecognised.
        if (raw.rfind("\xEF\xBB\xBF", 0) == 0) raw.erase(0, 3);
        ini.encoding = ValidUtf8(raw) ? Encoding::Utf8 : Encoding::Ansi;
        text = ini.encoding == Encoding::Utf8 ? base::Utf8ToUtf16(raw) : base::AnsiToUtf16(raw);
    }
    size_t start = 0;
    // Both LF and CR LF endings are accepted. A final line end adds no empty line: "a\r\nb\r\n"
    // gives two lines, not three.
    while (start < text.size()) {
        size_t end = text.find(u'\n', start);
        if (end == String::npos) end = text.size();
        String line = text.substr(start, end - start);
        if (!line.empty() && line.back() == u'\r') line.pop_back();
        ini.lines.push_back(line);
        start = end + 1;
    }
    return ini;
}

bool Store(const String& file, const IniText& ini)
{
    std::string path = base::Utf16ToUtf8(file);
    // A file the user may not write stays as it is, even where its folder
    // would let a replacement in.
    if (ini.existed && ::access(path.c_str(), W_OK) != 0) return false;
    String text;
    // Every line gets CR LF, including a last line that had no ending, so a file with bare LF
    // endings changes throughout on its first write.
    for (const String& line : ini.lines) text += line + u"\r\n";
    std::string bytes;
    switch (ini.encoding) {
    case Encoding::Utf16:
        // Load recognises UTF-16 by this mark alone, so it has to be written back.
        bytes = "\xFF\xFE";
        for (char16_t c : text) {
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
        break;
    case Encoding::Utf8:
        bytes = base::Utf16ToUtf8(text);
        break;
    case Encoding::Ansi:
        bytes = base::Utf16ToAnsi(text);
        break;
    }
    return base::WriteFileBytes(path, bytes.data(), bytes.size());
}

// Strips spaces and tabs only. A string made of nothing else comes back empty.
String TrimBlanks(const String& s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == u' ' || s[b] == u'\t')) ++b;
    while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t')) --e;
    return s.substr(b, e - b);
}

// Blanks around the brackets and inside them are ignored, as is text after the first ']': " [ Main
// ] x" gives "Main". The name is left unchanged unless the result is true.
bool IsSectionLine(const String& line, String& name)
{
    String t = TrimBlanks(line);
    if (t.size() < 2 || t[0] != u'[') return false;
    size_t close = t.find(u']');
    if (close == String::npos) return false;
    name = TrimBlanks(t.substr(1, close - 1));
    return true;
}

bool IsKeyLine(const String& line, String& key, String& value)
{
    // The first '=' splits the line, so "path = a=b" has the key "path" and the value "a=b".
    size_t eq = line.find(u'=');
    if (eq == String::npos) return false;
    String t = TrimBlanks(line);
    // A comment line may itself contain '=', so it has to be ruled out before the split.
    if (t.empty() || t[0] == u';') return false;
    key = TrimBlanks(line.substr(0, eq));
    value = TrimBlanks(line.substr(eq + 1));
    return true;
}

// Line range [first, end) of the section's body; first = npos when absent.
void FindSection(const IniText& ini, const String& section, size_t& first, size_t& end)
{
    first = String::npos;
    end = ini.lines.size();
    String name;
    for (size_t i = 0; i < ini.lines.size(); ++i) {
        if (!IsSectionLine(ini.lines[i], name)) continue;
        // Any header after the match closes the body. If a section name occurs twice, only the
        // first body is ever seen.
        if (first != String::npos) {
            end = i;
            return;
        }
        // For a section without lines first equals end, which still differs from npos and so
        // counts as present.
        if (base::WEqualsNoCase(name, section)) first = i + 1;
    }
}

// The first of several equal keys wins, for reading, replacing and deleting alike.
size_t FindKey(const IniText& ini, size_t first, size_t end, const String& key)
{
    String k, v;
    for (size_t i = first; i < end; ++i)
        if (IsKeyLine(ini.lines[i], k, v) && base::WEqualsNoCase(k, key)) return i;
    return String::npos;
}

// The value is assigned only when the key is found, so on false the caller's string is untouched.
bool ReadValue(const String& file, const String& section, const String& key, String& value)
{
    std::lock_guard<std::recursive_mutex> lock(IniMutex());
    IniText ini = Load(file);
    size_t first, end;
    FindSection(ini, section, first, end);
    if (first == String::npos) return false;
    size_t at = FindKey(ini, first, end, key);
    if (at == String::npos) return false;
    String k;
    IsKeyLine(ini.lines[at], k, value);
    // Strips one matching pair of quotes, so that a value can keep blanks at its ends. The size
    // test keeps a lone quote character from being taken as both ends of a pair.
    if (value.size() >= 2 && (value[0] == u'"' || value[0] == u'\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
    if (value.size() > MaxValueLength) value.resize(MaxValueLength);
    return true;
}

// value null: the key is deleted.
bool WriteValue(const String& file, const String& section, const String& key, const String* value)
{
    // Held from load to store. Otherwise two threads could load the same old text, and the later
    // store would drop the other's change.
    std::lock_guard<std::recursive_mutex> lock(IniMutex());
    IniText ini = Load(file);
    size_t first, end;
    FindSection(ini, section, first, end);
    if (first == String::npos) {
        // Deleting what is not there succeeds without rewriting the file. Hence false from this
        // function means that Store failed.
        if (!value) return true;
        ini.lines.push_back(u"[" + section + u"]");
        ini.lines.push_back(key + u"=" + *value);
        return Store(file, ini);
    }
    size_t at = FindKey(ini, first, end, key);
    if (!value) {
        if (at == String::npos) return true;
        ini.lines.erase(ini.lines.begin() + static_cast<long>(at));
        return Store(file, ini);
    }
    String line = key + u"=" + *value;
    if (at != String::npos) {
        // The key keeps the spelling the file already has.
        String oldKey, oldValue;
        IsKeyLine(ini.lines[at], oldKey, oldValue);
        ini.lines[at] = oldKey + u"=" + *value;
    } else {
        // After the section's last non-blank line.
        size_t insert = end;
        while (insert > first && TrimBlanks(ini.lines[insert - 1]).empty()) --insert;
        // Inserting ahead of the trailing blank lines keeps the gap before the next header. In a
        // section with only blank lines the key lands directly under its own header.
        ini.lines.insert(ini.lines.begin() + static_cast<long>(insert), line);
    }
    return Store(file, ini);
}

[[noreturn]] void WriteFailed(const String& file)
{
    throw Exception(base::WFormat(u"Unable to write to %s", file.c_str()));
}

// Accepts leading spaces, a sign, then decimal digits, or hex digits after '$'. Any other
// character, trailing blanks included, makes the whole text fail, and out is then left unset.
bool ParseInteger(String text, int& out)
{
    // The C prefix is turned into '$' so that one hex path serves both: "0x1F" becomes "$1F",
    // which gives 31.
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
    // Catches texts without a digit, such as an empty one, "-" or "$".
    if (i >= text.size()) return false;
    long long value = 0;
    for (; i < text.size(); ++i) {
        char16_t c = text[i];
        int d = c >= u'0' && c <= u'9' ? c - u'0'
                : hex && c >= u'a' && c <= u'f' ? c - u'a' + 10
                : hex && c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                : -1;
        if (d < 0) return false;
        value = value * (hex ? 16 : 10) + d;
        // Testing after each digit keeps value far below the long long limit, however long the
        // text. 2147483648 has to pass here because "-2147483648" is valid; without the minus sign
        // the range test further down refuses it.
        if (value > (hex ? 0xFFFFFFFFLL : 2147483648LL)) return false;
    }
    if (hex) {
        // Hex text covers all 32 bits, so "$FFFFFFFF" gives -1 rather than failing.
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

String IniReadString(const String& file, const String& section, const String& key, const String& def)
{
    return IniReadStringW(file, section, key, def);
}

// Never fails: a missing file, section or key gives the default, cut to the same length limit as a
// stored value.
String IniReadStringW(const String& file, const String& section, const String& key, const String& def)
{
    String value;
    if (!ReadValue(file, section, key, value)) {
        value = def;
        if (value.size() > MaxValueLength) value.resize(MaxValueLength);
    }
    return value;
}

// The ANSI form converts every argument, the file name included, and converts the result back, so
// lookup rules are the same as in the wide form.
std::string IniReadStringA(const std::string& file, const std::string& section, const std::string& key,
                           const std::string& def)
{
    return base::Utf16ToAnsi(IniReadStringW(base::AnsiToUtf16(file), base::AnsiToUtf16(section),
                                            base::AnsiToUtf16(key), base::AnsiToUtf16(def)));
}

int IniReadInteger(const String& file, const String& section, const String& key, int def)
{
    int value;
    // The empty default makes ParseInteger fail for a missing key, so missing, empty and malformed
    // values all end in def.
    return ParseInteger(IniReadString(file, section, key, String()), value) ? value : def;
}

// Any nonzero integer counts as true. Words such as "true" are not integers and give the default.
bool IniReadBool(const String& file, const String& section, const String& key, bool def)
{
    return IniReadInteger(file, section, key, def ? 1 : 0) != 0;
}

TDateTime IniReadDateTime(const String& file, const String& section, const String& key, TDateTime def)
{
    String text = IniReadString(file, section, key, String());
    TDateTime value;
    if (text.empty() || !IniTextToDateTime(text, value)) return def;
    return value;
}

void IniWriteString(const String& file, const String& section, const String& key, const String& value)
{
    IniWriteStringW(file, section, key, value);
}

// The other string and typed writers end up here, so each of them throws when the file cannot be
// stored.
void IniWriteStringW(const String& file, const String& section, const String& key, const String& value)
{
    if (!WriteValue(file, section, key, &value)) WriteFailed(file);
}

void IniWriteStringA(const std::string& file, const std::string& section, const std::string& key,
                     const std::string& value)
{
    IniWriteStringW(base::AnsiToUtf16(file), base::AnsiToUtf16(section), base::AnsiToUtf16(key),
                    base::AnsiToUtf16(value));
}

void IniWriteInteger(const String& file, const String& section, const String& key, int value)
{
    IniWriteString(file, section, key, base::IntToWStr(value));
}

void IniWriteBool(const String& file, const String& section, const String& key, bool value)
{
    IniWriteString(file, section, key, value ? u"1" : u"0");
}

void IniWriteDateTime(const String& file, const String& section, const String& key, TDateTime value)
{
    IniWriteString(file, section, key, DateTimeToIniText(value));
}

// Keys come in file order with repeats kept. A missing file or section leaves the list empty.
void IniReadSection(const String& file, const String& section, std::vector<String>& keys)
{
    keys.clear();
    std::lock_guard<std::recursive_mutex> lock(IniMutex());
    IniText ini = Load(file);
    size_t first, end;
    FindSection(ini, section, first, end);
    if (first == String::npos) return;
    String k, v;
    for (size_t i = first; i < end; ++i)
        if (IsKeyLine(ini.lines[i], k, v)) keys.push_back(k);
}

void IniReadSectionA(const std::string& file, const std::string& section, std::vector<std::string>& keys)
{
    std::vector<String> wide;
    IniReadSection(base::AnsiToUtf16(file), base::AnsiToUtf16(section), wide);
    keys.clear();
    for (const String& k : wide) keys.push_back(base::Utf16ToAnsi(k));
}

// A key with an empty value still exists, which a read with an empty default could not tell from a
// missing one.
bool IniValueExists(const String& file, const String& section, const String& key)
{
    std::vector<String> keys;
    IniReadSection(file, section, keys);
    for (const String& k : keys)
        if (base::WEqualsNoCase(k, key)) return true;
    return false;
}

void IniDeleteKey(const String& file, const String& section, const String& key)
{
    WriteValue(file, section, key, nullptr);
}

void IniFlush(const String&)
{
    // Every write has already reached the file.
}

// ---- date-times ----

String DateTimeToIniText(TDateTime value)
{
    int y, mo, d, h, mi, s, ms;
    // A value that cannot be decoded becomes empty text, which IniReadDateTime answers with its
    // default.
    if (!DecodeDateTime(value, y, mo, d, h, mi, s, ms)) return String();
    if (ms) return base::WFormat(u"%04d-%02d-%02d %02d:%02d:%02d.%03d", y, mo, d, h, mi, s, ms);
    return base::WFormat(u"%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
}

namespace {

// A cursor over text it does not own, so the string must outlive the reader. Number, Char and
// AnyOf leave i where it was when they fail.
struct Reader {
    const String& s;
    size_t i = 0;
    void Blanks()
    {
        while (i < s.size() && s[i] == u' ') ++i;
    }
    // Stops after maxDigits and leaves further digits unread, so an overlong number fails at the
    // next separator test. Without any digit out becomes 0 and the result is false.
    bool Number(int& out, int maxDigits = 4)
    {
        size_t start = i;
        long v = 0;
        while (i < s.size() && i - start < static_cast<size_t>(maxDigits) && s[i] >= u'0' && s[i] <= u'9')
            v = v * 10 + (s[i++] - u'0');
        out = static_cast<int>(v);
        return i > start;
    }
    bool Char(char16_t c)
    {
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    bool AnyOf(const char16_t* set, char16_t& which)
    {
        if (i < s.size() && std::u16string_view(set).find(s[i]) != std::u16string_view::npos) {
            which = s[i++];
            return true;
        }
        return false;
    }
    // Skips blanks first, so the call can move the cursor even when it returns false.
    bool AtEnd()
    {
        Blanks();
        return i >= s.size();
    }
};

bool ValidDate(int y, int m, int d)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    // The Gregorian rule: 2000 and 2024 are leap years, 1900 is not.
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

bool ReadTime(Reader& r, int& h, int& mi, int& s, int& ms)
{
    h = mi = s = ms = 0;
    r.Blanks();
    // A date without a time is valid and means midnight.
    if (r.AtEnd()) return true;
    if (!r.Number(h, 2) || !r.Char(u':') || !r.Number(mi, 2)) return false;
    if (r.Char(u':')) {
        if (!r.Number(s, 2)) return false;
        if (r.Char(u'.') && !r.Number(ms, 3)) return false;
    }
    r.Blanks();
    if (r.i < r.s.size()) {
        String rest = base::ToUpper(r.s.substr(r.i));
        if (rest == u"AM" || rest == u"PM") {
            // With a marker the hour runs from 1 to 12. 12 AM becomes 0, 12 PM stays 12 and 3 PM
            // becomes 15.
            if (h < 1 || h > 12) return false;
            if (h == 12) h = 0;
            if (rest == u"PM") h += 12;
            r.i = r.s.size();
        }
    }
    return r.AtEnd() && h < 24 && mi < 60 && s < 60;
}

// The order of day, month and year in the user's locale (earlier versions
// wrote the locale's short date form).
enum class DateOrder { DMY, MDY, YMD };

DateOrder LocaleDateOrder()
{
    // Worked out once per process, so a later change of the locale settings is not noticed.
    static const DateOrder order = [] {
        // A separate locale object reads the user's setting without touching the global locale,
        // which other code may depend on.
        locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
        if (!loc) return DateOrder::MDY;
        std::string fmt = nl_langinfo_l(D_FMT, loc);
        freelocale(loc);
        size_t d = fmt.find("%d"), m = fmt.find("%m"), y = fmt.find_first_of("yY");
        // Month first is the fallback when the format does not spell out day and month. Otherwise
        // "%d.%m.%Y" gives DMY and "%Y-%m-%d" gives YMD.
        if (d == std::string::npos || m == std::string::npos) return DateOrder::MDY;
        if (y != std::string::npos && y < d && y < m) return DateOrder::YMD;
        return d < m ? DateOrder::DMY : DateOrder::MDY;
    }();
    return order;
}

// The pivot is fixed: 49 becomes 2049 and 50 becomes 1950. The digit count decides, not the
// number, so "0049" stays year 49.
int FullYear(int year, size_t digits)
{
    // Two-digit years fall within 50 years either side of now, as the class library reads them.
    if (digits > 2) return year;
    return year < 50 ? 2000 + year : 1900 + year;
}

} // namespace

bool IniTextToDateTime(const String& text, TDateTime& value)
{
    String t = base::Trim(text);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    // The fixed form: yyyy-mm-dd[ hh:nn[:ss[.zzz]]].
    {
        Reader r{t};
        // Needing exactly four year digits sends "24-12-31" on to the locale's form. This form is
        // tried first so that text written by DateTimeToIniText reads the same in every locale.
        if (r.Number(y, 4) && r.i == 4 && r.Char(u'-') && r.Number(mo, 2) && r.Char(u'-') && r.Number(d, 2) &&
            ValidDate(y, mo, d) && ReadTime(r, h, mi, s, ms)) {
            value = EncodeDateTime(y, mo, d, h, mi, s, ms);
            return true;
        }
    }
    // The locale's form: three numbers with one separator of '/', '.' or '-'.
    Reader r{t};
    int a, b, c;
    char16_t sep, sep2;
    size_t s0 = r.i;
    if (!r.Number(a)) return false;
    size_t aDigits = r.i - s0;
    // Both separators must be the same, so "1/2-2024" is refused.
    if (!r.AnyOf(u"/.-", sep) || !r.Number(b, 2) || !r.AnyOf(u"/.-", sep2) || sep2 != sep) return false;
    size_t s2 = r.i;
    if (!r.Number(c)) return false;
    size_t cDigits = r.i - s2;
    // Some locales end the date with a dot, as in "24.12.2024."; it is skipped if present.
    r.Char(u'.');
    // A first number of three or four digits can only be a year, whatever the locale says.
    // Otherwise "3/4/2024" is 3 April under DMY and March 4 under MDY.
    switch (aDigits > 2 ? DateOrder::YMD : LocaleDateOrder()) {
    case DateOrder::YMD:
        y = FullYear(a, aDigits), mo = b, d = c;
        break;
    case DateOrder::DMY:
        d = a, mo = b, y = FullYear(c, cDigits);
        break;
    case DateOrder::MDY:
        mo = a, d = b, y = FullYear(c, cDigits);
        break;
    }
    // ReadTime resets the time fields itself, so nothing is carried over from the failed attempt
    // at the fixed form.
    if (!ValidDate(y, mo, d) || !ReadTime(r, h, mi, s, ms)) return false;
    value = EncodeDateTime(y, mo, d, h, mi, s, ms);
    return true;
}

} // namespace lx
