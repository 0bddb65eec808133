// The settings record: an INI file name and the reads and writes through it.
#pragma once

#include "LxControls/IniUtils.h"

namespace lx {

// Couples the name of one INI file with typed reads and writes addressed by section and key.
// Callers pass each read a default of the type they want back. The reads and writes are const
// because they leave the record's own two strings alone, so a const reference to it is enough to
// change the settings. Close merely calls Flush and clears neither string, so the record still
// names its file afterwards.
struct TConfig {
    String IniFile;
    String Extra;

    TConfig& Init(const String& iniFile, const String& extra);
    String ReadString(const String& section, const String& key, const String& def) const;
    std::string ReadAnsiString(const String& section, const String& key, const std::string& def) const;
    String ReadStringCompat(const String& section, const String& key, const String& def) const;
    int ReadInteger(const String& section, const String& key, int def) const;
    bool ReadBool(const String& section, const String& key, bool def) const;
    TDateTime ReadDateTime(const String& section, const String& key, TDateTime def) const;
    void WriteString(const String& section, const String& key, const String& value) const;
    void WriteStringCompat(const String& section, const String& key, const String& value) const;
    void WriteInteger(const String& section, const String& key, int value) const;
    void WriteBool(const String& section, const String& key, bool value) const;
    void WriteDateTime(const String& section, const String& key, TDateTime value) const;
    bool ValueExists(const String& section, const String& key) const;
    void DeleteKey(const String& section, const String& key) const;
    void Flush() const;
    void Close() const { Flush(); }
};

// The program's settings; start-up points it at the program's ".ini".
extern TConfig ProgramConfig;

} // namespace lx
