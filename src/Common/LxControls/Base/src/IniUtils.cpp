/*
 * Reads and writes single INI values through a per-process cache of parsed files. The typed
 * functions turn values into text and back, and OnFile runs each access under one lock on the
 * cached copy, which Parsed reads again when the file's stamp has changed. A write alters the
 * cached copy and stores the file at once, so nothing is left for a later flush. Date-times are
 * written in one fixed form, but are read in that form or in the day, month and year order of the
 * user's locale.
 */
#include "LxControls/IniUtils.h"

#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>

#include "LxControls/KvLogFile.h"
#include "base/Format.h"
#include "base/WString.h"
#include "vcl/IniFiles.h"

namespace lx {

namespace {

// Counted in UTF-16 units. String reads cut a longer value or default to this length; writes and
// integer reads do not apply it.
constexpr size_t MaxValueLength = 2047;

// One read-modify-write at a time in this process.
std::recursive_mutex& IniMutex()
{
    // Recursive, so a step that comes back into this unit on the same thread does not deadlock.
    // Being local, it is built at first use and also serves callers that run during static
    // initialisation.
    static std::recursive_mutex mutex;
    return mutex;
}

// What tells one version of a file from another: a rewrite replaces the file
// (a new inode), an edit in place changes its time or size.
struct FileStamp {
    // The all-default stamp stands for a file that cannot be examined. Two such stamps are equal,
    // so a missing file is parsed once and not again until it appears.
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long seconds = 0, nanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const String& file)
{
    struct stat info {};
    if (::stat(base::Utf16ToUtf8(file).c_str(), &info) != 0) return {};
    return {true, info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

// The pointer is null from the moment the map creates the entry until the first parse, which is
// why Parsed tests it before comparing stamps.
struct ParsedFile {
    FileStamp stamp;
    std::unique_ptr<vcl::TMemIniFile> ini;
};

// Each file is parsed once and kept while it stays as it was read: every
// setting read at the start would otherwise parse the whole file again.
std::map<String, ParsedFile>& ParsedFiles()
{
    static std::map<String, ParsedFile> files;
    return files;
}

// Call with the mutex held. The reference lasts until the file is parsed again or its entry is
// erased, so it must not leave the step that received it.
vcl::TMemIniFile& Parsed(const String& file)
{
    ParsedFile& parsed = ParsedFiles()[file];
    // The stamp is taken before parsing. If the file changes in between, the older stamp fails the
    // next comparison and the file is read again; the reverse order could keep old content under a
    // new stamp.
    const FileStamp stamp = StampOf(file);
    if (parsed.ini && parsed.stamp == stamp) return *parsed.ini;
    parsed.stamp = stamp;
    parsed.ini = std::make_unique<vcl::TMemIniFile>(file);
    if (const size_t dropped = parsed.ini->DroppedLines())
        WriteLogLine(base::WFormat(u"Settings file %s: %d line(s) longer than %d characters left out", file.c_str(),
                                   static_cast<int>(dropped), static_cast<int>(vcl::TCustomIniFile::kLongestLine)));
    return *parsed.ini;
}

// The lock spans both the freshness check and the step, so no other thread can replace or alter
// the parsed copy halfway through a change.
template <typename Step>
auto OnFile(const String& file, Step step)
{
    std::lock_guard<std::recursive_mutex> lock(IniMutex());
    return step(Parsed(file));
}

// Writes the changed file; the kept copy then stands for the new file, or is
// dropped when the file refused the change.
void Store(const String& file, vcl::TMemIniFile& ini)
{
    try {
        ini.UpdateFile();
    } catch (const EStreamError&) {
        // The kept copy already holds a change that never reached the file, so it is discarded and
        // the next access reads the file again. This destroys the object behind ini, which the
        // caller must not touch after the exception.
        ParsedFiles().erase(file);
        throw;
    }
    // Without the new stamp, the program's own write would look like a foreign change and force
    // another parse.
    ParsedFiles()[file].stamp = StampOf(file);
}

// False means the key is absent and leaves value untouched, which lets callers tell a missing key
// from one with an empty value.
bool ReadValue(const String& file, const String& section, const String& key, String& value)
{
    return OnFile(file, [&](vcl::TMemIniFile& ini) {
        if (!ini.ValueExists(section, key)) return false;
        value = ini.ReadString(section, key, String());
        if (value.size() > MaxValueLength) value.resize(MaxValueLength);
        return true;
    });
}

void WriteValue(const String& file, const String& section, const String& key, const String& value)
{
    OnFile(file, [&](vcl::TMemIniFile& ini) {
        ini.WriteString(section, key, value);
        try {
            Store(file, ini);
        } catch (const EStreamError&) {
            // Replaces the stream error with one that names the settings file. By now Store has
            // dropped the cached copy, so only the file name is used here.
            throw Exception(base::WFormat(u"Unable to write to %s", file.c_str()));
        }
    });
}

} // namespace

String IniReadString(const String& file, const String& section, const String& key, const String& def)
{
    return IniReadStringW(file, section, key, def);
}

String IniReadStringW(const String& file, const String& section, const String& key, const String& def)
{
    String value;
    if (!ReadValue(file, section, key, value)) {
        value = def;
        if (value.size() > MaxValueLength) value.resize(MaxValueLength);
    }
    return value;
}

// The length limit is applied to the UTF-16 text before it is converted back, so it does not count
// bytes of the result.
std::string IniReadStringA(const std::string& file, const std::string& section, const std::string& key,
                           const std::string& def)
{
    return base::Utf16ToAnsi(IniReadStringW(base::AnsiToUtf16(file), base::AnsiToUtf16(section), base::AnsiToUtf16(key),
                                            base::AnsiToUtf16(def)));
}

int IniReadInteger(const String& file, const String& section, const String& key, int def)
{
    return OnFile(file, [&](vcl::TMemIniFile& ini) { return ini.ReadInteger(section, key, def); });
}

bool IniReadBool(const String& file, const String& section, const String& key, bool def)
{
    // Any non-zero number counts as true, so a stored 2 reads as true although IniWriteBool writes
    // just 1 or 0.
    return IniReadInteger(file, section, key, def ? 1 : 0) != 0;
}

TDateTime IniReadDateTime(const String& file, const String& section, const String& key, TDateTime def)
{
    // The empty default makes a missing key look like an empty value; both, like text that is no
    // date-time, end in def.
    String text = IniReadString(file, section, key, String());
    TDateTime value;
    if (text.empty() || !IniTextToDateTime(text, value)) return def;
    return value;
}

void IniWriteString(const String& file, const String& section, const String& key, const String& value)
{
    IniWriteStringW(file, section, key, value);
}

void IniWriteStringW(const String& file, const String& section, const String& key, const String& value)
{
    WriteValue(file, section, key, value);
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
    // A value outside the supported range turns into empty text, which is what gets stored;
    // reading it back then yields the caller's default.
    IniWriteString(file, section, key, DateTimeToIniText(value));
}

void IniReadSection(const String& file, const String& section, std::vector<String>& keys)
{
    vcl::TStringList names;
    OnFile(file, [&](vcl::TMemIniFile& ini) { ini.ReadSection(section, &names); });
    // The earlier content of keys is replaced, not extended.
    keys.clear();
    for (int i = 0; i < names.Count(); ++i) keys.push_back(names.Get(i));
}

void IniReadSectionA(const std::string& file, const std::string& section, std::vector<std::string>& keys)
{
    std::vector<String> wide;
    IniReadSection(base::AnsiToUtf16(file), base::AnsiToUtf16(section), wide);
    keys.clear();
    for (const String& k : wide) keys.push_back(base::Utf16ToAnsi(k));
}

bool IniValueExists(const String& file, const String& section, const String& key)
{
    std::vector<String> keys;
    IniReadSection(file, section, keys);
    // Compares without regard to case, so "Width" is found when asked for as "WIDTH".
    for (const String& k : keys)
        if (base::WEqualsNoCase(k, key)) return true;
    return false;
}

void IniDeleteKey(const String& file, const String& section, const String& key)
{
    OnFile(file, [&](vcl::TMemIniFile& ini) {
        // Leaving early for an absent key spares the file a needless rewrite.
        if (!ini.ValueExists(section, key)) return;
        ini.DeleteKey(section, key);
        try {
            Store(file, ini);
        } catch (const EStreamError&) {
            // Deleting reports nothing, as the private-profile call it stands for.
        }
    });
}

void IniFlush(const String&)
{
    // Every write has already reached the file.
}

// ---- date-times ----

String DateTimeToIniText(TDateTime value)
{
    // Milliseconds appear only when they are not zero: "2024-03-05 07:08:09" or "2024-03-05
    // 07:08:09.250". A value that cannot be decoded gives an empty string.
    int y, mo, d, h, mi, s, ms;
    if (!DecodeDateTime(value, y, mo, d, h, mi, s, ms)) return String();
    if (ms) return base::WFormat(u"%04d-%02d-%02d %02d:%02d:%02d.%03d", y, mo, d, h, mi, s, ms);
    return base::WFormat(u"%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
}

namespace {

// A cursor over text that must outlive it. Each method moves forward only past what it accepts, so
// a failed attempt leaves the position where that method found it, apart from skipped blanks.
struct Reader {
    const String& s;
    size_t i = 0;
    void Blanks()
    {
        while (i < s.size() && s[i] == u' ') ++i;
    }
    // Stops after maxDigits even if more digits follow: "12345" with the default of 4 gives 1234
    // and leaves the 5 for the next call. The small limits also keep the sum from overflowing.
    // With no digit, out becomes 0 and the result is false.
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
    bool AtEnd()
    {
        Blanks();
        return i >= s.size();
    }
};

bool ValidDate(int y, int m, int d)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked here, before it is used as an index into the table below.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    // 2000 is a leap year by the 400 rule, 1900 is not by the 100 rule.
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

// Reads h:mm with optional seconds, milliseconds and an AM or PM mark. Nothing left to read means
// midnight, so a date alone is accepted; any other leftover text makes it fail.
bool ReadTime(Reader& r, int& h, int& mi, int& s, int& ms)
{
    h = mi = s = ms = 0;
    r.Blanks();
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
            if (h < 1 || h > 12) return false;
            // On the 12-hour clock 12 AM is hour 0 and 12 PM is hour 12, so 12 first becomes 0 and
            // PM then adds 12.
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
    static const DateOrder order = [] {
        // A separate locale object reads the user's environment without touching the program's
        // global locale. The answer is worked out once and kept for the whole run.
        locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
        if (!loc) return DateOrder::MDY;
        // The copy is needed because the returned text belongs to the locale freed on the next
        // line.
        std::string fmt = nl_langinfo_l(D_FMT, loc);
        freelocale(loc);
        // Only the positions matter: "%d.%m.%Y" gives DMY and "%m/%d/%Y" gives MDY. A format
        // without a literal "%d" or "%m" falls back to MDY.
        size_t d = fmt.find("%d"), m = fmt.find("%m"), y = fmt.find_first_of("yY");
        if (d == std::string::npos || m == std::string::npos) return DateOrder::MDY;
        if (y != std::string::npos && y < d && y < m) return DateOrder::YMD;
        return d < m ? DateOrder::DMY : DateOrder::MDY;
    }();
    return order;
}

// The number of digits written decides, not the value: "24" becomes 2024, while "0024" stays 24.
// Of the two-digit years, 49 gives 2049 and 50 gives 1950.
int FullYear(int year, size_t digits)
{
    // Two-digit years fall within 50 years either side of now, as the class library reads them.
    if (digits > 2) return year;
    return year < 50 ? 2000 + year : 1900 + year;
}

} // namespace

// Tries the fixed form first because it reads the same in any locale. The result is assigned only
// on success, so a failed call leaves value as it was.
bool IniTextToDateTime(const String& text, TDateTime& value)
{
    String t = base::Trim(text);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    // The fixed form: yyyy-mm-dd[ hh:nn[:ss[.zzz]]].
    {
        Reader r{t};
        // The position test demands exactly four year digits, so "24-03-05" is left to the
        // locale's order.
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
    if (!r.AnyOf(u"/.-", sep) || !r.Number(b, 2) || !r.AnyOf(u"/.-", sep2) || sep2 != sep) return false;
    size_t s2 = r.i;
    if (!r.Number(c)) return false;
    size_t cDigits = r.i - s2;
    // Accepts a closing period after the date, as in "5.3.2024.".
    r.Char(u'.');
    // A first number of three or four digits can only be a year, whatever the locale. Otherwise
    // "5.3.2024" is 5 March under DMY and 3 May under MDY.
    switch (aDigits > 2 ? DateOrder::YMD : LocaleDateOrder()) {
    case DateOrder::YMD: y = FullYear(a, aDigits), mo = b, d = c; break;
    case DateOrder::DMY: d = a, mo = b, y = FullYear(c, cDigits); break;
    case DateOrder::MDY: mo = a, d = b, y = FullYear(c, cDigits); break;
    }
    if (!ValidDate(y, mo, d) || !ReadTime(r, h, mi, s, ms)) return false;
    value = EncodeDateTime(y, mo, d, h, mi, s, ms);
    return true;
}

} // namespace lx
