// The common dialogs (open and save file, colour, font) and the folder
// browser, in the shape of the Windows dialog and shell libraries, shown as
// Qt's own dialogs.
#pragma once

#include "win32/WinGdi.h"
#include "win32/WinUser.h"

// ---- Open and save ----
inline constexpr DWORD OFN_READONLY = 0x00000001, OFN_OVERWRITEPROMPT = 0x00000002, OFN_HIDEREADONLY = 0x00000004,
                       OFN_NOCHANGEDIR = 0x00000008, OFN_ALLOWMULTISELECT = 0x00000200, OFN_PATHMUSTEXIST = 0x00000800,
                       OFN_FILEMUSTEXIST = 0x00001000, OFN_EXPLORER = 0x00080000, OFN_ENABLESIZING = 0x00800000;
struct OPENFILENAMEW {
    DWORD lStructSize = sizeof(OPENFILENAMEW);
    HWND hwndOwner = nullptr;
    HINSTANCE hInstance = nullptr;
    // Pairs of a description and a pattern list ("*.txt;*.doc"), each ending in
    // a 0 character, the whole list ending in another.
    LPCWSTR lpstrFilter = nullptr;
    LPWSTR lpstrCustomFilter = nullptr;
    DWORD nMaxCustFilter = 0;
    DWORD nFilterIndex = 0; // 1-based; the chosen one on return
    // In: the initial file name. Out: the chosen path, or with
    // OFN_ALLOWMULTISELECT and several files the folder, then each name, each
    // ending in a 0 character, and a final 0.
    LPWSTR lpstrFile = nullptr;
    DWORD nMaxFile = 0;
    LPWSTR lpstrFileTitle = nullptr;
    DWORD nMaxFileTitle = 0;
    LPCWSTR lpstrInitialDir = nullptr;
    LPCWSTR lpstrTitle = nullptr;
    DWORD Flags = 0;
    WORD nFileOffset = 0;
    WORD nFileExtension = 0;
    LPCWSTR lpstrDefExt = nullptr;
    LPARAM lCustData = 0;
};
BOOL GetOpenFileNameW(OPENFILENAMEW* ofn);
BOOL GetSaveFileNameW(OPENFILENAMEW* ofn);
inline constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003, CDERR_STRUCTSIZE = 0x0001;
// Why the last dialog failed; 0 when the person cancelled it.
DWORD CommDlgExtendedError();

// ---- Colour ----
inline constexpr DWORD CC_RGBINIT = 0x0001, CC_FULLOPEN = 0x0002, CC_PREVENTFULLOPEN = 0x0004, CC_ANYCOLOR = 0x0100;
struct CHOOSECOLORW {
    DWORD lStructSize = sizeof(CHOOSECOLORW);
    HWND hwndOwner = nullptr;
    HWND hInstance = nullptr;
    COLORREF rgbResult = 0;
    COLORREF* lpCustColors = nullptr; // 16 colours, read and written back
    DWORD Flags = 0;
    LPARAM lCustData = 0;
};
BOOL ChooseColorW(CHOOSECOLORW* cc);

// ---- Font ----
inline constexpr DWORD CF_SCREENFONTS = 0x0001, CF_INITTOLOGFONTSTRUCT = 0x0040, CF_EFFECTS = 0x0100,
                       CF_FORCEFONTEXIST = 0x00010000;
struct CHOOSEFONTW {
    DWORD lStructSize = sizeof(CHOOSEFONTW);
    HWND hwndOwner = nullptr;
    HDC hDC = nullptr;
    LOGFONTW* lpLogFont = nullptr;
    INT iPointSize = 0; // tenths of a point, on return
    DWORD Flags = 0;
    COLORREF rgbColors = 0;
    LPARAM lCustData = 0;
};
BOOL ChooseFontW(CHOOSEFONTW* cf);

// ---- Folder browser ----
struct ITEMIDLIST__;
using PIDLIST_ABSOLUTE = ITEMIDLIST__*;
inline constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001, BIF_NEWDIALOGSTYLE = 0x0040, BIF_EDITBOX = 0x0010;
struct BROWSEINFOW {
    HWND hwndOwner = nullptr;
    PIDLIST_ABSOLUTE pidlRoot = nullptr;
    LPWSTR pszDisplayName = nullptr; // MAX_PATH characters: the chosen folder's name
    LPCWSTR lpszTitle = nullptr;
    UINT ulFlags = 0;
    void* lpfn = nullptr;
    LPARAM lParam = 0;
    int iImage = 0;
};
// The chosen folder, or null when cancelled; free it with ILFree.
PIDLIST_ABSOLUTE SHBrowseForFolderW(BROWSEINFOW* info);
BOOL SHGetPathFromIDListW(PIDLIST_ABSOLUTE pidl, LPWSTR path); // path holds MAX_PATH characters
void ILFree(PIDLIST_ABSOLUTE pidl);
