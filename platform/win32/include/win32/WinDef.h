// Windows-shaped geometry, handle and message records shared by the window
// layer (windows, messages, GDI).
#pragma once

#include "base/Types.h"

// Supplies the handle types, geometry and message records that the window layer shares, and packs
// and unpacks colours and coordinates. Most handles point to an incomplete struct of their own, so
// the compiler rejects an HDC where an HWND is due; HICON and HCURSOR share one struct, and
// HGDIOBJ is a plain void pointer that takes any of them.
struct HWND__;
struct HDC__;
struct HMENU__;
struct HCURSOR__;
struct HBITMAP__;
struct HPEN__;
struct HBRUSH__;
struct HFONT__;
struct HRGN__;
using HWND = HWND__*;
using HDC = HDC__*;
using HMENU = HMENU__*;
using HCURSOR = HCURSOR__*;
using HICON = HCURSOR__*;
using HGDIOBJ = void*;
using HBITMAP = HBITMAP__*;
using HPEN = HPEN__*;
using HBRUSH = HBRUSH__*;
using HFONT = HFONT__*;
using HRGN = HRGN__*;
using ATOM = WORD;
using COLORREF = DWORD;
using UINT_PTR_TIMER = UINT_PTR;

struct POINT {
    LONG x = 0;
    LONG y = 0;
};
struct SIZE {
    LONG cx = 0;
    LONG cy = 0;
};
struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};
using LPRECT = RECT*;
using LPPOINT = POINT*;

struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    POINT pt;
};

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

// Red sits in the lowest byte: RGB(0x12, 0x34, 0x56) gives 0x00563412, the reverse of an
// 0xAARRGGBB pixel. The top byte stays 0, so no mixed colour can equal CLR_INVALID.
inline constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b)
{
    return r | (g << 8) | (static_cast<DWORD>(b) << 16);
}
inline constexpr BYTE GetRValue(COLORREF c)
{
    return static_cast<BYTE>(c & 0xFF);
}
inline constexpr BYTE GetGValue(COLORREF c)
{
    return static_cast<BYTE>((c >> 8) & 0xFF);
}
inline constexpr BYTE GetBValue(COLORREF c)
{
    return static_cast<BYTE>((c >> 16) & 0xFF);
}
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// Each half keeps only its low 16 bits, so coordinates must fit -32768 to 32767 to come back
// unchanged through GET_X_LPARAM and GET_Y_LPARAM.
inline constexpr LPARAM MAKELPARAM(int lo, int hi)
{
    return static_cast<LPARAM>(static_cast<LONG>(MAKELONG(static_cast<WORD>(lo), static_cast<WORD>(hi))));
}
inline constexpr WPARAM MAKEWPARAM(int lo, int hi)
{
    return static_cast<WPARAM>(MAKELONG(static_cast<WORD>(lo), static_cast<WORD>(hi)));
}
// The SHORT cast restores the sign: a low word of 0xFFFE reads as -2, not 65534, as needed left of
// the origin.
inline constexpr int GET_X_LPARAM(LPARAM lp)
{
    return static_cast<SHORT>(LOWORD(static_cast<DWORD>(lp)));
}
inline constexpr int GET_Y_LPARAM(LPARAM lp)
{
    return static_cast<SHORT>(HIWORD(static_cast<DWORD>(lp)));
}
inline constexpr POINT MAKEPOINT(LPARAM lp)
{
    return POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
}

// Rectangle helpers as the user library offers them.
BOOL SetRect(RECT* r, int left, int top, int right, int bottom);
BOOL SetRectEmpty(RECT* r);
BOOL CopyRect(RECT* dst, const RECT* src);
BOOL IsRectEmpty(const RECT* r);
BOOL PtInRect(const RECT* r, POINT p);
BOOL OffsetRect(RECT* r, int dx, int dy);
BOOL InflateRect(RECT* r, int dx, int dy);
BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b);
BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b);
BOOL SubtractRect(RECT* dst, const RECT* a, const RECT* b);
BOOL EqualRect(const RECT* a, const RECT* b);
int MulDiv(int number, int numerator, int denominator);
