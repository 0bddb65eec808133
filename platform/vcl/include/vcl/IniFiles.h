// INI files: sections of name=value lines. TMemIniFile keeps the file in
// memory until UpdateFile; TIniFile writes every change through at once.
#pragma once

#include "vcl/Classes.h"

namespace vcl {

class TCustomIniFile : public TObject {
public:
    explicit TCustomIniFile(String fileName);
    const String& FileName() const { return fileName_; }

    String ReadString(const String& section, const String& ident, const String& def);
    void WriteString(const String& section, const String& ident, const String& value);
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
    // Writes the file (creating its folder is the caller's business).
    void UpdateFile();

protected:
    virtual void Changed() {}
    void Reload();

private:
    struct Section {
        String name;
        std::vector<std::pair<String, String>> values;
    };
    Section* Find(const String& section);
    std::pair<String, String>* FindValue(const String& section, const String& ident);
    String fileName_;
    std::vector<Section> sections_;
    enum class Encoding { Ansi, Utf8, Utf16 } encoding_ = Encoding::Ansi;
    bool existed_ = false;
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
