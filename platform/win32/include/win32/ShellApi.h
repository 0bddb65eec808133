// File-type icons and names in the shape of the shell's file information:
// the icon of a file's type from the desktop's icon theme (the freedesktop
// names the MIME database gives), the type's description and the file's
// shown name.
#pragma once

#include "win32/WinUser.h"

inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10, FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr UINT SHGFI_LARGEICON = 0x0000, SHGFI_SMALLICON = 0x0001, SHGFI_OPENICON = 0x0002,
                      SHGFI_USEFILEATTRIBUTES = 0x0010, SHGFI_ICON = 0x0100, SHGFI_DISPLAYNAME = 0x0200,
                      SHGFI_TYPENAME = 0x0400, SHGFI_ATTRIBUTES = 0x0800, SHGFI_SYSICONINDEX = 0x4000;
struct SHFILEINFOW {
    HICON hIcon = nullptr;
    int iIcon = 0;
    DWORD dwAttributes = 0;
    WCHAR szDisplayName[260] = {};
    WCHAR szTypeName[80] = {};
};

// Fills `info` as `flags` ask: SHGFI_ICON a new icon (16 or 32 pixels with
// SHGFI_SMALLICON or SHGFI_LARGEICON; the caller destroys it),
// SHGFI_SYSICONINDEX the index of that icon among the process's file-type
// icons (ShellIconAt), SHGFI_TYPENAME the type's description, SHGFI_DISPLAYNAME
// the file's name, SHGFI_ATTRIBUTES FILE_ATTRIBUTE_DIRECTORY for a folder.
// With SHGFI_USEFILEATTRIBUTES the file is not looked at: the name and
// `attributes` (FILE_ATTRIBUTE_DIRECTORY) decide. Answers 0 when the file
// cannot be found; non-zero otherwise. Any thread may call it.
DWORD_PTR SHGetFileInfoW(LPCWSTR path, DWORD attributes, SHFILEINFOW* info, UINT infoSize, UINT flags);

namespace win32 {
// The file-type icon at a SHGetFileInfoW index (null for none); it stays
// owned by the table, which only grows. The system image lists show these.
HICON ShellIconAt(int index, bool small);
int ShellIconCount();
} // namespace win32
