// INI values read and written by the class library's INI reader and writer
// (vcl/IniFiles.h: its private-profile rules, its encoding rule and its bound
// on a line's length, with a log line for each file that broke it), values
// cut at 2047 characters on reading. A file is parsed once and kept while it
// stays as it was; every write goes straight through to the file.
// Date-times are written as "yyyy-mm-dd hh:nn:ss" (".zzz" when there are
// milliseconds) whatever the locale; values in the locale's date format,
// as earlier versions wrote them, are still read.
#pragma once

#include <string>
#include <vector>

#include "LxControls/LxBase.h"

namespace lx {

String IniReadString(const String& file, const String& section, const String& key, const String& def);
String IniReadStringW(const String& file, const String& section, const String& key, const String& def);
std::string IniReadStringA(const std::string& file, const std::string& section, const std::string& key,
                           const std::string& def);
int IniReadInteger(const String& file, const String& section, const String& key, int def);
bool IniReadBool(const String& file, const String& section, const String& key, bool def);
TDateTime IniReadDateTime(const String& file, const String& section, const String& key, TDateTime def);

// Writes raise Exception "Unable to write to %s" when the file refuses them.
void IniWriteString(const String& file, const String& section, const String& key, const String& value);
void IniWriteStringW(const String& file, const String& section, const String& key, const String& value);
void IniWriteStringA(const std::string& file, const std::string& section, const std::string& key,
                     const std::string& value);
void IniWriteInteger(const String& file, const String& section, const String& key, int value);
void IniWriteBool(const String& file, const String& section, const String& key, bool value);
void IniWriteDateTime(const String& file, const String& section, const String& key, TDateTime value);

// The key names of a section in file order (the list is cleared first).
void IniReadSection(const String& file, const String& section, std::vector<String>& keys);
void IniReadSectionA(const std::string& file, const std::string& section, std::vector<std::string>& keys);
bool IniValueExists(const String& file, const String& section, const String& key);
void IniDeleteKey(const String& file, const String& section, const String& key);
void IniFlush(const String& file);

// The texts of the date-time values.
String DateTimeToIniText(TDateTime value);
bool IniTextToDateTime(const String& text, TDateTime& value);

} // namespace lx
