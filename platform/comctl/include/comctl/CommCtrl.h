// Standard controls drawn by this library on the window layer, in the shape
// of the Windows control classes: list box, combo box, tab control, header
// list view and tree view.
// Each is a window class driven by its messages; it tells its parent what the
// user did with WM_COMMAND or WM_NOTIFY notifications and asks it to draw
// owner-drawn items with WM_MEASUREITEM and WM_DRAWITEM, custom-drawn ones
// with NM_CUSTOMDRAW.
#pragma once

#include "win32/Windows.h"

// Registers the control classes (once per process; later calls do nothing).
void InitCommonControls();

// The u"" literals require LPCWSTR to point to char16_t; an L"" literal is a different type and
// would not convert.
inline constexpr LPCWSTR WC_LISTBOXW = u"ListBox", WC_COMBOBOXW = u"ComboBox";
inline constexpr LPCWSTR WC_HEADERW = u"SysHeader32", WC_LISTVIEWW = u"SysListView32";
inline constexpr LPCWSTR WC_TABCONTROLW = u"SysTabControl32", WC_TREEVIEWW = u"SysTreeView32";

// ---- Notification header of WM_NOTIFY ----
struct NMHDR {
    // The other notification structs start with this header, directly or through NMCUSTOMDRAW. The
    // parent can therefore read the code first and then cast the same pointer to the fuller type.
    HWND hwndFrom = nullptr;
    UINT_PTR idFrom = 0;
    // Common codes are small negative numbers kept as unsigned, so compare with the named
    // constants and do not test for less than zero.
    UINT code = 0;
};

// ---- List box ----
inline constexpr DWORD LBS_NOTIFY = 0x0001, LBS_SORT = 0x0002, LBS_NOREDRAW = 0x0004, LBS_MULTIPLESEL = 0x0008,
                       LBS_OWNERDRAWFIXED = 0x0010, LBS_OWNERDRAWVARIABLE = 0x0020, LBS_HASSTRINGS = 0x0040,
                       LBS_USETABSTOPS = 0x0080, LBS_NOINTEGRALHEIGHT = 0x0100, LBS_MULTICOLUMN = 0x0200,
                       LBS_WANTKEYBOARDINPUT = 0x0400, LBS_EXTENDEDSEL = 0x0800, LBS_DISABLENOSCROLL = 0x1000,
                       LBS_NODATA = 0x2000, LBS_NOSEL = 0x4000, LBS_COMBOBOX = 0x8000,
                       LBS_STANDARD = 0x00A00003; // notify, sort, vertical scroll bar, border
// List box messages lie from 0x0180 to 0x01A9 and combo box messages from 0x0140 to 0x0164.
// LB_ADDSTRING and CB_ADDSTRING are thus different numbers, and the compiler does not notice when
// one is sent to the wrong control.
inline constexpr UINT LB_ADDSTRING = 0x0180, LB_INSERTSTRING = 0x0181, LB_DELETESTRING = 0x0182,
                      LB_SELITEMRANGEEX = 0x0183, LB_RESETCONTENT = 0x0184, LB_SETSEL = 0x0185, LB_SETCURSEL = 0x0186,
                      LB_GETSEL = 0x0187, LB_GETCURSEL = 0x0188, LB_GETTEXT = 0x0189, LB_GETTEXTLEN = 0x018A,
                      LB_GETCOUNT = 0x018B, LB_SELECTSTRING = 0x018C, LB_GETTOPINDEX = 0x018E, LB_FINDSTRING = 0x018F,
                      LB_GETSELCOUNT = 0x0190, LB_GETSELITEMS = 0x0191, LB_SETTABSTOPS = 0x0192,
                      LB_GETHORIZONTALEXTENT = 0x0193, LB_SETHORIZONTALEXTENT = 0x0194, LB_SETTOPINDEX = 0x0197,
                      LB_GETITEMRECT = 0x0198, LB_GETITEMDATA = 0x0199, LB_SETITEMDATA = 0x019A,
                      LB_SELITEMRANGE = 0x019B, LB_SETANCHORINDEX = 0x019C, LB_GETANCHORINDEX = 0x019D,
                      LB_SETCARETINDEX = 0x019E, LB_GETCARETINDEX = 0x019F, LB_SETITEMHEIGHT = 0x01A0,
                      LB_GETITEMHEIGHT = 0x01A1, LB_FINDSTRINGEXACT = 0x01A2, LB_INITSTORAGE = 0x01A8,
                      LB_ITEMFROMPOINT = 0x01A9;
// A valid index can be 0, the same value as LB_OKAY, so test for failure with "less than 0" and
// not with "not zero".
inline constexpr LRESULT LB_OKAY = 0, LB_ERR = -1, LB_ERRSPACE = -2;
// WM_COMMAND carries the code in 16 bits, so -2 becomes 0xFFFE. Comparing a received WORD with
// plain -2 would fail, because it widens to 65534.
inline constexpr WORD LBN_ERRSPACE = static_cast<WORD>(-2), LBN_SELCHANGE = 1, LBN_DBLCLK = 2, LBN_SELCANCEL = 3,
                      LBN_SETFOCUS = 4, LBN_KILLFOCUS = 5;

// ---- Combo box ----
inline constexpr DWORD CBS_SIMPLE = 0x0001, CBS_DROPDOWN = 0x0002, CBS_DROPDOWNLIST = 0x0003,
                       CBS_OWNERDRAWFIXED = 0x0010, CBS_OWNERDRAWVARIABLE = 0x0020, CBS_AUTOHSCROLL = 0x0040,
                       CBS_OEMCONVERT = 0x0080, CBS_SORT = 0x0100, CBS_HASSTRINGS = 0x0200,
                       CBS_NOINTEGRALHEIGHT = 0x0400, CBS_DISABLENOSCROLL = 0x0800, CBS_UPPERCASE = 0x2000,
                       CBS_LOWERCASE = 0x4000;
// CB_GETLBTEXT is given no buffer size, so ask CB_GETLBTEXTLEN first and leave room for the
// terminator.
inline constexpr UINT CB_GETEDITSEL = 0x0140, CB_LIMITTEXT = 0x0141, CB_SETEDITSEL = 0x0142, CB_ADDSTRING = 0x0143,
                      CB_DELETESTRING = 0x0144, CB_GETCOUNT = 0x0146, CB_GETCURSEL = 0x0147, CB_GETLBTEXT = 0x0148,
                      CB_GETLBTEXTLEN = 0x0149, CB_INSERTSTRING = 0x014A, CB_RESETCONTENT = 0x014B,
                      CB_FINDSTRING = 0x014C, CB_SELECTSTRING = 0x014D, CB_SETCURSEL = 0x014E, CB_SHOWDROPDOWN = 0x014F,
                      CB_GETITEMDATA = 0x0150, CB_SETITEMDATA = 0x0151, CB_GETDROPPEDCONTROLRECT = 0x0152,
                      CB_SETITEMHEIGHT = 0x0153, CB_GETITEMHEIGHT = 0x0154, CB_SETEXTENDEDUI = 0x0155,
                      CB_GETEXTENDEDUI = 0x0156, CB_GETDROPPEDSTATE = 0x0157, CB_FINDSTRINGEXACT = 0x0158,
                      CB_GETTOPINDEX = 0x015B, CB_SETTOPINDEX = 0x015C, CB_GETDROPPEDWIDTH = 0x015F,
                      CB_SETDROPPEDWIDTH = 0x0160, CB_INITSTORAGE = 0x0161, CB_GETCOMBOBOXINFO = 0x0164;
inline constexpr LRESULT CB_OKAY = 0, CB_ERR = -1, CB_ERRSPACE = -2;
// These codes do not match the LBN_ ones: 3 is CBN_SETFOCUS here but LBN_SELCANCEL for a list box,
// and the "no space" code is -1 instead of -2. A parent must know which kind of control sent the
// code.
inline constexpr WORD CBN_ERRSPACE = static_cast<WORD>(-1), CBN_SELCHANGE = 1, CBN_DBLCLK = 2, CBN_SETFOCUS = 3,
                      CBN_KILLFOCUS = 4, CBN_EDITCHANGE = 5, CBN_EDITUPDATE = 6, CBN_DROPDOWN = 7, CBN_CLOSEUP = 8,
                      CBN_SELENDOK = 9, CBN_SELENDCANCEL = 10;
// The drop-down list of a combo box has this control identifier; the edit part 1001.
inline constexpr int kComboListId = 1000, kComboEditId = 1001;

struct COMBOBOXINFO {
    // Starts as the struct's own size, by which a receiver can check the layout. Taking sizeof
    // here is allowed because default member initialisers are compiled as if the struct were
    // complete.
    DWORD cbSize = sizeof(COMBOBOXINFO);
    RECT rcItem, rcButton;
    DWORD stateButton = 0;
    // hwndItem is the edit part and hwndList the drop-down list; both are windows apart from the
    // combo box itself.
    HWND hwndCombo = nullptr, hwndItem = nullptr, hwndList = nullptr;
};

// ---- Notifications every item control sends (WM_NOTIFY codes) ----
inline constexpr UINT NM_OUTOFMEMORY = static_cast<UINT>(-1), NM_CLICK = static_cast<UINT>(-2),
                      NM_DBLCLK = static_cast<UINT>(-3), NM_RETURN = static_cast<UINT>(-4),
                      NM_RCLICK = static_cast<UINT>(-5), NM_RDBLCLK = static_cast<UINT>(-6),
                      NM_SETFOCUS = static_cast<UINT>(-7), NM_KILLFOCUS = static_cast<UINT>(-8),
                      NM_CUSTOMDRAW = static_cast<UINT>(-12), NM_HOVER = static_cast<UINT>(-13);

// ---- Custom draw (NM_CUSTOMDRAW) ----
// Stages: the whole control, then each item, then (report view) each sub item.
inline constexpr DWORD CDDS_PREPAINT = 0x00000001, CDDS_POSTPAINT = 0x00000002, CDDS_PREERASE = 0x00000003,
                       CDDS_POSTERASE = 0x00000004, CDDS_ITEM = 0x00010000, CDDS_ITEMPREPAINT = 0x00010001,
                       CDDS_ITEMPOSTPAINT = 0x00010002, CDDS_ITEMPREERASE = 0x00010003, CDDS_ITEMPOSTERASE = 0x00010004,
                       CDDS_SUBITEM = 0x00020000;
// What the parent answers.
inline constexpr LRESULT CDRF_DODEFAULT = 0x00, CDRF_NEWFONT = 0x02, CDRF_SKIPDEFAULT = 0x04, CDRF_DOERASE = 0x08,
                         CDRF_SKIPPOSTPAINT = 0x100, CDRF_NOTIFYPOSTPAINT = 0x10, CDRF_NOTIFYITEMDRAW = 0x20,
                         CDRF_NOTIFYSUBITEMDRAW = 0x20, CDRF_NOTIFYPOSTERASE = 0x40;
// Item states handed to the parent.
inline constexpr UINT CDIS_SELECTED = 0x0001, CDIS_GRAYED = 0x0002, CDIS_DISABLED = 0x0004, CDIS_CHECKED = 0x0008,
                      CDIS_FOCUS = 0x0010, CDIS_DEFAULT = 0x0020, CDIS_HOT = 0x0040, CDIS_MARKED = 0x0080,
                      CDIS_INDETERMINATE = 0x0100, CDIS_SHOWKEYBOARDCUES = 0x0200, CDIS_DROPHILITED = 0x1000;
// Sent with NM_CUSTOMDRAW. The parent looks at the stage, may draw on hdc or change its settings,
// and steers the rest of the painting by the CDRF_ value it returns.
struct NMCUSTOMDRAW {
    NMHDR hdr;
    // Stages are put together from bits: CDDS_ITEM (0x00010000) with CDDS_PREPAINT (1) gives
    // CDDS_ITEMPREPAINT (0x00010001), and CDDS_SUBITEM on top gives 0x00030001. A parent asks for
    // the item stages by answering CDRF_NOTIFYITEMDRAW to the first CDDS_PREPAINT.
    DWORD dwDrawStage = 0;
    HDC hdc = nullptr;
    RECT rc;
    // As wide as a pointer, because a tree view puts an item handle here where a list view puts an
    // index.
    DWORD_PTR dwItemSpec = 0;
    // Holds CDIS_ bits, not the controls' own state bits: selected is 0x0001 here but 0x0002 in
    // LVIS_SELECTED and TVIS_SELECTED.
    UINT uItemState = 0;
    // The value the owner attached to the item, so a handler can reach its own data without asking
    // the control.
    LPARAM lItemlParam = 0;
};

// ---- Image lists ----
// Rows of equal-size images kept as 32-bit pictures, drawn by the item controls.
struct IMAGELIST;
using HIMAGELIST = IMAGELIST*;
// The colour values are the bit depths themselves, 0x18 being 24 and 0x20 being 32; ILC_MASK is a
// flag to combine with one of them.
inline constexpr UINT ILC_MASK = 0x0001, ILC_COLOR = 0x0000, ILC_COLOR24 = 0x0018, ILC_COLOR32 = 0x0020;
// ILD_SELECTED and ILD_BLEND50 are the same bit, and so are ILD_FOCUS and ILD_BLEND25. Code that
// tests for one also finds the other.
inline constexpr UINT ILD_NORMAL = 0x0000, ILD_TRANSPARENT = 0x0001, ILD_BLEND25 = 0x0002, ILD_SELECTED = 0x0004,
                      ILD_BLEND50 = 0x0004, ILD_FOCUS = 0x0002, ILD_OVERLAYMASK = 0x0F00;
// Moves an overlay number into bits 8 to 11: 2 gives 0x0200, inside ILD_OVERLAYMASK. Nothing is
// masked off, so a number above 15 would run into the bits above; 0 means no overlay.
inline constexpr UINT INDEXTOOVERLAYMASK(int i)
{
    return static_cast<UINT>(i) << 8;
}
// cx and cy are the size of one image, shared by the whole list; initial and grow count images,
// not pixels. The list is ended with ImageList_Destroy.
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
// Replacing keeps the other indices as they are, whereas removing an image moves those after it
// down by one.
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
// Each of the newer controls has a message range of its own: list view from 0x1000, tree view from
// 0x1100, header from 0x1200 and tab control from 0x1300. The offsets must stay below 0x100 to
// keep them apart.
inline constexpr UINT HDM_FIRST = 0x1200, HDM_GETITEMCOUNT = HDM_FIRST + 0, HDM_DELETEITEM = HDM_FIRST + 2,
                      HDM_LAYOUT = HDM_FIRST + 5, HDM_HITTEST = HDM_FIRST + 6, HDM_GETITEMRECT = HDM_FIRST + 7,
                      HDM_SETIMAGELIST = HDM_FIRST + 8, HDM_GETIMAGELIST = HDM_FIRST + 9,
                      HDM_INSERTITEMW = HDM_FIRST + 10, HDM_GETITEMW = HDM_FIRST + 11, HDM_SETITEMW = HDM_FIRST + 12,
                      HDM_ORDERTOINDEX = HDM_FIRST + 15, HDM_GETORDERARRAY = HDM_FIRST + 17,
                      HDM_SETORDERARRAY = HDM_FIRST + 18, HDM_SETHOTDIVIDER = HDM_FIRST + 19;
// Codes count down from the base: HDN_ITEMCLICKW is -300 - 22 = -322, kept as unsigned. List view
// codes run from -100 to -181, tree view codes start at -400 and tab codes at -550, so the sets do
// not meet.
inline constexpr UINT HDN_FIRST = static_cast<UINT>(-300), HDN_BEGINDRAG = HDN_FIRST - 10, HDN_ENDDRAG = HDN_FIRST - 11,
                      HDN_ITEMCHANGINGW = HDN_FIRST - 20, HDN_ITEMCHANGEDW = HDN_FIRST - 21,
                      HDN_ITEMCLICKW = HDN_FIRST - 22, HDN_ITEMDBLCLICKW = HDN_FIRST - 23,
                      HDN_DIVIDERDBLCLICKW = HDN_FIRST - 25, HDN_BEGINTRACKW = HDN_FIRST - 26,
                      HDN_ENDTRACKW = HDN_FIRST - 27, HDN_TRACKW = HDN_FIRST - 28;
// HDI_WIDTH and HDI_HEIGHT are one bit because both refer to the single field cxy.
inline constexpr UINT HDI_WIDTH = 0x0001, HDI_HEIGHT = 0x0001, HDI_TEXT = 0x0002, HDI_FORMAT = 0x0004,
                      HDI_LPARAM = 0x0008, HDI_BITMAP = 0x0010, HDI_IMAGE = 0x0020, HDI_ORDER = 0x0080;
// The two lowest bits are a value, not flags. HDF_LEFT is 0 and cannot be found with a bit test,
// so compare fmt & HDF_JUSTIFYMASK with the wanted alignment.
inline constexpr int HDF_LEFT = 0x0000, HDF_RIGHT = 0x0001, HDF_CENTER = 0x0002, HDF_JUSTIFYMASK = 0x0003,
                     HDF_SORTDOWN = 0x0200, HDF_SORTUP = 0x0400, HDF_IMAGE = 0x0800, HDF_BITMAP_ON_RIGHT = 0x1000,
                     HDF_BITMAP = 0x2000, HDF_STRING = 0x4000, HDF_OWNERDRAW = 0x8000;
// HHT_ONDIVOPEN stands for the divider of a column whose width is zero, which a drag can open
// again.
inline constexpr UINT HHT_NOWHERE = 0x0001, HHT_ONHEADER = 0x0002, HHT_ONDIVIDER = 0x0004, HHT_ONDIVOPEN = 0x0008,
                      HHT_ABOVE = 0x0100, HHT_BELOW = 0x0200, HHT_TORIGHT = 0x0400, HHT_TOLEFT = 0x0800;
// Serves both for setting and for asking. The mask names the fields that count; the defaults in
// the others are not values to apply.
struct HDITEMW {
    UINT mask = 0;
    int cxy = 0;
    LPWSTR pszText = nullptr;
    HBITMAP hbm = nullptr;
    // Counted in characters with the terminator, and needed when pszText is a buffer to be filled.
    int cchTextMax = 0;
    int fmt = 0;
    LPARAM lParam = 0;
    int iImage = 0;
    // The place from left to right, which differs from the item's index once columns have been
    // moved.
    int iOrder = 0;
};
// HDM_LAYOUT only calculates. Both pointers must lead to structs of the caller, who then moves the
// header with the answer.
struct HDLAYOUT {
    RECT* prc = nullptr;        // in: the parent's area; out: what is left under the header
    WINDOWPOS* pwpos = nullptr; // out: where the header goes
};
// The caller fills in pt in client coordinates; the other two fields are the answer, with -1 for
// no item.
struct HDHITTESTINFO {
    POINT pt;
    UINT flags = 0;
    int iItem = -1;
};
struct NMHEADERW {
    NMHDR hdr;
    int iItem = -1;
    int iButton = 0; // 0 left, 1 right, 2 middle
    // Can be null in notifications that describe no item data, so check it before reading its
    // mask.
    HDITEMW* pitem = nullptr;
};

// ---- List view ----
inline constexpr DWORD LVS_ICON = 0x0000, LVS_REPORT = 0x0001, LVS_SMALLICON = 0x0002, LVS_LIST = 0x0003,
                       LVS_TYPEMASK = 0x0003, LVS_SINGLESEL = 0x0004, LVS_SHOWSELALWAYS = 0x0008,
                       LVS_SORTASCENDING = 0x0010, LVS_SORTDESCENDING = 0x0020, LVS_SHAREIMAGELISTS = 0x0040,
                       LVS_NOLABELWRAP = 0x0080, LVS_AUTOARRANGE = 0x0100, LVS_EDITLABELS = 0x0200,
                       LVS_OWNERDRAWFIXED = 0x0400, LVS_ALIGNTOP = 0x0000, LVS_ALIGNLEFT = 0x0800,
                       LVS_ALIGNMASK = 0x0C00, LVS_OWNERDATA = 0x1000, LVS_NOSCROLL = 0x2000,
                       LVS_NOCOLUMNHEADER = 0x4000, LVS_NOSORTHEADER = 0x8000;
// These bits overlap the LVS_ ones: 0x0004 is LVS_EX_CHECKBOXES here and LVS_SINGLESEL there. They
// belong in LVM_SETEXTENDEDLISTVIEWSTYLE, not in the window style.
inline constexpr DWORD LVS_EX_GRIDLINES = 0x0001, LVS_EX_SUBITEMIMAGES = 0x0002, LVS_EX_CHECKBOXES = 0x0004,
                       LVS_EX_TRACKSELECT = 0x0008, LVS_EX_HEADERDRAGDROP = 0x0010, LVS_EX_FULLROWSELECT = 0x0020,
                       LVS_EX_ONECLICKACTIVATE = 0x0040, LVS_EX_TWOCLICKACTIVATE = 0x0080, LVS_EX_FLATSB = 0x0100,
                       LVS_EX_INFOTIP = 0x0400, LVS_EX_UNDERLINEHOT = 0x0800, LVS_EX_UNDERLINECOLD = 0x1000,
                       LVS_EX_MULTIWORKAREAS = 0x2000, LVS_EX_LABELTIP = 0x4000, LVS_EX_BORDERSELECT = 0x8000,
                       LVS_EX_DOUBLEBUFFER = 0x00010000, LVS_EX_HIDELABELS = 0x00020000;
// The offsets are the message numbers of Windows and not a running count, so the gaps must stay.
// LVM_GETSTRINGWIDTHW, for instance, is 87 although it stands between 16 and 18.
inline constexpr UINT LVM_FIRST = 0x1000, LVM_GETBKCOLOR = LVM_FIRST + 0, LVM_SETBKCOLOR = LVM_FIRST + 1,
                      LVM_GETIMAGELIST = LVM_FIRST + 2, LVM_SETIMAGELIST = LVM_FIRST + 3,
                      LVM_GETITEMCOUNT = LVM_FIRST + 4, LVM_DELETEITEM = LVM_FIRST + 8,
                      LVM_DELETEALLITEMS = LVM_FIRST + 9, LVM_GETNEXTITEM = LVM_FIRST + 12,
                      LVM_GETITEMRECT = LVM_FIRST + 14, LVM_SETITEMPOSITION = LVM_FIRST + 15,
                      LVM_GETITEMPOSITION = LVM_FIRST + 16, LVM_GETSTRINGWIDTHW = LVM_FIRST + 87,
                      LVM_HITTEST = LVM_FIRST + 18, LVM_ENSUREVISIBLE = LVM_FIRST + 19, LVM_SCROLL = LVM_FIRST + 20,
                      LVM_REDRAWITEMS = LVM_FIRST + 21, LVM_ARRANGE = LVM_FIRST + 22,
                      LVM_GETEDITCONTROL = LVM_FIRST + 24, LVM_DELETECOLUMN = LVM_FIRST + 28,
                      LVM_GETCOLUMNWIDTH = LVM_FIRST + 29, LVM_SETCOLUMNWIDTH = LVM_FIRST + 30,
                      LVM_GETHEADER = LVM_FIRST + 31, LVM_GETVIEWRECT = LVM_FIRST + 34,
                      LVM_GETTEXTCOLOR = LVM_FIRST + 35, LVM_SETTEXTCOLOR = LVM_FIRST + 36,
                      LVM_GETTEXTBKCOLOR = LVM_FIRST + 37, LVM_SETTEXTBKCOLOR = LVM_FIRST + 38,
                      LVM_GETTOPINDEX = LVM_FIRST + 39, LVM_GETCOUNTPERPAGE = LVM_FIRST + 40,
                      LVM_GETORIGIN = LVM_FIRST + 41, LVM_UPDATE = LVM_FIRST + 42, LVM_SETITEMSTATE = LVM_FIRST + 43,
                      LVM_GETITEMSTATE = LVM_FIRST + 44, LVM_SETITEMCOUNT = LVM_FIRST + 47,
                      LVM_SORTITEMS = LVM_FIRST + 48, LVM_GETSELECTEDCOUNT = LVM_FIRST + 50,
                      LVM_GETITEMSPACING = LVM_FIRST + 51, LVM_SETICONSPACING = LVM_FIRST + 53,
                      LVM_SETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 54, LVM_GETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 55,
                      LVM_GETSUBITEMRECT = LVM_FIRST + 56, LVM_SUBITEMHITTEST = LVM_FIRST + 57,
                      LVM_SETCOLUMNORDERARRAY = LVM_FIRST + 58, LVM_GETCOLUMNORDERARRAY = LVM_FIRST + 59,
                      LVM_SETHOTITEM = LVM_FIRST + 60, LVM_GETHOTITEM = LVM_FIRST + 61,
                      LVM_GETSELECTIONMARK = LVM_FIRST + 66, LVM_SETSELECTIONMARK = LVM_FIRST + 67,
                      LVM_SETHOVERTIME = LVM_FIRST + 71, LVM_GETHOVERTIME = LVM_FIRST + 72,
                      LVM_GETITEMW = LVM_FIRST + 75, LVM_SETITEMW = LVM_FIRST + 76, LVM_INSERTITEMW = LVM_FIRST + 77,
                      LVM_SORTITEMSEX = LVM_FIRST + 81, LVM_FINDITEMW = LVM_FIRST + 83, LVM_GETCOLUMNW = LVM_FIRST + 95,
                      LVM_SETCOLUMNW = LVM_FIRST + 96, LVM_INSERTCOLUMNW = LVM_FIRST + 97,
                      LVM_GETITEMTEXTW = LVM_FIRST + 115, LVM_SETITEMTEXTW = LVM_FIRST + 116,
                      LVM_EDITLABELW = LVM_FIRST + 118, LVM_SETINSERTMARK = LVM_FIRST + 166,
                      LVM_GETINSERTMARK = LVM_FIRST + 167, LVM_INSERTMARKHITTEST = LVM_FIRST + 168,
                      LVM_GETINSERTMARKRECT = LVM_FIRST + 169, LVM_SETINSERTMARKCOLOR = LVM_FIRST + 170,
                      LVM_GETINSERTMARKCOLOR = LVM_FIRST + 171, LVM_GETOUTLINECOLOR = LVM_FIRST + 176,
                      LVM_SETOUTLINECOLOR = LVM_FIRST + 177, LVM_CANCELEDITLABEL = LVM_FIRST + 179;
// Work areas (icon views) and groups.
inline constexpr UINT LVM_SETWORKAREAS = LVM_FIRST + 65, LVM_GETWORKAREAS = LVM_FIRST + 70,
                      LVM_GETNUMBEROFWORKAREAS = LVM_FIRST + 73, LVM_GETGROUPSTATE = LVM_FIRST + 92,
                      LVM_GETGROUPRECT = LVM_FIRST + 98, LVM_INSERTGROUP = LVM_FIRST + 145,
                      LVM_SETGROUPINFO = LVM_FIRST + 147, LVM_GETGROUPINFO = LVM_FIRST + 149,
                      LVM_REMOVEGROUP = LVM_FIRST + 150, LVM_GETGROUPCOUNT = LVM_FIRST + 152,
                      LVM_ENABLEGROUPVIEW = LVM_FIRST + 157, LVM_REMOVEALLGROUPS = LVM_FIRST + 160,
                      LVM_HASGROUP = LVM_FIRST + 161, LVM_ISGROUPVIEWENABLED = LVM_FIRST + 175;
// For LVGROUP::mask. A field without its bit is not looked at, so filling in pszHeader has no
// effect unless LVGF_HEADER is set too.
inline constexpr UINT LVGF_NONE = 0x0000, LVGF_HEADER = 0x0001, LVGF_FOOTER = 0x0002, LVGF_STATE = 0x0004,
                      LVGF_ALIGN = 0x0008, LVGF_GROUPID = 0x0010, LVGF_SUBTITLE = 0x0100, LVGF_TASK = 0x0200,
                      LVGF_DESCRIPTIONTOP = 0x0400, LVGF_DESCRIPTIONBOTTOM = 0x0800, LVGF_TITLEIMAGE = 0x1000,
                      LVGF_EXTENDEDIMAGE = 0x2000, LVGF_ITEMS = 0x4000, LVGF_SUBSET = 0x8000;
// LVGS_NORMAL is 0 and cannot be tested as a bit. To open a collapsed group, put LVGS_COLLAPSED in
// stateMask and leave it out of state.
inline constexpr UINT LVGS_NORMAL = 0x00, LVGS_COLLAPSED = 0x01, LVGS_HIDDEN = 0x02, LVGS_NOHEADER = 0x04,
                      LVGS_COLLAPSIBLE = 0x08, LVGS_FOCUSED = 0x10, LVGS_SELECTED = 0x20, LVGS_SUBSETED = 0x40,
                      LVGS_SUBSETLINKFOCUSED = 0x80;
// Header and footer alignment share one value: LVGA_HEADER_CENTER (0x02) with LVGA_FOOTER_LEFT
// (0x08) gives 0x0A.
inline constexpr UINT LVGA_HEADER_LEFT = 0x01, LVGA_HEADER_CENTER = 0x02, LVGA_HEADER_RIGHT = 0x04,
                      LVGA_FOOTER_LEFT = 0x08, LVGA_FOOTER_CENTER = 0x10, LVGA_FOOTER_RIGHT = 0x20;
// LVM_GETGROUPRECT: which rectangle, given in the RECT's top.
inline constexpr LONG LVGGR_GROUP = 0, LVGGR_HEADER = 1, LVGGR_LABEL = 2;
// LVN_ITEMCHANGING comes before a change and lets the parent refuse it with a nonzero answer;
// LVN_ITEMCHANGED reports one already made.
inline constexpr UINT LVN_FIRST = static_cast<UINT>(-100), LVN_ITEMCHANGING = LVN_FIRST - 0,
                      LVN_ITEMCHANGED = LVN_FIRST - 1, LVN_INSERTITEM = LVN_FIRST - 2, LVN_DELETEITEM = LVN_FIRST - 3,
                      LVN_DELETEALLITEMS = LVN_FIRST - 4, LVN_COLUMNCLICK = LVN_FIRST - 8,
                      LVN_BEGINDRAG = LVN_FIRST - 9, LVN_BEGINRDRAG = LVN_FIRST - 11, LVN_ITEMACTIVATE = LVN_FIRST - 14,
                      LVN_HOTTRACK = LVN_FIRST - 21, LVN_KEYDOWN = LVN_FIRST - 55, LVN_GETINFOTIPW = LVN_FIRST - 58,
                      LVN_BEGINLABELEDITW = LVN_FIRST - 75, LVN_ENDLABELEDITW = LVN_FIRST - 76,
                      LVN_GETDISPINFOW = LVN_FIRST - 77, LVN_SETDISPINFOW = LVN_FIRST - 78,
                      LVN_BEGINSCROLL = LVN_FIRST - 80, LVN_ENDSCROLL = LVN_FIRST - 81;
// LVIF_DI_SETITEM is set by the parent in its answer to LVN_GETDISPINFOW, asking the control to
// keep the data instead of asking again.
inline constexpr UINT LVIF_TEXT = 0x0001, LVIF_IMAGE = 0x0002, LVIF_PARAM = 0x0004, LVIF_STATE = 0x0008,
                      LVIF_INDENT = 0x0010, LVIF_GROUPID = 0x0100, LVIF_NORECOMPUTE = 0x0800, LVIF_DI_SETITEM = 0x1000;
// One word holds three things: flags in the low byte, an overlay number in bits 8 to 11 and a
// state image number in bits 12 to 15. A selected item with overlay 1 has 0x0102. Use the masks
// when changing one part, or the others are lost.
inline constexpr UINT LVIS_FOCUSED = 0x0001, LVIS_SELECTED = 0x0002, LVIS_CUT = 0x0004, LVIS_DROPHILITED = 0x0008,
                      LVIS_ACTIVATING = 0x0020, LVIS_OVERLAYMASK = 0x0F00, LVIS_STATEIMAGEMASK = 0xF000;
// Moves a state image number into bits 12 to 15. With check boxes, 1 (0x1000) is the empty box and
// 2 (0x2000) the ticked one; 0 means no state image.
inline constexpr UINT INDEXTOSTATEIMAGEMASK(int i)
{
    return static_cast<UINT>(i) << 12;
}
// A marker and not an address: as an item's text it makes the control ask the parent with
// LVN_GETDISPINFOW. Compare pszText with it before following the pointer. It is const and not
// constexpr because a constant expression may not contain reinterpret_cast.
inline const LPWSTR LPSTR_TEXTCALLBACKW = reinterpret_cast<LPWSTR>(static_cast<INT_PTR>(-1));
// For images and groups alike, -1 means "ask the parent" and -2 means "none". Zero is neither: it
// is the first image or a real group number.
inline constexpr int I_IMAGECALLBACK = -1, I_IMAGENONE = -2, I_GROUPIDCALLBACK = -1, I_GROUPIDNONE = -2;
// LVNI_ALL is 0, the absence of any condition. The four state conditions have the same values as
// their LVIS_ counterparts. The search begins after the given item, so start from -1 to include
// item 0.
inline constexpr UINT LVNI_ALL = 0x0000, LVNI_FOCUSED = 0x0001, LVNI_SELECTED = 0x0002, LVNI_CUT = 0x0004,
                      LVNI_DROPHILITED = 0x0008, LVNI_ABOVE = 0x0100, LVNI_BELOW = 0x0200, LVNI_TOLEFT = 0x0400,
                      LVNI_TORIGHT = 0x0800;
// LVHT_ONITEMSTATEICON and LVHT_ABOVE share a bit, as on the system.
inline constexpr UINT LVHT_NOWHERE = 0x0001, LVHT_ONITEMICON = 0x0002, LVHT_ONITEMLABEL = 0x0004,
                      LVHT_ONITEMSTATEICON = 0x0008, LVHT_ONITEM = 0x000E, LVHT_ABOVE = 0x0008, LVHT_BELOW = 0x0010,
                      LVHT_TORIGHT = 0x0020, LVHT_TOLEFT = 0x0040;
// For LVM_GETITEMRECT the wanted part is put in the RECT's left field. The answer overwrites it,
// so set it again before each call.
inline constexpr int LVIR_BOUNDS = 0, LVIR_ICON = 1, LVIR_LABEL = 2, LVIR_SELECTBOUNDS = 3;
inline constexpr UINT LVCF_FMT = 0x0001, LVCF_WIDTH = 0x0002, LVCF_TEXT = 0x0004, LVCF_SUBITEM = 0x0008,
                      LVCF_IMAGE = 0x0010, LVCF_ORDER = 0x0020;
// Alignment, image and right-hand bitmap values equal the HDF_ ones, but 0x8000 is HDF_OWNERDRAW
// in a header. A column's fmt therefore cannot be passed on to a header item without masking.
inline constexpr int LVCFMT_LEFT = 0x0000, LVCFMT_RIGHT = 0x0001, LVCFMT_CENTER = 0x0002, LVCFMT_JUSTIFYMASK = 0x0003,
                     LVCFMT_IMAGE = 0x0800, LVCFMT_BITMAP_ON_RIGHT = 0x1000, LVCFMT_COL_HAS_IMAGES = 0x8000;
// Given in place of a width: fit the column to its item texts, or take the header's text into
// account as well.
inline constexpr int LVSCW_AUTOSIZE = -1, LVSCW_AUTOSIZE_USEHEADER = -2;
inline constexpr int LVSIL_NORMAL = 0, LVSIL_SMALL = 1, LVSIL_STATE = 2, LVSIL_GROUPHEADER = 3;
// LVA_SNAPTOGRID (5) contains the bit of LVA_ALIGNLEFT (1), so compare whole values instead of
// testing bits.
inline constexpr UINT LVA_DEFAULT = 0x0000, LVA_ALIGNLEFT = 0x0001, LVA_ALIGNTOP = 0x0002, LVA_SNAPTOGRID = 0x0005;
inline constexpr UINT LVFI_PARAM = 0x0001, LVFI_STRING = 0x0002, LVFI_PARTIAL = 0x0008, LVFI_WRAP = 0x0020,
                      LVFI_NEARESTXY = 0x0040;
// Without this bit the mark stands before the item.
inline constexpr DWORD LVIM_AFTER = 0x0001;
// A colour made of red, green and blue leaves the top byte zero, so neither value can be mistaken
// for one; white is 0x00FFFFFF.
inline constexpr COLORREF CLR_NONE = 0xFFFFFFFF, CLR_DEFAULT = 0xFF000000;
// Describes an item or a single cell of it. iSubItem 0 is the item itself and the further columns
// count from 1; mask says which of the remaining fields count.
struct LVITEMW {
    UINT mask = 0;
    int iItem = 0;
    int iSubItem = 0;
    UINT state = 0;
    // Limits a change to these bits: with LVIS_SELECTED in both state and stateMask, an item is
    // selected and its focus stays as it was.
    UINT stateMask = 0;
    LPWSTR pszText = nullptr;
    int cchTextMax = 0;
    int iImage = 0;
    LPARAM lParam = 0;
    // Counted in image widths, not in pixels.
    int iIndent = 0;
    // The group's own iGroupId, not its position among the groups. It counts only with
    // LVIF_GROUPID in the mask.
    int iGroupId = 0;
};
struct LVCOLUMNW {
    UINT mask = 0;
    int fmt = 0;
    int cx = 0;
    LPWSTR pszText = nullptr;
    int cchTextMax = 0;
    // Ties the column to the sub item whose text it shows.
    int iSubItem = 0;
    int iImage = 0;
    // The display position, as in HDITEMW::iOrder; moving a column changes this and not its index.
    int iOrder = 0;
};
struct LVGROUP {
    // Set from the start, so clearing the struct by hand, for instance with memset, would lose it.
    UINT cbSize = sizeof(LVGROUP);
    UINT mask = 0;
    LPWSTR pszHeader = nullptr;
    int cchHeader = 0;
    LPWSTR pszFooter = nullptr;
    int cchFooter = 0;
    // Chosen by the owner; items join the group by carrying the same number.
    int iGroupId = 0;
    UINT stateMask = 0;
    UINT state = 0;
    UINT uAlign = 0;
    LPWSTR pszSubtitle = nullptr;
    UINT cchSubtitle = 0;
    LPWSTR pszTask = nullptr;
    UINT cchTask = 0;
    LPWSTR pszDescriptionTop = nullptr;
    UINT cchDescriptionTop = 0;
    LPWSTR pszDescriptionBottom = nullptr;
    UINT cchDescriptionBottom = 0;
    // Starts at -1, which is no image index, whereas the 0 in LVITEMW::iImage would be the first
    // image.
    int iTitleImage = -1;
    int iExtendedImage = -1;
    int iFirstItem = 0;
    UINT cItems = 0;
    LPWSTR pszSubsetTitle = nullptr;
    UINT cchSubsetTitle = 0;
};

// Used like HDHITTESTINFO, with iSubItem filled in by LVM_SUBITEMHITTEST. Look at iItem before
// flags: bit 0x0008 means the state icon when an item was hit, but above the area when iItem is
// -1.
struct LVHITTESTINFO {
    POINT pt;
    UINT flags = 0;
    int iItem = -1;
    int iSubItem = 0;
};
// The flags decide which fields are read: lParam for LVFI_PARAM, psz for LVFI_STRING and
// LVFI_PARTIAL, pt and vkDirection for LVFI_NEARESTXY.
struct LVFINDINFOW {
    UINT flags = 0;
    LPCWSTR psz = nullptr;
    LPARAM lParam = 0;
    POINT pt;
    UINT vkDirection = 0;
};
struct LVINSERTMARK {
    UINT cbSize = sizeof(LVINSERTMARK);
    DWORD dwFlags = 0;
    // -1 stands for no mark, so a default struct describes the state without one.
    int iItem = -1;
    DWORD dwReserved = 0;
};
struct NMLISTVIEW {
    NMHDR hdr;
    // -1 when no single item is meant. LVN_COLUMNCLICK, for example, gives the column in iSubItem.
    int iItem = -1;
    int iSubItem = 0;
    // Read it together with uOldState: an item has just been selected if LVIS_SELECTED is here and
    // not there. uChanged holds LVIF_ bits, and the two states matter when it contains LVIF_STATE.
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    POINT ptAction;
    LPARAM lParam = 0;
};
// Keys held during an activation (NMITEMACTIVATE::uKeyFlags).
inline constexpr UINT LVKF_ALT = 0x0001, LVKF_CONTROL = 0x0002, LVKF_SHIFT = 0x0004;
// Repeats the fields of NMLISTVIEW in the same order and adds uKeyFlags at the end. Keep the two
// in step, so that code reading the shared part finds it at the same place.
struct NMITEMACTIVATE {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    POINT ptAction;
    LPARAM lParam = 0;
    UINT uKeyFlags = 0;
};
struct NMLVDISPINFOW {
    NMHDR hdr;
    // For LVN_GETDISPINFOW the mask lists what the parent has to fill in. When a label edit ends,
    // a null pszText means that the user cancelled, so test it before storing the text.
    LVITEMW item;
};
struct NMLVKEYDOWN {
    NMHDR hdr;
    // A virtual key code, not a character.
    WORD wVKey = 0;
    UINT flags = 0;
};
struct NMLVGETINFOTIPW {
    NMHDR hdr;
    DWORD dwFlags = 0;
    // A buffer of cchTextMax characters into which the parent writes the tip.
    LPWSTR pszText = nullptr;
    int cchTextMax = 0;
    int iItem = -1;
    int iSubItem = 0;
    LPARAM lParam = 0;
};
struct NMLVCUSTOMDRAW {
    NMCUSTOMDRAW nmcd;
    // The colours go both ways: the parent may overwrite them while handling an item's prepaint
    // stage, and the control then draws with them.
    COLORREF clrText = 0;
    COLORREF clrTextBk = 0;
    // Tells the cells apart in the CDDS_SUBITEM stages; 0 is the first column.
    int iSubItem = 0;
};
// Compares two items' lParam (LVM_SORTITEMS) or indices (LVM_SORTITEMSEX).
using PFNLVCOMPARE = int (*)(LPARAM, LPARAM, LPARAM);
// Owner-drawn rows of a list view (LVS_OWNERDRAWFIXED, report view) come as WM_DRAWITEM of this type.
inline constexpr UINT ODT_HEADER = 100, ODT_LISTVIEW = 102;

// ---- Tree view ----
// An item is named by its handle, valid from its insertion to its deletion;
// the control checks every handle it is given.
struct TREEITEM;
using HTREEITEM = TREEITEM*;
// Markers in the shape of handles, from 0xFFFF0000 to 0xFFFF0003 in the low 32 bits. Compare with
// them and never follow them as pointers. TVI_ROOT names a parent, the other three a place among
// its children.
inline HTREEITEM const TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<INT_PTR>(-0x10000)),
                       TVI_FIRST = reinterpret_cast<HTREEITEM>(static_cast<INT_PTR>(-0x0FFFF)),
                       TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<INT_PTR>(-0x0FFFE)),
                       TVI_SORT = reinterpret_cast<HTREEITEM>(static_cast<INT_PTR>(-0x0FFFD));
// Root items get lines and buttons only with TVS_LINESATROOT; without it they start at the items
// below.
inline constexpr DWORD TVS_HASBUTTONS = 0x0001, TVS_HASLINES = 0x0002, TVS_LINESATROOT = 0x0004,
                       TVS_EDITLABELS = 0x0008, TVS_DISABLEDRAGDROP = 0x0010, TVS_SHOWSELALWAYS = 0x0020,
                       TVS_RTLREADING = 0x0040, TVS_NOTOOLTIPS = 0x0080, TVS_CHECKBOXES = 0x0100,
                       TVS_TRACKSELECT = 0x0200, TVS_SINGLEEXPAND = 0x0400, TVS_INFOTIP = 0x0800,
                       TVS_FULLROWSELECT = 0x1000, TVS_NOSCROLL = 0x2000, TVS_NONEVENHEIGHT = 0x4000,
                       TVS_NOHSCROLL = 0x8000;
// TVM_SELECTITEM takes a TVGN_ value that says what is to be set: TVGN_CARET the selection,
// TVGN_DROPHILITE the drop target, TVGN_FIRSTVISIBLE the top item.
inline constexpr UINT TV_FIRST = 0x1100, TVM_DELETEITEM = TV_FIRST + 1, TVM_EXPAND = TV_FIRST + 2,
                      TVM_GETITEMRECT = TV_FIRST + 4, TVM_GETCOUNT = TV_FIRST + 5, TVM_GETINDENT = TV_FIRST + 6,
                      TVM_SETINDENT = TV_FIRST + 7, TVM_GETIMAGELIST = TV_FIRST + 8, TVM_SETIMAGELIST = TV_FIRST + 9,
                      TVM_GETNEXTITEM = TV_FIRST + 10, TVM_SELECTITEM = TV_FIRST + 11,
                      TVM_GETEDITCONTROL = TV_FIRST + 15, TVM_GETVISIBLECOUNT = TV_FIRST + 16,
                      TVM_HITTEST = TV_FIRST + 17, TVM_SORTCHILDREN = TV_FIRST + 19, TVM_ENSUREVISIBLE = TV_FIRST + 20,
                      TVM_SORTCHILDRENCB = TV_FIRST + 21, TVM_ENDEDITLABELNOW = TV_FIRST + 22,
                      TVM_SETITEMHEIGHT = TV_FIRST + 27, TVM_GETITEMHEIGHT = TV_FIRST + 28,
                      TVM_SETBKCOLOR = TV_FIRST + 29, TVM_SETTEXTCOLOR = TV_FIRST + 30, TVM_GETBKCOLOR = TV_FIRST + 31,
                      TVM_GETTEXTCOLOR = TV_FIRST + 32, TVM_GETITEMSTATE = TV_FIRST + 39,
                      TVM_SETLINECOLOR = TV_FIRST + 40, TVM_GETLINECOLOR = TV_FIRST + 41,
                      TVM_INSERTITEMW = TV_FIRST + 50, TVM_GETITEMW = TV_FIRST + 62, TVM_SETITEMW = TV_FIRST + 63,
                      TVM_EDITLABELW = TV_FIRST + 65;
// TVN_SELCHANGINGW and TVN_ITEMEXPANDINGW come first and can be refused with a nonzero answer;
// TVN_SELCHANGEDW and TVN_ITEMEXPANDEDW report what has happened.
inline constexpr UINT TVN_FIRST = static_cast<UINT>(-400), TVN_KEYDOWN = TVN_FIRST - 12,
                      TVN_SELCHANGINGW = TVN_FIRST - 50, TVN_SELCHANGEDW = TVN_FIRST - 51,
                      TVN_GETDISPINFOW = TVN_FIRST - 52, TVN_ITEMEXPANDINGW = TVN_FIRST - 54,
                      TVN_ITEMEXPANDEDW = TVN_FIRST - 55, TVN_BEGINDRAGW = TVN_FIRST - 56,
                      TVN_BEGINRDRAGW = TVN_FIRST - 57, TVN_DELETEITEMW = TVN_FIRST - 58,
                      TVN_BEGINLABELEDITW = TVN_FIRST - 59, TVN_ENDLABELEDITW = TVN_FIRST - 60;
// The normal and the selected picture have separate bits, so giving an item both needs TVIF_IMAGE
// and TVIF_SELECTEDIMAGE.
inline constexpr UINT TVIF_TEXT = 0x0001, TVIF_IMAGE = 0x0002, TVIF_PARAM = 0x0004, TVIF_STATE = 0x0008,
                      TVIF_HANDLE = 0x0010, TVIF_SELECTEDIMAGE = 0x0020, TVIF_CHILDREN = 0x0040;
// Overlay and state image sit in the same bits as in a list view, so both INDEXTO functions serve
// here too. The low bits are not all alike: 0x0020 is TVIS_EXPANDED here and LVIS_ACTIVATING
// there.
inline constexpr UINT TVIS_SELECTED = 0x0002, TVIS_CUT = 0x0004, TVIS_DROPHILITED = 0x0008, TVIS_BOLD = 0x0010,
                      TVIS_EXPANDED = 0x0020, TVIS_EXPANDEDONCE = 0x0040, TVIS_OVERLAYMASK = 0x0F00,
                      TVIS_STATEIMAGEMASK = 0xF000;
// As cChildren, it makes the control ask the parent with TVN_GETDISPINFOW whether the item has
// children, so they need not be inserted before the item is opened.
inline constexpr int I_CHILDRENCALLBACK = -1;
// What TVM_GETNEXTITEM looks for.
inline constexpr UINT TVGN_ROOT = 0x0, TVGN_NEXT = 0x1, TVGN_PREVIOUS = 0x2, TVGN_PARENT = 0x3, TVGN_CHILD = 0x4,
                      TVGN_FIRSTVISIBLE = 0x5, TVGN_NEXTVISIBLE = 0x6, TVGN_PREVIOUSVISIBLE = 0x7,
                      TVGN_DROPHILITE = 0x8, TVGN_CARET = 0x9, TVGN_LASTVISIBLE = 0xA;
// TVE_TOGGLE (3) holds the bits of both TVE_COLLAPSE and TVE_EXPAND, so compare it as a value
// before testing for either. TVE_COLLAPSERESET goes together with TVE_COLLAPSE, as 0x8001, and
// also removes the children.
inline constexpr UINT TVE_COLLAPSE = 0x1, TVE_EXPAND = 0x2, TVE_TOGGLE = 0x3, TVE_COLLAPSERESET = 0x8000;
// Why the selection changed (NMTREEVIEWW::action).
inline constexpr UINT TVC_UNKNOWN = 0x0, TVC_BYMOUSE = 0x1, TVC_BYKEYBOARD = 0x2;
// TVHT_ONITEM is 0x02 + 0x04 + 0x40, that is icon, label and state icon. A click on the button,
// the indent or the space to the right does not match it.
inline constexpr UINT TVHT_NOWHERE = 0x0001, TVHT_ONITEMICON = 0x0002, TVHT_ONITEMLABEL = 0x0004,
                      TVHT_ONITEMINDENT = 0x0008, TVHT_ONITEMBUTTON = 0x0010, TVHT_ONITEMRIGHT = 0x0020,
                      TVHT_ONITEMSTATEICON = 0x0040, TVHT_ONITEM = 0x0046, TVHT_ABOVE = 0x0100, TVHT_BELOW = 0x0200,
                      TVHT_TORIGHT = 0x0400, TVHT_TOLEFT = 0x0800;
// The two numbers agree with LVSIL_NORMAL and LVSIL_STATE; there is no 1, since a tree view has no
// separate list of small images.
inline constexpr int TVSIL_NORMAL = 0, TVSIL_STATE = 2;
struct TVITEMW {
    UINT mask = 0;
    // Names the item to read or change. For an insertion the new handle is the answer of the
    // message.
    HTREEITEM hItem = nullptr;
    UINT state = 0;
    UINT stateMask = 0;
    LPWSTR pszText = nullptr;
    int cchTextMax = 0;
    int iImage = 0;
    // Drawn instead of iImage while the item is selected. Set both to the same index if the
    // picture should not change with the selection.
    int iSelectedImage = 0;
    // Says whether to show the item as having children, 0 or 1, or holds I_CHILDRENCALLBACK; it is
    // not a count.
    int cChildren = 0;
    LPARAM lParam = 0;
};
struct TVINSERTSTRUCTW {
    // Null means the root, just like TVI_ROOT.
    HTREEITEM hParent = nullptr;
    // A sibling to follow, or one of TVI_FIRST, TVI_LAST and TVI_SORT.
    HTREEITEM hInsertAfter = nullptr;
    TVITEMW item;
};
struct TVHITTESTINFO {
    POINT pt;
    UINT flags = 0;
    // Null when the point is on no item; otherwise flags tells which part of this item was hit.
    HTREEITEM hItem = nullptr;
};
// Compares two items' lParam (TVM_SORTCHILDRENCB).
using PFNTVCOMPARE = int (*)(LPARAM, LPARAM, LPARAM);
struct TVSORTCB {
    HTREEITEM hParent = nullptr;
    // Answers a negative number, zero or a positive number when the first item belongs before,
    // level with or after the second. The order must be consistent for all pairs.
    PFNTVCOMPARE lpfnCompare = nullptr;
    // Handed to lpfnCompare as its third argument, so the comparison can get at its settings
    // without global state.
    LPARAM lParam = 0;
};
struct NMTREEVIEWW {
    NMHDR hdr;
    UINT action = 0;
    // After a selection change this is the item left and itemNew the one reached. Either hItem can
    // be null, when nothing was or is selected.
    TVITEMW itemOld;
    TVITEMW itemNew;
    POINT ptDrag;
};
struct NMTVDISPINFOW {
    NMHDR hdr;
    // Used like the item in NMLVDISPINFOW, with a TVIF_ mask; here too a null pszText at the end
    // of a label edit means cancelled.
    TVITEMW item;
};
struct NMTVKEYDOWN {
    NMHDR hdr;
    WORD wVKey = 0;
    UINT flags = 0;
};
struct NMTVCUSTOMDRAW {
    NMCUSTOMDRAW nmcd;
    COLORREF clrText = 0;
    COLORREF clrTextBk = 0;
    // The depth of the item, with root items at 0.
    int iLevel = 0;
};

// ---- Tab control ----
inline constexpr DWORD TCS_SCROLLOPPOSITE = 0x0001, TCS_BOTTOM = 0x0002, TCS_RIGHT = 0x0002, TCS_MULTISELECT = 0x0004,
                       TCS_FLATBUTTONS = 0x0008, TCS_FORCEICONLEFT = 0x0010, TCS_FORCELABELLEFT = 0x0020,
                       TCS_HOTTRACK = 0x0040, TCS_VERTICAL = 0x0080, TCS_TABS = 0, TCS_BUTTONS = 0x0100,
                       TCS_SINGLELINE = 0, TCS_MULTILINE = 0x0200, TCS_RIGHTJUSTIFY = 0, TCS_FIXEDWIDTH = 0x0400,
                       TCS_RAGGEDRIGHT = 0x0800, TCS_FOCUSONBUTTONDOWN = 0x1000, TCS_OWNERDRAWFIXED = 0x2000,
                       TCS_TOOLTIPS = 0x4000, TCS_FOCUSNEVER = 0x8000;
// On Windows TCM_SETCURSEL sends the parent neither TCN_SELCHANGING nor TCN_SELCHANGE, so code
// that changes the tab this way also has to switch the page.
inline constexpr UINT TCM_FIRST = 0x1300, TCM_GETIMAGELIST = TCM_FIRST + 2, TCM_SETIMAGELIST = TCM_FIRST + 3,
                      TCM_GETITEMCOUNT = TCM_FIRST + 4, TCM_DELETEITEM = TCM_FIRST + 8,
                      TCM_DELETEALLITEMS = TCM_FIRST + 9, TCM_GETITEMRECT = TCM_FIRST + 10,
                      TCM_GETCURSEL = TCM_FIRST + 11, TCM_SETCURSEL = TCM_FIRST + 12, TCM_HITTEST = TCM_FIRST + 13,
                      TCM_SETITEMEXTRA = TCM_FIRST + 14, TCM_ADJUSTRECT = TCM_FIRST + 40,
                      TCM_SETITEMSIZE = TCM_FIRST + 41, TCM_REMOVEIMAGE = TCM_FIRST + 42,
                      TCM_SETPADDING = TCM_FIRST + 43, TCM_GETROWCOUNT = TCM_FIRST + 44,
                      TCM_GETCURFOCUS = TCM_FIRST + 47, TCM_SETCURFOCUS = TCM_FIRST + 48,
                      TCM_SETMINTABWIDTH = TCM_FIRST + 49, TCM_DESELECTALL = TCM_FIRST + 50,
                      TCM_HIGHLIGHTITEM = TCM_FIRST + 51, TCM_GETITEMW = TCM_FIRST + 60, TCM_SETITEMW = TCM_FIRST + 61,
                      TCM_INSERTITEMW = TCM_FIRST + 62;
// TCIF_PARAM is 0x0008, but LVIF_PARAM and TVIF_PARAM are 0x0004, which means TCIF_RTLREADING
// here. All are plain UINT, so the compiler does not catch a mix-up.
inline constexpr UINT TCIF_TEXT = 0x0001, TCIF_IMAGE = 0x0002, TCIF_RTLREADING = 0x0004, TCIF_PARAM = 0x0008,
                      TCIF_STATE = 0x0010;
inline constexpr DWORD TCIS_BUTTONPRESSED = 0x0001, TCIS_HIGHLIGHTED = 0x0002;
inline constexpr UINT TCHT_NOWHERE = 0x0001, TCHT_ONITEMICON = 0x0002, TCHT_ONITEMLABEL = 0x0004,
                      TCHT_ONITEM = TCHT_ONITEMICON | TCHT_ONITEMLABEL;
// TCN_SELCHANGING comes before TCN_SELCHANGE, although its number is the lower one, and a nonzero
// answer to it keeps the current tab.
inline constexpr UINT TCN_FIRST = static_cast<UINT>(-550), TCN_KEYDOWN = TCN_FIRST - 0, TCN_SELCHANGE = TCN_FIRST - 1,
                      TCN_SELCHANGING = TCN_FIRST - 2;
// Together with ODT_HEADER (100) and ODT_LISTVIEW (102), it lets one WM_DRAWITEM handler tell the
// controls apart.
inline constexpr UINT ODT_TAB = 101;

struct TCITEMW {
    UINT mask = 0;
    // Only the bits in dwStateMask count, and only when mask contains TCIF_STATE.
    DWORD dwState = 0, dwStateMask = 0;
    LPWSTR pszText = nullptr;
    int cchTextMax = 0;
    // Starts as no image, unlike the 0 in LVITEMW and TVITEMW.
    int iImage = -1;
    LPARAM lParam = 0;
};
struct TCHITTESTINFO {
    POINT pt{};
    // There is no item field: the index of the tab is the answer of TCM_HITTEST itself, -1 for
    // none.
    UINT flags = 0;
};
// Laid out like NMLVKEYDOWN and NMTVKEYDOWN; the code in hdr tells which kind of control sent it.
struct NMTCKEYDOWN {
    NMHDR hdr;
    WORD wVKey = 0;
    UINT flags = 0;
};
