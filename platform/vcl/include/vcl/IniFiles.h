// INI files: sections of name=value lines, with the private-profile rules
// (sections and keys matched ignoring case, quotes around a value dropped on
// reading). TMemIniFile keeps the file in memory until UpdateFile; TIniFile
// writes every change through at once. Lines the reader does not use
// (comments, blank lines) are kept as they are.
//
// Encoding: a file with a byte-order mark (UTF-8 or UTF-16) or of valid UTF-8
// reads as Unicode, any other as Windows-1252. A rewrite keeps the file's
// encoding; a new file, or a Windows-1252 one that must hold text the code
// page cannot, is written as UTF-8 with a byte-order mark.
//
// A line longer than kLongestLine characters is left out when the file is
// read (DroppedLines counts them), so a rewrite no longer holds it.
#pragma once

#include "vcl/Classes.h"

namespace vcl {

class TCustomIniFile : public TObject {
public:
    static constexpr size_t kLongestLine = 32767;

    explicit TCustomIniFile(String fileName);
    const String& FileName() const { return m_fileName; }
    size_t DroppedLines() const { return m_droppedLines; }

    String ReadString(const String& section, const String& ident, const String& def);
    void WriteString(const String& section, const String& ident, const String& value);
    // Decimal, or hexadecimal after "$" or (with at least one digit) "0x";
    // def when the text is no 32-bit integer.
    int ReadInteger(const String& section, const String& ident, int def);
    void WriteInteger(const String& section, const String& ident, int value);
    bool ReadBool(const String& section, const String& ident, bool def);
    void WriteBool(const String& section, const String& ident, bool value);
    double ReadFloat(const String& section, const String& ident, double def);
    void WriteFloat(const String& section, const String& ident, double value);
    bool SectionExists(const String& section);
    bool ValueExists(const String& section, const String& ident);
    void ReadSection(const String& section, TStrings* idents);
    void ReadSections(TStrings* sections);
    void ReadSectionValues(const String& section, TStrings* values);
    void EraseSection(const String& section);
    void DeleteKey(const String& section, const String& ident);
    // Writes the file (creating its folder is the caller's business). A file
    // that exists but may not be written stays as it is: EFCreateError.
    void UpdateFile();

protected:
    virtual void Changed() {}
    void Reload();

private:
    // Line range [first, end) of a section's body; false when it is absent.
    bool FindSection(const String& section, size_t& first, size_t& end) const;
    size_t FindKey(size_t first, size_t end, const String& ident) const; // npos when absent
    String m_fileName;
    std::vector<String> m_lines;
    TTextEncoding m_encoding = TTextEncoding::Utf8Bom;
    bool m_existed = false;
    size_t m_droppedLines = 0;
};

class TMemIniFile : public TCustomIniFile {
public:
    using TCustomIniFile::TCustomIniFile;
};

class TIniFile : public TCustomIniFile {
public:
    using TCustomIniFile::TCustomIniFile;

protected:
    void Changed() override { UpdateFile(); }
};

} // namespace vcl
