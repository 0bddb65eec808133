/*
 * Reads a template's INI text into a TemplateData and refuses the whole file when a record is
 * malformed. ParseIni first splits the text into sections of trimmed strings, then Reader turns
 * the sections into resource and page records. Reader doesn't stop at a bad value: it clears its
 * ok flag and reads on, so LoadTemplateFile has to look at that flag after the last record.
 * Numbers are read as 64 bits and checked against their limits before those used as sizes and
 * positions are narrowed to INT.
 */
#include "TemplateData.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "base/File.h"
#include "base/Path.h"
#include "base/WString.h"

namespace vistaboard {
namespace {

using Section = std::map<std::string, std::string>;
using IniFile = std::map<std::string, Section>;

// Gives an empty string for text that is all blanks. The carriage return counts as blank, so files
// with CRLF line ends read the same.
std::string TrimText(std::string_view s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

// Changes only A to Z. Section and key names are stored in this form, so the literals given to
// m_ini.find have to be lower case.
std::string Lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}

// A section that appears twice is merged, and of two equal keys the later one wins. Lines before
// the first section and lines without an equals sign are passed over.
IniFile ParseIni(const std::string& text)
{
    IniFile ini;
    Section* current = nullptr;
    size_t pos = 0;
    // The last line may lack its line feed: end is then the text size and pos becomes size + 1,
    // which ends the loop. After a final line feed one empty line is read and skipped.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = TrimText(std::string_view(text).substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            // The pointer stays valid when further sections are added, because a std::map doesn't
            // move its entries.
            current = &ini[Lower(TrimText(line.substr(1, line.size() - 2)))];
            continue;
        }
        size_t eq = line.find('=');
        if (current && eq != std::string::npos)
            (*current)[Lower(TrimText(line.substr(0, eq)))] = TrimText(line.substr(eq + 1));
    }
    return ini;
}

// A missing key and a key with an empty value look the same to the callers: both give an empty
// string.
std::string Get(const Section& s, const std::string& key)
{
    auto it = s.find(Lower(key));
    return it == s.end() ? std::string() : it->second;
}

// The whole trimmed text has to be the number, so "12x" and empty text fail. After a failure out
// may still have been written, as with the 12 of "12x".
bool ParseNumber(std::string_view text, LONGLONG& out)
{
    std::string t = TrimText(text);
    auto r = std::from_chars(t.data(), t.data() + t.size(), out);
    return r.ec == std::errc() && r.ptr == t.data() + t.size() && !t.empty();
}

// Comma-separated integers; false when any is not a number.
bool ParseList(std::string_view text, std::vector<LONGLONG>& out)
{
    out.clear();
    size_t pos = 0;
    // An empty field is not a number, so "1,,2" and "1,2," both fail. The values before the bad
    // one stay in out.
    while (true) {
        size_t comma = text.find(',', pos);
        LONGLONG v = 0;
        if (!ParseNumber(text.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos), v))
            return false;
        out.push_back(v);
        if (comma == std::string_view::npos) return true;
        pos = comma + 1;
    }
}

// Empty text succeeds and leaves the caller's default. Otherwise exactly eight hexadecimal digits
// are needed, alpha first: "ffffff" is refused.
bool ParseColor(const std::string& text, DWORD& out)
{
    if (text.empty()) return true;
    unsigned value = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || text.size() != 8) return false;
    out = value;
    return true;
}

// A file of the template's folder; empty for an empty name, nullopt for a name
// that would leave the folder.
std::optional<std::string> FileOf(const std::string& folder, const std::string& name)
{
    if (name.empty()) return std::string();
    std::string path = base::JoinPath(folder, name);
    // The absolute test looks at the name as written, the folder test at the joined path, which
    // catches names such as "../../F.png".
    if (base::IsAbsolutePath(name) || !base::IsInsideFolder(path, folder)) return std::nullopt;
    return path;
}

// Sizes and positions a template may give, far beyond any menu page: what the
// page builder computes from them (scaled, shifted, label rows below frames)
// stays well inside 32 bits.
constexpr LONGLONG kLargestExtent = 4096;

bool InExtent(LONGLONG v, LONGLONG lowest)
{
    return v >= lowest && v <= kLargestExtent;
}

// Takes four values from index `at`. A position may be negative, down to -4096, but a size starts
// at 1. The size test also covers a list that broke off early, and r is untouched on failure.
bool ParseRect(const std::vector<LONGLONG>& v, size_t at, Rect& r)
{
    if (v.size() < at + 4) return false;
    if (!InExtent(v[at], -kLargestExtent) || !InExtent(v[at + 1], -kLargestExtent) || !InExtent(v[at + 2], 1) ||
        !InExtent(v[at + 3], 1))
        return false;
    r = {INT(v[at]), INT(v[at + 1]), INT(v[at + 2]), INT(v[at + 3])};
    return true;
}

// "a,b,c,...,rest": the first `count` values and what follows the last comma
// of them.
bool SplitValues(const std::string& text, size_t count, std::vector<LONGLONG>& values, std::string& rest)
{
    size_t pos = 0;
    for (size_t i = 0; i < count; ++i) {
        // With count 4, "10,10,200,40,a.png" leaves pos just after the fourth comma: rest is
        // "a.png" and the list is "10,10,200,40". With too few commas, values and rest keep what
        // they held before.
        pos = text.find(',', pos);
        if (pos == std::string::npos) return false;
        ++pos;
    }
    rest = TrimText(std::string_view(text).substr(pos));
    return ParseList(std::string_view(text).substr(0, pos - 1), values) && values.size() == count;
}

// Frame slots on one page.
constexpr LONGLONG kMostFrames = 64;

// Holds the sections by reference, so the IniFile has to outlive it. Once ok is false nothing sets
// it back, and the records read after that serve only to finish the pass.
class Reader {
public:
    Reader(const IniFile& ini, std::string folder) : m_ini(ini), m_folder(std::move(folder)) {}

    bool ok = true;

    std::string File(const Section& s, const std::string& key)
    {
        auto f = FileOf(m_folder, Get(s, key));
        if (!f) ok = false;
        return f.value_or(std::string());
    }

    // A missing section is no error here; LoadTemplateFile decides which resources it needs.
    std::optional<ResourceSpec> Resource(int kind)
    {
        auto it = m_ini.find("resource" + std::to_string(kind));
        if (it == m_ini.end()) return std::nullopt;
        ResourceSpec r;
        r.picture = File(it->second, "Picture");
        r.mask = File(it->second, "Mask");
        r.highlight = File(it->second, "HighLight");
        std::string layout = Get(it->second, "Layout");
        if (!layout.empty()) {
            std::vector<LONGLONG> v;
            if (!ParseList(layout, v) || v.size() != r.layout.size()) ok = false;
            for (size_t i = 0; i < v.size() && i < r.layout.size(); ++i) r.layout[i] = INT(v[i]);
            // Only kind 0, the frame, has to have a mask. ok also carries failures of earlier
            // records; the file is refused then anyway.
            r.hasLayout = ok && LayoutUsable(r.layout, kind == 0);
            if (!r.hasLayout) ok = false;
        }
        return r;
    }

    std::optional<PageSpec> Page(const char* name)
    {
        auto it = m_ini.find(name);
        if (it == m_ini.end()) return std::nullopt;
        const Section& s = it->second;
        PageSpec p;
        const char* phases[3] = {"Enter", "Play", "Exit"};
        for (int i = 0; i < 3; ++i) {
            std::string v = Get(s, phases[i]);
            // A missing phase stays 0 and a negative one is refused, while one that is too long is
            // shortened below: 900000 becomes 600000.
            if (!v.empty() && (!ParseNumber(v, p.durations[i]) || p.durations[i] < 0)) ok = false;
            p.durations[i] = std::min(p.durations[i], kLongestPhase);
        }
        p.transition = base::Utf8ToUtf16(Get(s, "Transition"));
        if (!ParseColor(Get(s, "HighlightSelected"), p.selected) ||
            !ParseColor(Get(s, "HighlightActivated"), p.activated))
            ok = false;
        p.background[0] = File(s, "Background0");
        p.background[1] = File(s, "Background1");
        p.video = File(s, "BackgroundVideo");
        Pair(Get(s, "BackgroundVideoRange"), p.videoStart, p.videoEnd);
        p.audio = File(s, "Audio");
        std::vector<LONGLONG> v;
        std::string range = Get(s, "AudioRange");
        if (!range.empty()) {
            if (ParseList(range, v) && v.size() == 3) {
                p.audioStart = v[0];
                p.audioEnd = v[1];
                p.audioRepeat = INT(v[2]);
            } else {
                ok = false;
            }
        }
        Pair(Get(s, "AudioFades"), p.fadeIn, p.fadeOut);
        std::string volume = Get(s, "AudioVolume");
        LONGLONG vol = 100;
        if (!volume.empty() && (!ParseNumber(volume, vol) || vol < 0 || vol > 100)) ok = false;
        p.audioVolume = INT(vol);
        // Pictures are numbered from 1 without gaps, and the first missing or empty key ends the
        // list: with Picture1 and Picture3, only the first is read. Texts and buttons are read the
        // same way.
        for (int n = 1;; ++n) {
            std::string e = Get(s, "Picture" + std::to_string(n));
            if (e.empty()) break;
            PictureSpec pic;
            std::string rest;
            if (!SplitValues(e, 4, v, rest) || !ParseRect(v, 0, pic.rect)) ok = false;
            auto f = FileOf(m_folder, rest);
            if (!f) ok = false;
            pic.file = f.value_or(std::string());
            p.pictures.push_back(pic);
        }
        for (int n = 1;; ++n) {
            std::string e = Get(s, "Text" + std::to_string(n));
            if (e.empty()) break;
            p.texts.push_back(Text(e));
        }
        std::string frames = Get(s, "Frames");
        LONGLONG count = 0;
        if (!frames.empty() && (!ParseNumber(frames, count) || count < 0 || count > kMostFrames)) {
            ok = false;
            // Without this reset a refused count such as 2147483647 would still drive the loop
            // below.
            count = 0;
        }
        for (LONGLONG n = 1; n <= count; ++n) {
            Rect r;
            // A missing Frame<n> reads as empty text, which is no list of numbers, so Frames can't
            // promise more rectangles than the file gives.
            if (!ParseList(Get(s, "Frame" + std::to_string(n)), v) || v.size() != 4 || !ParseRect(v, 0, r)) ok = false;
            p.frames.push_back(r);
        }
        std::string labels = Get(s, "FrameLabels");
        if (!labels.empty()) {
            std::string color;
            // The order matters: v[0] is read only after SplitValues has filled v. "24,ffffffff"
            // gives height 24 and white, and "24," keeps the default colour.
            const bool valid = SplitValues(labels, 1, v, color) && ParseColor(color, p.labelArgb) && InExtent(v[0], 1);
            if (!valid) ok = false;
            p.frameLabels = true;
            p.labelHeight = valid ? INT(v[0]) : 24;
        }
        for (int n = 1;; ++n) {
            std::string e = Get(s, "Button" + std::to_string(n));
            if (e.empty()) break;
            ButtonSpec b;
            std::string rest;
            // The action comes first, so the rectangle starts at index 1:
            // "7,10,600,56,56,N.png,HN.png" is action 7 at 10,600. Actions run from 1 to 7.
            if (!SplitValues(e, 5, v, rest) || !ParseRect(v, 1, b.rect) || v[0] < 1 || v[0] > 7) ok = false;
            b.action = v.empty() ? 0 : INT(v[0]);
            // The highlight picture is optional. Without a comma, substr up to npos takes all of
            // rest as the picture.
            size_t comma = rest.find(',');
            b.picture = FileOrFail(rest.substr(0, comma));
            b.highlight = comma == std::string::npos ? std::string() : FileOrFail(TrimText(rest.substr(comma + 1)));
            p.buttons.push_back(b);
        }
        return p;
    }

private:
    std::string FileOrFail(const std::string& name)
    {
        auto f = FileOf(m_folder, name);
        if (!f) ok = false;
        return f.value_or(std::string());
    }

    // Empty text leaves both values at their defaults; otherwise there have to be exactly two
    // numbers.
    void Pair(const std::string& text, LONGLONG& a, LONGLONG& b)
    {
        if (text.empty()) return;
        std::vector<LONGLONG> v;
        if (!ParseList(text, v) || v.size() != 2) {
            ok = false;
            return;
        }
        a = v[0];
        b = v[1];
    }

    TextSpec Text(const std::string& e)
    {
        TextSpec t;
        // Splits at the first bar, so the shown text may itself contain bars and commas.
        size_t bar = e.find('|');
        if (bar == std::string::npos) {
            ok = false;
            return t;
        }
        t.text = base::Utf8ToUtf16(e.substr(bar + 1));
        // rect, colour (hexadecimal), height, weight, face
        std::vector<std::string> parts;
        std::string head = e.substr(0, bar);
        for (size_t pos = 0; parts.size() < 7;) {
            size_t comma = head.find(',', pos);
            if (comma == std::string::npos) break;
            parts.push_back(head.substr(pos, comma - pos));
            pos = comma + 1;
            // After the seventh comma the remainder becomes the eighth part whole, so a face name
            // may contain commas.
            if (parts.size() == 7) parts.push_back(TrimText(head.substr(pos)));
        }
        std::vector<LONGLONG> v(7, 0);
        // Part 4 is the colour and is left out here, because it is hexadecimal. Testing the number
        // of parts first keeps parts[i] within the vector.
        for (size_t i : {0, 1, 2, 3, 5, 6})
            if (parts.size() != 8 || !ParseNumber(parts[i], v[i])) ok = false;
        if (!ok || !ParseRect(v, 0, t.rect) || !ParseColor(TrimText(parts[4]), t.argb) || !InExtent(v[5], 1)) {
            ok = false;
            return t;
        }
        t.height = INT(v[5]);
        t.weight = INT(v[6]);
        std::string rest = parts[7];
        t.face = base::Utf8ToUtf16(rest);
        return t;
    }

    const IniFile& m_ini;
    std::string m_folder;
};

} // namespace

// The record holds three groups of five values, for mask, image and highlight, with width and
// height at the third and fourth place of each. In "6,6,188,138,1,0,0,200,150,2,0,0,200,150,3"
// they are 188 by 138, 200 by 150 and 200 by 150. A mask of 0 by 0 means none, which only a frame
// may not have; 188 by 0 is refused for every kind.
bool LayoutUsable(const std::array<INT, 15>& l, bool needsMask)
{
    bool image = l[7] > 0 && l[8] > 0;
    bool highlight = l[12] > 0 && l[13] > 0;
    bool mask = l[2] > 0 && l[3] > 0;
    bool noMask = l[2] == 0 && l[3] == 0;
    return image && highlight && (needsMask ? mask : (mask || noMask));
}

std::shared_ptr<const TemplateData> LoadTemplateFile(const std::string& path)
{
    std::string text;
    if (!base::ReadFileText(path, text)) return nullptr;
    IniFile ini = ParseIni(text);
    auto head = ini.find("template");
    if (head == ini.end()) return nullptr;
    auto data = std::make_shared<TemplateData>();
    data->file = path;
    data->folder = base::FolderOf(base::NormalizeSeparators(path));
    data->name = base::Utf8ToUtf16(Get(head->second, "Name"));
    data->id = base::Utf8ToUtf16(Get(head->second, "ID"));
    data->noMenu = Get(head->second, "NoMenu") == "1";
    Reader reader(ini, data->folder);
    data->preview[0] = reader.File(head->second, "Preview0");
    data->preview[1] = reader.File(head->second, "Preview1");
    if (data->name.empty() || data->id.empty()) return nullptr;
    // A template marked NoMenu needs no more than its name and id; its resources and pages are not
    // read.
    if (!data->noMenu) {
        for (int kind = 0; kind < 6; ++kind) data->resources[kind] = reader.Resource(kind);
        data->mainPage = reader.Page("mainpage");
        data->titlePage = reader.Page("titlepage");
        data->chapterPage = reader.Page("chapterpage");
        // Title pages are what a menu is built from: frames without a frame
        // resource could not be drawn.
        if (!data->titlePage || data->titlePage->frames.empty() || !data->resources[0]) return nullptr;
        // The chapter page may be missing, but one that is there needs frames. The main page isn't
        // held to this.
        if (data->chapterPage && data->chapterPage->frames.empty()) return nullptr;
    }
    return reader.ok ? data : nullptr;
}

} // namespace vistaboard
