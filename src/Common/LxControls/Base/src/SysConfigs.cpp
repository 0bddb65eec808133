/*
 * Gives the program one settings object, ProgramConfig, whose calls all go to the Ini functions
 * with the stored file name. Init has to name the file before values are read or written, since
 * the other methods pass IniFile on as it stands. The object keeps no values itself, which is why
 * even the writing methods are const. At exit a static object closes ProgramConfig.
 */
#include "LxControls/SysConfigs.h"

#include "base/WString.h"

namespace lx {

TConfig ProgramConfig;

namespace {
// The program's settings are flushed once at exit.
struct FlushAtExit {
    // Static objects of one source file are destroyed in reverse order of definition, so this runs
    // while ProgramConfig still exists. Moving ProgramConfig below flushAtExit would break that.
    ~FlushAtExit() { ProgramConfig.Close(); }
} flushAtExit;
} // namespace

// Stores the names without reading or flushing anything, and returns the object itself so that a
// call can be chained onto it.
TConfig& TConfig::Init(const String& iniFile, const String& extra)
{
    IniFile = iniFile;
    Extra = extra;
    return *this;
}

String TConfig::ReadString(const String& section, const String& key, const String& def) const
{
    return IniReadStringW(IniFile, section, key, def);
}

std::string TConfig::ReadAnsiString(const String& section, const String& key, const std::string& def) const
{
    return IniReadStringA(base::Utf16ToAnsi(IniFile), base::Utf16ToAnsi(section), base::Utf16ToAnsi(key), def);
}

String TConfig::ReadStringCompat(const String& section, const String& key, const String& def) const
{
    return IniReadString(IniFile, section, key, def);
}

int TConfig::ReadInteger(const String& section, const String& key, int def) const
{
    return IniReadInteger(IniFile, section, key, def);
}

bool TConfig::ReadBool(const String& section, const String& key, bool def) const
{
    return IniReadBool(IniFile, section, key, def);
}

TDateTime TConfig::ReadDateTime(const String& section, const String& key, TDateTime def) const
{
    return IniReadDateTime(IniFile, section, key, def);
}

void TConfig::WriteString(const String& section, const String& key, const String& value) const
{
    IniWriteStringW(IniFile, section, key, value);
}

void TConfig::WriteStringCompat(const String& section, const String& key, const String& value) const
{
    IniWriteString(IniFile, section, key, value);
}

void TConfig::WriteInteger(const String& section, const String& key, int value) const
{
    IniWriteInteger(IniFile, section, key, value);
}

void TConfig::WriteBool(const String& section, const String& key, bool value) const
{
    IniWriteBool(IniFile, section, key, value);
}

void TConfig::WriteDateTime(const String& section, const String& key, TDateTime value) const
{
    IniWriteDateTime(IniFile, section, key, value);
}

bool TConfig::ValueExists(const String& section, const String& key) const
{
    return IniValueExists(IniFile, section, key);
}

void TConfig::DeleteKey(const String& section, const String& key) const
{
    IniDeleteKey(IniFile, section, key);
}

void TConfig::Flush() const
{
    // Without a file name there is nothing to flush, so closing down before Init does no file
    // work.
    if (!IniFile.empty()) IniFlush(IniFile);
}

} // namespace lx
