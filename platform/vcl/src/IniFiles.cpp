// INI files in the encoding they were found in: UTF-16 or UTF-8 with a
// byte-order mark, else the ANSI code page. A new file, or one that must hold
// text the ANSI code page cannot, is written as UTF-16 with a byte-order mark
// so that no character is lost.
#include "vcl/IniFiles.h"

#include <fstream>
#include <iterator>

#include "base/WString.h"

namespace vcl {
namespace {

String Trimmed(const String& s) { return base::Trim(s); }

std::string ReadAll(const String& fileName, bool& exists)
{
    std::ifstream in(base::Utf16ToUtf8(fileName), std::ios::binary);
    exists = static_cast<bool>(in);
    return exists ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

bool AnsiSafe(const String& text)
{
    return base::AnsiToUtf16(base::Utf16ToAnsi(text, '\x01')) == text;
}

} // namespace

TCustomIniFile::TCustomIniFile(String fileName) : fileName_(std::move(fileName)) { Reload(); }

void TCustomIniFile::Reload()
{
    bool exists = false;
    std::string bytes = ReadAll(fileName_, exists);
    existed_ = exists;
    String text;
    if (bytes.size() >= 2 && static_cast<BYTE>(bytes[0]) == 0xFF && static_cast<BYTE>(bytes[1]) == 0xFE) {
        encoding_ = Encoding::Utf16;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += static_cast<WCHAR>(static_cast<BYTE>(bytes[i]) | (static_cast<BYTE>(bytes[i + 1]) << 8));
    } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        encoding_ = Encoding::Utf8;
        text = base::Utf8ToUtf16(std::string_view(bytes).substr(3));
    } else {
        encoding_ = exists ? Encoding::Ansi : Encoding::Utf16;
        text = base::AnsiToUtf16(bytes);
    }
    TStringList lines;
    lines.SetText(text);
    sections_.clear();
    for (int i = 0; i < lines.Count(); ++i) {
        String line = Trimmed(lines.Get(i));
        if (line.empty() || line[0] == u';')
            continue;
        if (line.front() == u'[' && line.back() == u']') {
            sections_.push_back(Section{Trimmed(line.substr(1, line.size() - 2)), {}});
            continue;
        }
        if (sections_.empty())
            continue;
        size_t eq = line.find(u'=');
        if (eq == String::npos)
            continue;
        sections_.back().values.emplace_back(Trimmed(line.substr(0, eq)), Trimmed(line.substr(eq + 1)));
    }
}

TCustomIniFile::Section* TCustomIniFile::Find(const String& section)
{
    for (Section& s : sections_)
        if (base::WEqualsNoCase(s.name, section))
            return &s;
    return nullptr;
}

std::pair<String, String>* TCustomIniFile::FindValue(const String& section, const String& ident)
{
    Section* s = Find(section);
    if (!s)
        return nullptr;
    for (auto& v : s->values)
        if (base::WEqualsNoCase(v.first, ident))
            return &v;
    return nullptr;
}

String TCustomIniFile::ReadString(const String& section, const String& ident, const String& def)
{
    auto* v = FindValue(section, ident);
    if (!v)
        return def;
    String value = v->second;
    // Values written with surrounding quotes read back without them, as the system reader does.
    if (value.size() >= 2 && ((value.front() == u'"' && value.back() == u'"') || (value.front() == u'\'' && value.back() == u'\'')))
        value = value.substr(1, value.size() - 2);
    return value;
}

void TCustomIniFile::WriteString(const String& section, const String& ident, const String& value)
{
    if (auto* v = FindValue(section, ident)) {
        v->second = value;
    } else {
        Section* s = Find(section);
        if (!s) {
            sections_.push_back(Section{section, {}});
            s = &sections_.back();
        }
        s->values.emplace_back(ident, value);
    }
    if (encoding_ == Encoding::Ansi && !AnsiSafe(value + section + ident))
        encoding_ = Encoding::Utf16;
    Changed();
}

int TCustomIniFile::ReadInteger(const String& section, const String& ident, int def)
{
    std::string n = base::Utf16ToUtf8(Trimmed(ReadString(section, ident, String())));
    int radix = 10;
    size_t skip = 0;
    if (!n.empty() && n[0] == '$') {
        radix = 16;
        skip = 1;
    } else if (n.size() > 2 && n[0] == '0' && (n[1] == 'x' || n[1] == 'X')) {
        radix = 16;
        skip = 2;
    }
    const char* start = n.c_str() + skip;
    char* end = nullptr;
    long long v = std::strtoll(start, &end, radix);
    return (n.size() <= skip || *end != 0) ? def : static_cast<int>(v);
}

void TCustomIniFile::WriteInteger(const String& section, const String& ident, int value)
{
    WriteString(section, ident, base::IntToWStr(value));
}

bool TCustomIniFile::ReadBool(const String& section, const String& ident, bool def) { return ReadInteger(section, ident, def ? 1 : 0) != 0; }
void TCustomIniFile::WriteBool(const String& section, const String& ident, bool value) { WriteString(section, ident, value ? u"1" : u"0"); }

double TCustomIniFile::ReadFloat(const String& section, const String& ident, double def)
{
    String s = ReadString(section, ident, String());
    try {
        size_t used = 0;
        std::string n = base::Utf16ToUtf8(s);
        double v = std::stod(n, &used);
        return used == n.size() ? v : def;
    } catch (const std::exception&) {
        return def;
    }
}

void TCustomIniFile::WriteFloat(const String& section, const String& ident, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    WriteString(section, ident, base::Utf8ToUtf16(buffer));
}

bool TCustomIniFile::SectionExists(const String& section) { return Find(section) != nullptr; }
bool TCustomIniFile::ValueExists(const String& section, const String& ident) { return FindValue(section, ident) != nullptr; }

void TCustomIniFile::ReadSection(const String& section, TStrings* idents)
{
    idents->BeginUpdate();
    idents->Clear();
    if (Section* s = Find(section))
        for (auto& v : s->values)
            idents->Add(v.first);
    idents->EndUpdate();
}

void TCustomIniFile::ReadSections(TStrings* sections)
{
    sections->BeginUpdate();
    sections->Clear();
    for (Section& s : sections_)
        sections->Add(s.name);
    sections->EndUpdate();
}

void TCustomIniFile::ReadSectionValues(const String& section, TStrings* values)
{
    values->BeginUpdate();
    values->Clear();
    if (Section* s = Find(section))
        for (auto& v : s->values)
            values->Add(v.first + u"=" + v.second);
    values->EndUpdate();
}

void TCustomIniFile::EraseSection(const String& section)
{
    std::erase_if(sections_, [&](const Section& s) { return base::WEqualsNoCase(s.name, section); });
    Changed();
}

void TCustomIniFile::DeleteKey(const String& section, const String& ident)
{
    if (Section* s = Find(section))
        std::erase_if(s->values, [&](const auto& v) { return base::WEqualsNoCase(v.first, ident); });
    Changed();
}

void TCustomIniFile::UpdateFile()
{
    String text;
    for (const Section& s : sections_) {
        text += u"[" + s.name + u"]\r\n";
        for (auto& v : s.values)
            text += v.first + u"=" + v.second + u"\r\n";
    }
    std::string bytes;
    switch (encoding_) {
    case Encoding::Utf16:
        bytes = "\xFF\xFE";
        for (WCHAR c : text) {
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
        break;
    case Encoding::Utf8: bytes = "\xEF\xBB\xBF" + base::Utf16ToUtf8(text); break;
    case Encoding::Ansi: bytes = base::Utf16ToAnsi(text); break;
    }
    std::ofstream out(base::Utf16ToUtf8(fileName_), std::ios::binary | std::ios::trunc);
    if (!out)
        throw EStreamError(u"Cannot create file \"" + fileName_ + u"\"");
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace vcl
