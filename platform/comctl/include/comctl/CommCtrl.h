// Standard controls drawn by this library on the window layer, in the shape
// of the Windows control classes: list box, combo box, header and list view.
// Each is a window class driven by its messages; it tells its parent what the
// user did with WM_COMMAND or WM_NOTIFY notifications and asks it to draw
// owner-drawn items with WM_MEASUREITEM and WM_DRAWITEM, custom-drawn ones
// with NM_CUSTOMDRAW.
#pragma once

#include "win32/Windows.h"

// Registers the control classes (once per process; later calls do nothing).
void InitCommonControls();

inline constexpr LPCWSTR WC_LISTBOXW = u"ListBox", WC_COMBOBOXW = u"ComboBox";
inline constexpr LPCWSTR WC_HEADERW = u"SysHeader32", WC_LISTVIEWW = u"SysListView32";

// ---- Notification header of WM_NOTIFY ----
struct NMHDR {
    HWND hwndFrom = nullptr;
    UINT_PTR idFrom = 0;
    UINT code = 0;
};

// ---- List box ----
inline constexpr DWORD LBS_NOTIFY = 0x0001, LBS_SORT = 0x0002, LBS_NOREDRAW = 0x0004, LBS_MULTIPLESEL = 0x0008,
    LBS_OWNERDRAWFIXED = 0x0010, LBS_OWNERDRAWVARIABLE = 0x0020, LBS_HASSTRINGS = 0x0040,
    LBS_USETABSTOPS = 0x0080, LBS_NOINTEGRALHEIGHT = 0x0100, LBS_MULTICOLUMN = 0x0200,
    LBS_WANTKEYBOARDINPUT = 0x0400, LBS_EXTENDEDSEL = 0x0800, LBS_DISABLENOSCROLL = 0x1000,
    LBS_NODATA = 0x2000, LBS_NOSEL = 0x4000, LBS_COMBOBOX = 0x8000,
    LBS_STANDARD = 0x00A00003;   // notify, sort, vertical scroll bar, border
inline constexpr UINT LB_ADDSTRING = 0x0180, LB_INSERTSTRING = 0x0181, LB_DELETESTRING = 0x0182,
    LB_SELITEMRANGEEX = 0x0183, LB_RESETCONTENT = 0x0184, LB_SETSEL = 0x0185, LB_SETCURSEL = 0x0186,
    LB_GETSEL = 0x0187, LB_GETCURSEL = 0x0188, LB_GETTEXT = 0x0189, LB_GETTEXTLEN = 0x018A,
    LB_GETCOUNT = 0x018B, LB_SELECTSTRING = 0x018C, LB_GETTOPINDEX = 0x018E, LB_FINDSTRING = 0x018F,
    LB_GETSELCOUNT = 0x0190, LB_GETSELITEMS = 0x0191, LB_SETTABSTOPS = 0x0192,
    LB_GETHORIZONTALEXTENT = 0x0193, LB_SETHORIZONTALEXTENT = 0x0194, LB_SETTOPINDEX = 0x0197,
    LB_GETITEMRECT = 0x0198, LB_GETITEMDATA = 0x0199, LB_SETITEMDATA = 0x019A, LB_SELITEMRANGE = 0x019B,
    LB_SETANCHORINDEX = 0x019C, LB_GETANCHORINDEX = 0x019D, LB_SETCARETINDEX = 0x019E,
    LB_GETCARETINDEX = 0x019F, LB_SETITEMHEIGHT = 0x01A0, LB_GETITEMHEIGHT = 0x01A1,
    LB_FINDSTRINGEXACT = 0x01A2, LB_INITSTORAGE = 0x01A8, LB_ITEMFROMPOINT = 0x01A9;
inline constexpr LRESULT LB_OKAY = 0, LB_ERR = -1, LB_ERRSPACE = -2;
inline constexpr WORD LBN_ERRSPACE = static_cast<WORD>(-2), LBN_SELCHANGE = 1, LBN_DBLCLK = 2,
    LBN_SELCANCEL = 3, LBN_SETFOCUS = 4, LBN_KILLFOCUS = 5;

// ---- Combo box ----
inline constexpr DWORD CBS_SIMPLE = 0x0001, CBS_DROPDOWN = 0x0002, CBS_DROPDOWNLIST = 0x0003,
    CBS_OWNERDRAWFIXED = 0x0010, CBS_OWNERDRAWVARIABLE = 0x0020, CBS_AUTOHSCROLL = 0x0040,
    CBS_OEMCONVERT = 0x0080, CBS_SORT = 0x0100, CBS_HASSTRINGS = 0x0200, CBS_NOINTEGRALHEIGHT = 0x0400,
    CBS_DISABLENOSCROLL = 0x0800, CBS_UPPERCASE = 0x2000, CBS_LOWERCASE = 0x4000;
inline constexpr UINT CB_GETEDITSEL = 0x0140, CB_LIMITTEXT = 0x0141, CB_SETEDITSEL = 0x0142,
    CB_ADDSTRING = 0x0143, CB_DELETESTRING = 0x0144, CB_GETCOUNT = 0x0146, CB_GETCURSEL = 0x0147,
    CB_GETLBTEXT = 0x0148, CB_GETLBTEXTLEN = 0x0149, CB_INSERTSTRING = 0x014A, CB_RESETCONTENT = 0x014B,
    CB_FINDSTRING = 0x014C, CB_SELECTSTRING = 0x014D, CB_SETCURSEL = 0x014E, CB_SHOWDROPDOWN = 0x014F,
    CB_GETITEMDATA = 0x0150, CB_SETITEMDATA = 0x0151, CB_GETDROPPEDCONTROLRECT = 0x0152,
    CB_SETITEMHEIGHT = 0x0153, CB_GETITEMHEIGHT = 0x0154, CB_SETEXTENDEDUI = 0x0155,
    CB_GETEXTENDEDUI = 0x0156, CB_GETDROPPEDSTATE = 0x0157, CB_FINDSTRINGEXACT = 0x0158,
    CB_GETTOPINDEX = 0x015B, CB_SETTOPINDEX = 0x015C, CB_GETDROPPEDWIDTH = 0x015F,
    CB_SETDROPPEDWIDTH = 0x0160, CB_INITSTORAGE = 0x0161, CB_GETCOMBOBOXINFO = 0x0164;
inline constexpr LRESULT CB_OKAY = 0, CB_ERR = -1, CB_ERRSPACE = -2;
inline constexpr WORD CBN_ERRSPACE = static_cast<WORD>(-1), CBN_SELCHANGE = 1, CBN_DBLCLK = 2,
    CBN_SETFOCUS = 3, CBN_KILLFOCUS = 4, CBN_EDITCHANGE = 5, CBN_EDITUPDATE = 6, CBN_DROPDOWN = 7,
    CBN_CLOSEUP = 8, CBN_SELENDOK = 9, CBN_SELENDCANCEL = 10;
// The drop-down list of a combo box has this control identifier; the edit part 1001.
inline constexpr int kComboListId = 1000, kComboEditId = 1001;

struct COMBOBOXINFO {
    DWORD cbSize = sizeof(COMBOBOXINFO);
    RECT rcItem, rcButton;
    DWORD stateButton = 0;
    HWND hwndCombo = nullptr, hwndItem = nullptr, hwndList = nullptr;
};

// ---- Notifications every item control sends (WM_NOTIFY codes) ----
inline constexpr UINT NM_OUTOFMEMORY = static_cast<UINT>(-1), NM_CLICK = static_cast<UINT>(-2),
    NM_DBLCLK = static_cast<UINT>(-3), NM_RETURN = static_cast<UINT>(-4), NM_RCLICK = static_cast<UINT>(-5),
    NM_RDBLCLK = static_cast<UINT>(-6), NM_SETFOCUS = static_cast<UINT>(-7), NM_KILLFOCUS = static_cast<UINT>(-8),
    NM_CUSTOMDRAW = static_cast<UINT>(-12), NM_HOVER = static_cast<UINT>(-13);

// ---- Custom draw (NM_CUSTOMDRAW) ----
// Stages: the whole control, then each item, then (report view) each sub item.
inline constexpr DWORD CDDS_PREPAINT = 0x00000001, CDDS_POSTPAINT = 0x00000002, CDDS_PREERASE = 0x00000003,
    CDDS_POSTERASE = 0x00000004, CDDS_ITEM = 0x00010000, CDDS_ITEMPREPAINT = 0x00010001,
    CDDS_ITEMPOSTPAINT = 0x00010002, CDDS_ITEMPREERASE = 0x00010003, CDDS_ITEMPOSTERASE = 0x00010004,
    CDDS_SUBITEM = 0x00020000;
// What the parent answers.
inline constexpr LRESULT CDRF_DODEFAULT = 0x00, CDRF_NEWFONT = 0x02, CDRF_SKIPDEFAULT = 0x04,
    CDRF_DOERASE = 0x08, CDRF_SKIPPOSTPAINT = 0x100, CDRF_NOTIFYPOSTPAINT = 0x10, CDRF_NOTIFYITEMDRAW = 0x20,
    CDRF_NOTIFYSUBITEMDRAW = 0x20, CDRF_NOTIFYPOSTERASE = 0x40;
// Item states handed to the parent.
inline constexpr UINT CDIS_SELECTED = 0x0001, CDIS_GRAYED = 0x0002, CDIS_DISABLED = 0x0004,
    CDIS_CHECKED = 0x0008, CDIS_FOCUS = 0x0010, CDIS_DEFAULT = 0x0020, CDIS_HOT = 0x0040,
    CDIS_MARKED = 0x0080, CDIS_INDETERMINATE = 0x0100, CDIS_SHOWKEYBOARDCUES = 0x0200,
    CDIS_DROPHILITED = 0x1000;
struct NMCUSTOMDRAW {
    NMHDR hdr;
    DWORD dwDrawStage = 0;
    HDC hdc = nullptr;
    RECT rc;
    DWORD_PTR dwItemSpec = 0;
    UINT uItemState = 0;
    LPARAM lItemlParam = 0;
};

// ---- Image lists ----
// Rows of equal-size images kept as 32-bit pictures, drawn by the item controls.
struct IMAGELIST;
using HIMAGELIST = IMAGELIST*;
inline constexpr UINT ILC_MASK = 0x0001, ILC_COLOR = 0x0000, ILC_COLOR24 = 0x0018, ILC_COLOR32 = 0x0020;
inline constexpr UINT ILD_NORMAL = 0x0000, ILD_TRANSPARENT = 0x0001, ILD_BLEND25 = 0x0002,
    ILD_SELECTED = 0x0004, ILD_BLEND50 = 0x0004, ILD_FOCUS = 0x0002, ILD_OVERLAYMASK = 0x0F00;
inline constexpr UINT INDEXTOOVERLAYMASK(int i) { return static_cast<UINT>(i) << 8; }
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_SetImageCount(HIMAGELIST list, UINT count);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
// Appends the images in a bitmap (as many as its width holds); the mask's set
// pixels are transparent. Answers the index of the first one, -1 on failure.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
// Same, with the pixels of colour `mask` transparent.
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask);
BOOL ImageList_Replace(HIMAGELIST list, int index, HBITMAP image, HBITMAP mask);
// Removes one image, or all of them for -1.
BOOL ImageList_Remove(HIMAGELIST list, int index);
// Overlay image `overlay` (1..4) of INDEXTOOVERLAYMASK is the list's image `image`.
BOOL ImageList_SetOverlayImage(HIMAGELIST list, int image, int overlay);
// Draws an image at (x, y); ILD_SELECTED blends it with the highlight colour,
// an overlay in the style's mask is drawn over it.
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);

// ---- Header ----
inline constexpr DWORD HDS_HORZ = 0x0000, HDS_BUTTONS = 0x0002, HDS_HOTTRACK = 0x0004, HDS_HIDDEN = 0x0008,
    HDS_DRAGDROP = 0x0040, HDS_FULLDRAG = 0x0080;
inline constexpr UINT HDM_FIRST = 0x1200, HDM_GETITEMCOUNT = HDM_FIRST + 0, HDM_DELETEITEM = HDM_FIRST + 2,
    HDM_LAYOUT = HDM_FIRST + 5, HDM_HITTEST = HDM_FIRST + 6, HDM_GETITEMRECT = HDM_FIRST + 7,
    HDM_SETIMAGELIST = HDM_FIRST + 8, HDM_GETIMAGELIST = HDM_FIRST + 9, HDM_INSERTITEMW = HDM_FIRST + 10,
    HDM_GETITEMW = HDM_FIRST + 11, HDM_SETITEMW = HDM_FIRST + 12, HDM_ORDERTOINDEX = HDM_FIRST + 15,
    HDM_GETORDERARRAY = HDM_FIRST + 17, HDM_SETORDERARRAY = HDM_FIRST + 18, HDM_SETHOTDIVIDER = HDM_FIRST + 19;
inline constexpr UINT HDN_FIRST = static_cast<UINT>(-300), HDN_BEGINDRAG = HDN_FIRST - 10,
    HDN_ENDDRAG = HDN_FIRST - 11, HDN_ITEMCHANGINGW = HDN_FIRST - 20, HDN_ITEMCHANGEDW = HDN_FIRST - 21,
    HDN_ITEMCLICKW = HDN_FIRST - 22, HDN_ITEMDBLCLICKW = HDN_FIRST - 23, HDN_DIVIDERDBLCLICKW = HDN_FIRST - 25,
    HDN_BEGINTRACKW = HDN_FIRST - 26, HDN_ENDTRACKW = HDN_FIRST - 27, HDN_TRACKW = HDN_FIRST - 28;
inline constexpr UINT HDI_WIDTH = 0x0001, HDI_HEIGHT = 0x0001, HDI_TEXT = 0x0002, HDI_FORMAT = 0x0004,
    HDI_LPARAM = 0x0008, HDI_BITMAP = 0x0010, HDI_IMAGE = 0x0020, HDI_ORDER = 0x0080;
inline constexpr int HDF_LEFT = 0x0000, HDF_RIGHT = 0x0001, HDF_CENTER = 0x0002, HDF_JUSTIFYMASK = 0x0003,
    HDF_SORTDOWN = 0x0200, HDF_SORTUP = 0x0400, HDF_IMAGE = 0x0800, HDF_BITMAP_ON_RIGHT = 0x1000,
    HDF_BITMAP = 0x2000, HDF_STRING = 0x4000, HDF_OWNERDRAW = 0x8000;
inline constexpr UINT HHT_NOWHERE = 0x0001, HHT_ONHEADER = 0x0002, HHT_ONDIVIDER = 0x0004,
    HHT_ONDIVOPEN = 0x0008, HHT_ABOVE = 0x0100, HHT_BELOW = 0x0200, HHT_TORIGHT = 0x0400, HHT_TOLEFT = 0x0800;
struct HDITEMW {
    UINT mask = 0;
    int cxy = 0;
    LPWSTR pszText = nullptr;
    HBITMAP hbm = nullptr;
    int cchTextMax = 0;
    int fmt = 0;
    LPARAM lParam = 0;
    int iImage = 0;
    int iOrder = 0;
};
struct HDLAYOUT {
    RECT* prc = nullptr;         // in: the parent's area; out: what is left under the header
    WINDOWPOS* pwpos = nullptr;  // out: where the header goes
};
struct HDHITTESTINFO {
    POINT pt;
    UINT flags = 0;
    int iItem = -1;
};
struct NMHEADERW {
    NMHDR hdr;
    int iItem = -1;
    int iButton = 0;   // 0 left, 1 right, 2 middle
    HDITEMW* pitem = nullptr;
};
