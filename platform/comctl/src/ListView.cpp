// The list view: items with sub items shown as large icons, small icons, a
// list or a report with a header; selection, focus, cut and drop-highlight
// states, overlay and state images (check boxes), hit tests and item
// rectangles, sorting, an insertion mark, label editing, custom draw and the
// LVN_ notifications; groups (a band with a header per group, collapsible)
// and work areas. Content is laid out in pixels and scrolled by pixels.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <vector>

#include "ItemView.h"
#include "base/WString.h"

namespace comctl {
namespace {

// Characters in the buffers offered for callback texts and header captions, terminator included. A
// parent answering LVN_GETDISPINFO is not bound by it, because it may point pszText at a longer
// text of its own.
constexpr int kMaxText = 260;
constexpr int kLabelMargin = 2;      // around a label's text
constexpr int kIconGap = 2;          // between images and the label
constexpr int kColumnTextMargin = 6; // report cells
// Identifies the delay between a click on a label and the edit it starts. ButtonUp starts the
// timer; ButtonDown, BeginEdit, WM_TIMER and WM_DESTROY stop it.
constexpr UINT_PTR kEditTimer = 42;
constexpr int kDefaultColumnWidth = 50;
constexpr WPARAM kKeyF2 = VK_F1 + 1; // starts editing the focused item's label
// Added after the band rectangle is closed, so the gap belongs to no group: it is neither returned
// by GroupRect nor hit as a header.
constexpr int kGroupGap = 6;         // below a group's band
constexpr int kChevron = 16;         // the collapse button at a header's right end
// SetWorkAreas cuts a longer list down to this many entries without telling the caller.
constexpr size_t kMaxWorkAreas = 16;

// A cell of a report row other than the item itself. While callback is set, SetItem keeps text
// empty and DisplayText asks the parent each time the cell is needed.
struct SubItem {
    std::u16string text;
    bool callback = false;
    int image = I_IMAGENONE;
};

// One entry of m_items. Its position in that vector is the index the parent uses, so inserting,
// deleting or sorting changes what an index means; the indices the view remembers are adjusted in
// AfterIndexChange and Sort.
struct Item {
    std::u16string text;
    bool callback = false;
    int image = I_IMAGENONE;
    LPARAM lParam = 0;
    UINT state = 0;
    int indent = 0;
    // An identifier, not a position in m_groups, so inserting or removing a group leaves the items
    // untouched. BuildPlan matches it against the groups' id fields.
    int group = I_GROUPIDNONE;
    std::vector<SubItem> subs; // sub item k at k - 1
    bool placed = false;       // an explicit position (icon views)
    // In content coordinates, so it stays right while the view scrolls. It counts only while
    // placed is set, which LVM_SETITEMPOSITION does and LVM_ARRANGE undoes.
    POINT pos;
    // Chosen by AreaAt when the item is given a position. It matters once the item is no longer
    // placed: BuildPlan then puts it into this area's grid, capped to the last area there is.
    size_t area = 0;     // the work area the item is arranged in
    int labelWidth = -1; // of the shown text; measured by the next layout
};

// What the list must know of a column beyond what the header stores. Entry k belongs to header
// item k whatever the display order is; the widths and the order live in the header alone and are
// read from it with messages.
struct Column {
    int fmt = LVCFMT_LEFT;
    int subItem = 0;
    int image = -1;
};

// A group's texts and state as given by the parent. The view paints header, subtitle and footer;
// the other texts and the two images are kept so that GetGroup can return them.
struct Group {
    int id = 0;
    std::u16string header, footer, subtitle, task, descriptionTop, descriptionBottom, subsetTitle;
    UINT state = LVGS_NORMAL;
    UINT align = LVGA_HEADER_LEFT;
    int titleImage = -1, extendedImage = -1;
};

// Where the items go when they are laid out by group or by work area, and
// each group's band, header and footer (empty when the group is not shown),
// in content coordinates.
struct Plan {
    // Cleared by Layout and by changes to the items' order or number. CurrentPlan builds a new
    // plan at the next read when this is false, so changing groups or items costs nothing until a
    // position is needed.
    bool valid = false;
    // origin and shown hold one entry per item, in the order of m_items. CurrentPlan also compares
    // the length of origin with the item count and rebuilds when they differ.
    std::vector<POINT> origin;
    std::vector<bool> shown;
    // One entry per group, in the order of m_groups. A group that is not shown still gets an empty
    // entry, since GroupRect and PaintGroups use the same index for both vectors.
    std::vector<RECT> bands, headers, footers;
    LONG height = 0;
};

// The parts of one item, in content coordinates.
struct Parts {
    // In report view bounds covers all the columns and label ends with column 0. In the other
    // views bounds is not the whole cell: it ends with the parts themselves, so a click beside a
    // short label misses the item.
    RECT bounds, state, icon, label;
};

struct Size {
    int cx = 0, cy = 0;
};

// The control behind one window. Handle receives the messages, the item, column and group methods
// change the state, and Relayout leads to Layout, which measures and sets the scroll range.
// Painting, hit tests and keyboard moves ask ItemParts for positions, so they agree with each
// other. Positions are kept in content coordinates and turned into client ones by m_scroll. Most
// notifications let the parent call back into the list, even to delete items, so an index has to
// be checked again after one is sent.
class ListView : public ViewWindow {
public:
    ListView(HWND wnd, const CREATESTRUCTW& cs);
    ~ListView();
    LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);

    // LabelEdit::Owner
    bool AllowLabelEdit(INT_PTR item) override;
    bool EndLabelEdit(INT_PTR item, const std::u16string* text) override;
    RECT LabelRect(INT_PTR item) override;

private:
    // Read from the window each time instead of being cached, so a style change takes effect at
    // the next use. WM_STYLECHANGED has only to end the edit and lay out again.
    DWORD Style() const { return static_cast<DWORD>(GetWindowLongW(m_wnd, GWL_STYLE)); }
    DWORD View() const { return Style() & LVS_TYPEMASK; }
    bool Report() const { return View() == LVS_REPORT; }
    bool IconView() const { return View() == LVS_ICON; }
    bool Ex(DWORD bit) const { return (m_exStyle & bit) != 0; }
    int Count() const { return static_cast<int>(m_items.size()); }
    bool Valid(int i) const { return i >= 0 && i < Count(); }
    HFONT Font() const { return m_font ? m_font : DefaultFont(); }

    // Notifications
    LRESULT NotifyItem(UINT code, int item, int sub = 0, UINT newState = 0, UINT oldState = 0, UINT changed = 0,
                       POINT at = {});
    LRESULT NotifyActivate(UINT code, int item, int sub, POINT at);
    std::u16string DisplayText(int item, int sub);
    int DisplayImage(int item, int sub);

    // Items
    int Insert(const LVITEMW& in);
    bool SetItem(const LVITEMW& in);
    bool GetItem(LVITEMW& out);
    bool Delete(int index);
    void NotifyDeleteAll();
    void DeleteAll();
    bool SetState(int index, UINT state, UINT mask);
    void SetStateAll(UINT state, UINT mask);
    // Counted anew on each call; no running total is kept that SetState, Delete and Sort would
    // have to maintain. The cost grows with the number of items.
    int SelectedCount() const
    {
        return static_cast<int>(
            std::count_if(m_items.begin(), m_items.end(), [](const Item& i) { return i.state & LVIS_SELECTED; }));
    }
    // Answers 0 for an index outside the list, so callers may pass -1 or the result of a failed
    // search without a check of their own.
    UINT State(int index, UINT mask) const
    {
        return Valid(index) ? m_items[static_cast<size_t>(index)].state & mask : 0;
    }
    int Next(int start, UINT flags) const;
    int Find(int start, const LVFINDINFOW& info) const;
    bool Sort(PFNLVCOMPARE compare, LPARAM data, bool byIndex);
    int SortedPosition(const std::u16string& text) const;
    void AfterIndexChange(int index, int delta);

    // Columns (report view) and the header
    void CreateHeader();
    void SyncHeaderStyle();
    int InsertColumn(int index, const LVCOLUMNW& col);
    bool SetColumn(int index, const LVCOLUMNW& col);
    bool GetColumn(int index, LVCOLUMNW& col) const;
    bool DeleteColumn(int index);
    int ColumnCount() const { return static_cast<int>(m_columns.size()); }
    int ColumnWidth(int index) const;
    bool SetColumnWidth(int index, int width);
    int AutoWidth(int column, bool useHeader);
    RECT ColumnSpan(int index) const; // content x range of a column (display order applied)
    std::vector<int> ColumnOrder() const;
    int TotalColumnWidth() const;
    LRESULT FromHeader(NMHDR& hdr);

    // Groups and work areas
    bool GroupView() const { return m_groupView && !m_groups.empty() && View() != LVS_LIST; }
    // Work areas apply to the two icon views alone. Grouping takes precedence over them, and
    // report and list view ignore them, although the areas stay stored for a later change of view.
    bool AreaView() const { return !m_workAreas.empty() && !GroupView() && !Report() && View() != LVS_LIST; }
    int GroupIndex(int id) const;
    static void ApplyGroup(Group& group, const LVGROUP& in);
    int InsertGroup(int index, const LVGROUP& in);
    bool SetGroup(int id, const LVGROUP& in);
    bool GetGroup(int id, LVGROUP& out) const;
    int RemoveGroup(int id);
    bool GroupRect(int id, RECT& r) const;
    int GroupHeaderAt(POINT client) const;
    RECT ChevronRect(const RECT& header) const;
    void SetWorkAreas(size_t count, const RECT* areas);
    size_t AreaAt(POINT content) const;
    const Plan& CurrentPlan() const;
    void BuildPlan() const;
    bool Shown(int index) const;
    int HeaderHeight() const { return LineHeight() + 10; }

    // Layout
    Size ImageSize(int which) const;
    Size StateSize() const;
    int LineHeight() const { return FontLineHeight(m_font); }
    int RowHeight() const;
    int TextWidth(const std::u16string& text) const;
    int ListColumnWidth() const;
    Size IconSpacing() const;
    Size SmallCell() const;
    POINT CellOrigin(int index) const;
    Parts ItemParts(int index) const;
    RECT ItemRect(int index, int code) const;
    RECT SubItemRect(int index, int sub, int code) const;
    void Layout() override;
    void MeasureLabels();
    // An unmeasured label has labelWidth -1 and counts as width 0 here, so geometry asked for
    // between an insertion and the next layout does not use a negative width.
    int LabelWidth(int index) const { return std::max(0, m_items[static_cast<size_t>(index)].labelWidth); }
    SIZE ContentSize() const;
    int TopIndex() const;
    int CountPerPage() const;
    void HitTest(LVHITTESTINFO& info, bool sub) const;
    int NearestItem(POINT content, UINT direction) const;
    int InsertMarkAt(POINT client, bool* after) const;
    RECT InsertMarkRect() const;

    // Input
    void ButtonDown(POINT p, WPARAM keys, bool dbl);
    void ButtonUp(POINT p);
    void MouseMove(POINT p, WPARAM keys);
    void RightClick(POINT p, bool dbl);
    void ClickSelect(int index, WPARAM keys);
    void KeyDown(WPARAM key);
    int KeyTarget(int from, WPARAM key) const;
    void MoveFocus(int index, bool shift, bool ctrl);
    void SelectRange(int a, int b);
    bool ToggleCheck(int index);
    void BeginEdit(int index);

    // Painting
    void InvalidateItem(int index);
    void Paint(HDC dc, const RECT& update) override;
    UINT DrawState(int index) const;
    void PaintItem(HDC dc, int index, NMLVCUSTOMDRAW& rec, LRESULT answer, CustomDrawPass<NMLVCUSTOMDRAW>& pass);
    void PaintIconItem(HDC dc, int index, const NMLVCUSTOMDRAW& rec);
    void PaintCell(HDC dc, int index, int sub, const NMLVCUSTOMDRAW& rec);
    void PaintImages(HDC dc, int index, const Parts& parts, bool selected, bool large);
    void PaintLabel(HDC dc, const std::u16string& text, RECT r, UINT format, bool selected, const NMLVCUSTOMDRAW& rec);
    void PaintOwnerDrawn(HDC dc, int index);
    void PaintInsertMark(HDC dc);
    void PaintGrid(HDC dc, const RECT& client);
    void PaintGroups(HDC dc, const RECT& update);
    void PaintGroupHeader(HDC dc, const Group& group, RECT header);

    // Created with the first WM_CREATE or InsertColumn. It exists in every view and is merely
    // hidden outside report view, so columns can be set up before the view is switched.
    HWND m_header = nullptr;
    // The LVS_EX_ bits. They come through LVM_SETEXTENDEDLISTVIEWSTYLE and are kept here, apart
    // from the window's own style bits that Style reads.
    DWORD m_exStyle = 0;
    std::vector<Item> m_items;
    std::vector<Group> m_groups;
    bool m_groupView = false;
    std::vector<RECT> m_workAreas;
    // Mutable because const geometry queries fill it on demand through CurrentPlan. Code that
    // changes what it depends on must clear its valid flag or end in a layout.
    mutable Plan m_plan;
    std::vector<Column> m_columns;
    // Indexed by LVSIL_NORMAL, LVSIL_SMALL and LVSIL_STATE. The lists belong to the view, which
    // destroys them at its end, unless LVS_SHAREIMAGELISTS says that the parent keeps them.
    HIMAGELIST m_images[3] = {}; // normal, small, state
    COLORREF m_bkColor, m_textColor, m_textBkColor;
    COLORREF m_insertMarkColor = RGB(0, 0, 0), m_outlineColor = RGB(0, 0, 0);
    Size m_spacing;            // icon spacing set by the program; 0 = default
    int m_listColumnWidth = 0; // list view column width set by the program; 0 = from the labels
    // Taken over all labels by MeasureLabels. It decides the cell width of list and small icon
    // view, so one long label widens every column there up to the limit in ListColumnWidth.
    int m_widestLabel = 0;
    int m_mark = -1; // selection mark (anchor of Shift ranges)
    // Changed by LVM_SETHOTITEM, not by mouse movement here. It follows insertions and deletions
    // in AfterIndexChange and is dropped by a sort.
    int m_hot = -1;
    DWORD m_hoverTime = HOVER_DEFAULT;
    LVINSERTMARK m_insertMark;
    PixelScroll m_scroll;
    LabelEdit m_edit;
    bool m_focused = false;
    // A press on an item waits to become a click, a drag or a label edit.
    int m_pressed = -1;
    POINT m_pressAt{};
    // Whether the pressed item was already the one selected item and had the focus before this
    // press. It must be found before the press changes the selection, since only such a second
    // click may start a label edit.
    bool m_pressWasSelected = false;
    bool m_pressOnLabel = false;
    bool m_pressKept = false; // the press left a multiple selection as it was
    // The item whose label will open for editing when kEditTimer fires, or -1. It is kept as an
    // index, so AfterIndexChange moves it along with its item while the timer runs.
    int m_editPending = -1;
};

ListView::ListView(HWND wnd, const CREATESTRUCTW&)
    : ViewWindow(wnd), m_bkColor(GetSysColor(COLOR_WINDOW)), m_textColor(GetSysColor(COLOR_WINDOWTEXT)),
      m_textBkColor(GetSysColor(COLOR_WINDOW)), m_scroll(wnd), m_edit(wnd, *this)
{
    // Scrolling must take along the two child windows that do not scroll by themselves. Layout
    // moves the header sideways by the new origin and also places the editor; the extra Place
    // covers a view that has no header yet.
    m_scroll.moved = [this](POINT) {
        if (m_header) Layout();
        m_edit.Place();
    };
}

ListView::~ListView()
{
    // With LVS_SHAREIMAGELISTS the lists may be in use by other controls and are left to the
    // parent. Otherwise the view is their owner, and this is the one place that destroys them;
    // LVM_SETIMAGELIST hands a replaced list back to the caller.
    if (!(Style() & LVS_SHAREIMAGELISTS))
        for (HIMAGELIST list : m_images) ImageList_Destroy(list);
}

// ---- Notifications ----

LRESULT ListView::NotifyItem(UINT code, int item, int sub, UINT newState, UINT oldState, UINT changed, POINT at)
{
    // Carries both the item and the column notifications. The item's lParam is filled in here so
    // that a parent can find its object without asking back; it is 0 when item is -1, as for
    // LVN_COLUMNCLICK. The parent's answer is returned, and for LVN_ITEMCHANGING a nonzero one
    // means refusal.
    NMLISTVIEW nm;
    nm.iItem = item;
    nm.iSubItem = sub;
    nm.uNewState = newState;
    nm.uOldState = oldState;
    nm.uChanged = changed;
    nm.ptAction = at;
    nm.lParam = Valid(item) ? m_items[static_cast<size_t>(item)].lParam : 0;
    return SendNotify(m_wnd, nm.hdr, code);
}

LRESULT ListView::NotifyActivate(UINT code, int item, int sub, POINT at)
{
    NMITEMACTIVATE nm;
    nm.iItem = item;
    nm.iSubItem = sub;
    nm.ptAction = at;
    nm.lParam = Valid(item) ? m_items[static_cast<size_t>(item)].lParam : 0;
    // The modifier keys as they were when the message being handled was posted, which is what
    // GetKeyState reports. GetKeyState returns a negative value while the key is down, since the
    // high bit is set.
    nm.uKeyFlags = (GetKeyState(static_cast<int>(VK_SHIFT)) < 0 ? LVKF_SHIFT : 0u) |
                   (GetKeyState(static_cast<int>(VK_CONTROL)) < 0 ? LVKF_CONTROL : 0u) |
                   (GetKeyState(static_cast<int>(VK_MENU)) < 0 ? LVKF_ALT : 0u);
    return SendNotify(m_wnd, nm.hdr, code);
}

// The text of an item or sub item; callback texts are asked of the parent
// (LVN_GETDISPINFO), which may answer in the buffer or with its own pointer.
std::u16string ListView::DisplayText(int item, int sub)
{
    // Stored texts are returned at once. For a callback text the parent is asked, and it may ask
    // for the text to be kept, after which later calls find it here. A sub item that was never set
    // reads as empty, because subs grows only as far as the highest one set.
    if (!Valid(item)) return {};
    Item& it = m_items[static_cast<size_t>(item)];
    bool callback = sub == 0 ? it.callback
                             : (sub - 1 < static_cast<int>(it.subs.size()) &&
                                it.subs[static_cast<size_t>(sub - 1)].callback);
    if (!callback) {
        if (sub == 0) return it.text;
        return sub - 1 < static_cast<int>(it.subs.size()) ? it.subs[static_cast<size_t>(sub - 1)].text
                                                          : std::u16string();
    }
    char16_t buffer[kMaxText] = {};
    NMLVDISPINFOW di;
    di.item.mask = LVIF_TEXT;
    di.item.iItem = item;
    di.item.iSubItem = sub;
    di.item.pszText = buffer;
    di.item.cchTextMax = kMaxText;
    // Set before sending, for the parent often finds its data by this value rather than by the
    // index.
    di.item.lParam = it.lParam;
    SendNotify(m_wnd, di.hdr, LVN_GETDISPINFOW);
    // The parent may have deleted items while it was answering, so the index is checked again and
    // the reference taken above is not used any more. LPSTR_TEXTCALLBACKW is a marker and not a
    // pointer to text; it must not be read as one.
    if (!Valid(item) || !di.item.pszText || di.item.pszText == LPSTR_TEXTCALLBACKW) return {};
    std::u16string text(base::View(di.item.pszText));
    // The parent answers with LVIF_DI_SETITEM when the text will not change. It is then stored and
    // the callback flag cleared, so that this question is not asked again.
    if (di.item.mask & LVIF_DI_SETITEM) {
        Item& now = m_items[static_cast<size_t>(item)];
        if (sub == 0) {
            now.text = text;
            now.callback = false;
        } else if (sub - 1 < static_cast<int>(now.subs.size())) {
            now.subs[static_cast<size_t>(sub - 1)] = SubItem{text, false, now.subs[static_cast<size_t>(sub - 1)].image};
        }
    }
    return text;
}

// The image index to draw: the stored one, or the parent's answer when the stored one is
// I_IMAGECALLBACK. Unlike a text, the answer is not kept, so the parent is asked again at each
// painting. The preset I_IMAGENONE stands when the parent does not fill it in.
int ListView::DisplayImage(int item, int sub)
{
    if (!Valid(item)) return I_IMAGENONE;
    const Item& it = m_items[static_cast<size_t>(item)];
    int image = sub == 0 ? it.image
                         : (sub - 1 < static_cast<int>(it.subs.size()) ? it.subs[static_cast<size_t>(sub - 1)].image
                                                                       : I_IMAGENONE);
    if (image != I_IMAGECALLBACK) return image;
    NMLVDISPINFOW di;
    di.item.mask = LVIF_IMAGE;
    di.item.iItem = item;
    di.item.iSubItem = sub;
    di.item.iImage = I_IMAGENONE;
    di.item.lParam = it.lParam;
    SendNotify(m_wnd, di.hdr, LVN_GETDISPINFOW);
    return di.item.iImage;
}

// ---- Items ----

int ListView::SortedPosition(const std::u16string& text) const
{
    // A binary search, which relies on the items already being in order by their stored texts,
    // ignoring case. upper_bound puts an equal text behind those already there: with a, b, b, c
    // present, a new b gets index 3. For a descending list the comparison is turned round.
    bool descending = Style() & LVS_SORTDESCENDING;
    auto it = std::upper_bound(m_items.begin(), m_items.end(), text,
                               [descending](const std::u16string& t, const Item& i) {
                                   int c = base::WStrICmp(t.c_str(), i.text.c_str());
                                   return descending ? c > 0 : c < 0;
                               });
    return static_cast<int>(it - m_items.begin());
}

// Indices kept across an insertion (delta 1) or deletion (delta -1) at index.
void ListView::AfterIndexChange(int index, int delta)
{
    m_plan.valid = false;
    // With delta -1 at index 2, a remembered 2 becomes -1, 3 becomes 2 and 1 stays. With delta 1
    // at index 2, a remembered 2 becomes 3, because the item that was there has moved down. A
    // value of -1 is below any index and is left alone.
    auto shift = [index, delta](int& i) {
        if (delta < 0 && i == index)
            i = -1;
        else if (i >= index + (delta < 0 ? 1 : 0))
            i += delta;
    };
    shift(m_mark);
    shift(m_hot);
    shift(m_pressed);
    shift(m_editPending);
    shift(m_insertMark.iItem);
}

// Builds the item apart from the list and inserts it when it is complete. The position asked for
// is clamped to the list, so a very large iItem appends. Sub items cannot be inserted this way;
// they are set afterwards with SetItem. The answer is the index the item really got, which in a
// sorted list may differ from the one requested.
int ListView::Insert(const LVITEMW& in)
{
    if (in.iSubItem != 0) return -1;
    Item item;
    if ((in.mask & LVIF_TEXT) && in.pszText) {
        if (in.pszText == LPSTR_TEXTCALLBACKW)
            item.callback = true;
        else
            item.text = std::u16string(base::View(in.pszText));
    }
    if (in.mask & LVIF_IMAGE) item.image = in.iImage;
    if (in.mask & LVIF_PARAM) item.lParam = in.lParam;
    // Focus and selection are held back here. They have to go through SetState below, which takes
    // them away from other items where they are unique and tells the parent.
    if (in.mask & LVIF_STATE) item.state = in.state & in.stateMask & ~(LVIS_FOCUSED | LVIS_SELECTED);
    if (in.mask & LVIF_INDENT) item.indent = in.iIndent;
    if (in.mask & LVIF_GROUPID) item.group = in.iGroupId;
    // State image 1 is the unchecked box. An item inserted with a state image of its own, such as
    // an already checked one, keeps it.
    if (Ex(LVS_EX_CHECKBOXES) && !(item.state & LVIS_STATEIMAGEMASK)) item.state |= INDEXTOSTATEIMAGEMASK(1);
    int index = std::clamp(in.iItem, 0, Count());
    // A sorting style overrides the requested index. A callback item has no stored text to
    // compare, so it stays where the caller wanted it.
    if ((Style() & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) && !item.callback) index = SortedPosition(item.text);
    UINT selFocus = (in.mask & LVIF_STATE) ? in.state & in.stateMask & (LVIS_FOCUSED | LVIS_SELECTED) : 0;
    m_items.insert(m_items.begin() + index, std::move(item));
    // Must follow the insertion directly: the notification after it lets the parent call back in,
    // and the remembered indices have to be right by then.
    AfterIndexChange(index, 1);
    NotifyItem(LVN_INSERTITEM, index);
    // The parent may have deleted the item while handling LVN_INSERTITEM, hence the check.
    if (selFocus && Valid(index)) SetState(index, selFocus, selFocus);
    Relayout();
    return index;
}

// Changes an item or one of its sub items, according to the mask. Item changes are offered to the
// parent with LVN_ITEMCHANGING before anything is stored, and reported with LVN_ITEMCHANGED
// afterwards. Sub item changes are stored without either notification and need only a repaint, as
// they do not move anything.
bool ListView::SetItem(const LVITEMW& in)
{
    int index = in.iItem;
    if (!Valid(index) || in.iSubItem < 0) return false;
    if (in.iSubItem > 0) {
        Item& item = m_items[static_cast<size_t>(index)];
        // Sub item k lives at k - 1, so setting sub item 3 on an item that has none makes three
        // entries, the first two empty and without an image.
        if (static_cast<int>(item.subs.size()) < in.iSubItem) item.subs.resize(static_cast<size_t>(in.iSubItem));
        SubItem& sub = item.subs[static_cast<size_t>(in.iSubItem - 1)];
        if ((in.mask & LVIF_TEXT) && in.pszText) {
            // The marker value has to be tested before the pointer is read as text.
            sub.callback = in.pszText == LPSTR_TEXTCALLBACKW;
            sub.text = sub.callback ? std::u16string() : std::u16string(base::View(in.pszText));
        }
        if (in.mask & LVIF_IMAGE) sub.image = in.iImage;
        InvalidateItem(index);
        return true;
    }
    // Indent, group and state are left out: the first two change without being announced, and the
    // state is announced by SetState, which would otherwise be told twice.
    UINT changed = in.mask & (LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM);
    // The parent may refuse, or even delete items while it is asked.
    if (changed && (NotifyItem(LVN_ITEMCHANGING, index, 0, 0, 0, changed) || !Valid(index))) return false;
    // Looked up after the notification, because the parent may have inserted or deleted items
    // meanwhile and a reference taken earlier could point into freed storage.
    Item& item = m_items[static_cast<size_t>(index)];
    if ((in.mask & LVIF_TEXT) && in.pszText) {
        item.callback = in.pszText == LPSTR_TEXTCALLBACKW;
        item.text = item.callback ? std::u16string() : std::u16string(base::View(in.pszText));
        // Marks the width as unknown so that the layout at the end measures the new text. Without
        // it the label would keep the old text's rectangle.
        item.labelWidth = -1;
    }
    if (in.mask & LVIF_IMAGE) item.image = in.iImage;
    if (in.mask & LVIF_PARAM) item.lParam = in.lParam;
    if (in.mask & LVIF_INDENT) item.indent = in.iIndent;
    if (in.mask & LVIF_GROUPID) {
        item.group = in.iGroupId;
        m_plan.valid = false;
    }
    if (changed) NotifyItem(LVN_ITEMCHANGED, index, 0, 0, 0, changed);
    // Comes after the other fields and their notification. A refusal of the state change therefore
    // does not undo the text or image set above, and SetItem still answers true.
    if (in.mask & LVIF_STATE) SetState(index, in.state, in.stateMask);
    Relayout();
    return true;
}

// Fills in the members the mask names. A callback text is fetched from the parent for the caller,
// whereas an image comes back as stored, so a caller can see I_IMAGECALLBACK. State is limited to
// the bits in stateMask.
bool ListView::GetItem(LVITEMW& out)
{
    if (!Valid(out.iItem) || out.iSubItem < 0) return false;
    const Item& item = m_items[static_cast<size_t>(out.iItem)];
    if ((out.mask & LVIF_TEXT) && out.pszText && out.cchTextMax > 0) {
        std::u16string text = DisplayText(out.iItem, out.iSubItem);
        // One place is kept for the terminator: hello copied to a buffer of 5 gives hell and the
        // final zero. cchTextMax was checked to be above 0, so the subtraction cannot go below
        // zero.
        size_t n = std::min(text.size(), static_cast<size_t>(out.cchTextMax - 1));
        std::copy_n(text.begin(), n, out.pszText);
        out.pszText[n] = 0;
    }
    if (out.mask & LVIF_IMAGE) {
        const Item& now = m_items[static_cast<size_t>(out.iItem)];
        out.iImage = out.iSubItem == 0 ? now.image
                     : out.iSubItem - 1 < static_cast<int>(now.subs.size())
                         ? now.subs[static_cast<size_t>(out.iSubItem - 1)].image
                         : I_IMAGENONE;
    }
    if (out.mask & LVIF_PARAM) out.lParam = item.lParam;
    if (out.mask & LVIF_STATE) out.state = item.state & out.stateMask;
    if (out.mask & LVIF_INDENT) out.iIndent = item.indent;
    if (out.mask & LVIF_GROUPID) out.iGroupId = item.group;
    return true;
}

// Tells the parent first, while the item and its lParam are still there, then removes it. Indices
// held by the view are corrected directly after the removal and before the layout uses them.
bool ListView::Delete(int index)
{
    if (!Valid(index)) return false;
    // The editor belongs to an item that is about to go. It is closed without keeping its text,
    // before the parent hears of the deletion.
    if (m_edit.Active() && m_edit.Item() == index) m_edit.End(false);
    NotifyItem(LVN_DELETEITEM, index);
    // The parent may itself have removed items in answer to the notification, in which case the
    // index may no longer exist.
    if (!Valid(index)) return false;
    m_items.erase(m_items.begin() + index);
    AfterIndexChange(index, -1);
    Relayout();
    return true;
}

// Every item's going is told, also when the window goes: a parent that keeps
// an object per item frees it then. One that answers TRUE to
// LVN_DELETEALLITEMS does not want one notification per item.
void ListView::NotifyDeleteAll()
{
    // Ended first, since the editor refers to an item by index and must not outlive the items.
    m_edit.End(false);
    if (!NotifyItem(LVN_DELETEALLITEMS, -1))
        for (int i = 0; i < Count(); ++i) NotifyItem(LVN_DELETEITEM, i);
}

void ListView::DeleteAll()
{
    NotifyDeleteAll();
    m_items.clear();
    // All remembered indices are dropped together, as none of them can mean anything in an empty
    // list.
    m_mark = m_hot = m_pressed = m_editPending = -1;
    m_insertMark.iItem = -1;
    // Without this a list that had been scrolled down would keep its old origin, and newly
    // inserted items would be placed relative to it.
    m_scroll.ScrollTo(POINT{0, 0});
    Relayout();
}

// A state change the parent may refuse (LVN_ITEMCHANGING answering TRUE).
// Focus is unique, and so is the selection in single-selection views.
bool ListView::SetState(int index, UINT state, UINT mask)
{
    if (!Valid(index)) return false;
    Item& item = m_items[static_cast<size_t>(index)];
    UINT old = item.state;
    // Bits outside mask keep their value. With old focused and selected, state 0 and mask
    // LVIS_SELECTED, the result is focused alone.
    UINT next = (old & ~mask) | (state & mask);
    // No change means no notification, yet the call counts as successful. Callers such as
    // SelectRange rely on this: they go over all items and only those that really change are
    // reported.
    if (next == old) return true;
    if (NotifyItem(LVN_ITEMCHANGING, index, 0, next, old, LVIF_STATE)) return false;
    // The item holding the focus gives it up before this one gets it, so the parent sees the loss
    // reported before the gain. The inner call clears a bit and therefore cannot enter this loop
    // again.
    if ((next & LVIS_FOCUSED) && !(old & LVIS_FOCUSED))
        for (int i = 0; i < Count(); ++i)
            if (i != index && (m_items[static_cast<size_t>(i)].state & LVIS_FOCUSED)) SetState(i, 0, LVIS_FOCUSED);
    // The same for the selection in a single-selection list. With several items allowed the others
    // are left alone, and it is up to ClickSelect and MoveFocus to clear them.
    if ((next & LVIS_SELECTED) && !(old & LVIS_SELECTED) && (Style() & LVS_SINGLESEL))
        for (int i = 0; i < Count(); ++i)
            if (i != index && (m_items[static_cast<size_t>(i)].state & LVIS_SELECTED)) SetState(i, 0, LVIS_SELECTED);
    // Several notifications may have gone out by now. The item is looked up afresh to store the
    // state, because the parent may have changed the list while handling them.
    if (!Valid(index)) return false;
    m_items[static_cast<size_t>(index)].state = next;
    NotifyItem(LVN_ITEMCHANGED, index, 0, next, old, LVIF_STATE);
    InvalidateItem(index);
    return true;
}

// Goes through SetState for each item, so every real change is announced and can be refused
// singly. Count is read in each round, which keeps the loop within the list when the parent
// deletes items on the way.
void ListView::SetStateAll(UINT state, UINT mask)
{
    for (int i = 0; i < Count(); ++i) SetState(i, state, mask);
}

int ListView::Next(int start, UINT flags) const
{
    // Several states may be asked for at once, and an item must have all of them. When none is
    // asked for, states is 0 and each item matches, which makes this a plain step to the next
    // item.
    UINT want = flags & (LVNI_FOCUSED | LVNI_SELECTED | LVNI_CUT | LVNI_DROPHILITED);
    UINT states = (want & LVNI_FOCUSED ? LVIS_FOCUSED : 0u) | (want & LVNI_SELECTED ? LVIS_SELECTED : 0u) |
                  (want & LVNI_CUT ? LVIS_CUT : 0u) | (want & LVNI_DROPHILITED ? LVIS_DROPHILITED : 0u);
    auto matches = [&](int i) { return (m_items[static_cast<size_t>(i)].state & states) == states; };
    if (flags & (LVNI_ABOVE | LVNI_BELOW | LVNI_TOLEFT | LVNI_TORIGHT)) {
        if (!Valid(start)) return -1;
        WPARAM key = (flags & LVNI_ABOVE)    ? VK_UP
                     : (flags & LVNI_BELOW)  ? VK_DOWN
                     : (flags & LVNI_TOLEFT) ? VK_LEFT
                                             : VK_RIGHT;
        // Walks from item to item in the wanted direction the way the arrow keys do. KeyTarget
        // answers its own starting item when there is nothing further, and last detects that;
        // without the test the loop would not end.
        for (int i = KeyTarget(start, key), last = start; i != last && Valid(i); last = i, i = KeyTarget(i, key))
            if (matches(i)) return i;
        return -1;
    }
    // The search starts behind start, so -1 begins with item 0. KeyDown uses this to find the
    // focused item.
    for (int i = std::max(0, start + 1); i < Count(); ++i)
        if (matches(i)) return i;
    return -1;
}

// Searches by position, by lParam or by text, starting behind start. Texts are compared as stored,
// so the parent is not asked for callback texts. When several flags are given, the lParam comes
// before a partial match and that before a whole one; with none of them nothing matches.
int ListView::Find(int start, const LVFINDINFOW& info) const
{
    if (info.flags & LVFI_NEARESTXY) return NearestItem(m_scroll.ToContent(info.pt), info.vkDirection);
    int n = Count();
    int from = std::max(0, start + 1);
    // With LVFI_WRAP each item is looked at once. Five items and start 2 give the order 3, 4, 0,
    // 1, 2; without wrapping the search stops after 4.
    int span = (info.flags & LVFI_WRAP) ? n : n - from;
    std::u16string_view wanted = info.psz ? base::View(info.psz) : std::u16string_view();
    for (int k = 0; k < span; ++k) {
        int i = (from + k) % std::max(1, n);
        const Item& item = m_items[static_cast<size_t>(i)];
        bool match = (info.flags & LVFI_PARAM)     ? item.lParam == info.lParam
                     : (info.flags & LVFI_PARTIAL) ? StartsWithNoCase(item.text, wanted)
                     : (info.flags & LVFI_STRING)  ? base::WEqualsNoCase(item.text, wanted)
                                                   : false;
        if (match) return i;
    }
    return -1;
}

// LVM_SORTITEMS compares the items' lParam; LVM_SORTITEMSEX their indices
// before the sort began.
bool ListView::Sort(PFNLVCOMPARE compare, LPARAM data, bool byIndex)
{
    if (!compare) return false;
    m_edit.End(false);
    // Sorts a list of indices and not the items themselves. The items stay in place while the
    // program's function runs, so with byIndex it can still ask the list about the indices it is
    // given. Afterwards order[new] is the old index.
    std::vector<int> order(m_items.size());
    std::iota(order.begin(), order.end(), 0);
    // Stable, so items the program calls equal keep their order. That lets a program sort by one
    // column and then by another and have the first as the tie-breaker.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        LPARAM ka = byIndex ? a : m_items[static_cast<size_t>(a)].lParam;
        LPARAM kb = byIndex ? b : m_items[static_cast<size_t>(b)].lParam;
        return compare(ka, kb, data) < 0;
    });
    std::vector<Item> sorted;
    sorted.reserve(m_items.size());
    for (int i : order) sorted.push_back(std::move(m_items[static_cast<size_t>(i)]));
    m_items = std::move(sorted);
    m_plan.valid = false;
    // Turns an old index into the new one by finding where it ended up. For order 2, 0, 1 the old
    // item 0 is now item 1, so a mark on it follows it. Focus and selection need nothing of this
    // kind, because they are stored in the items and move with them.
    auto moved = [&order](int& i) {
        if (i >= 0) i = static_cast<int>(std::find(order.begin(), order.end(), i) - order.begin());
    };
    moved(m_mark);
    moved(m_insertMark.iItem);
    m_hot = -1;
    Relayout();
    return true;
}

// ---- Columns and header ----

void ListView::CreateHeader()
{
    // Both WM_CREATE and InsertColumn call this, whichever comes first creates the header. It
    // starts without WS_VISIBLE and is shown by SyncHeaderStyle if the view calls for it.
    if (m_header) return;
    m_header = CreateWindowExW(0, WC_HEADERW, nullptr, WS_CHILD | HDS_HORZ, 0, 0, 0, 0, m_wnd, nullptr, nullptr,
                               nullptr);
    SendMessageW(m_header, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    SyncHeaderStyle();
}

// The header shows in report view unless LVS_NOCOLUMNHEADER; its buttons and
// drag reorder follow the list's styles.
void ListView::SyncHeaderStyle()
{
    if (!m_header) return;
    // Only the bits that depend on the list are replaced; the rest of the header's style is
    // carried over. Nothing is done when the result is the same, which matters because each layout
    // comes through here.
    DWORD style = static_cast<DWORD>(GetWindowLongW(m_header, GWL_STYLE));
    DWORD next = (style & ~(HDS_BUTTONS | HDS_DRAGDROP | HDS_FULLDRAG | WS_VISIBLE)) | HDS_FULLDRAG |
                 ((Style() & LVS_NOSORTHEADER) ? 0 : HDS_BUTTONS) | (Ex(LVS_EX_HEADERDRAGDROP) ? HDS_DRAGDROP : 0);
    if (Report() && !(Style() & LVS_NOCOLUMNHEADER)) next |= WS_VISIBLE;
    if (next != style) {
        // WS_VISIBLE is kept out of the style word and left to ShowWindow, which really shows or
        // hides the window. Setting the bit directly would change the style without the window
        // appearing or disappearing. SW_SHOWNA shows it without activating it.
        SetWindowLongW(m_header, GWL_STYLE, static_cast<LONG>(next & ~WS_VISIBLE));
        ShowWindow(m_header, (next & WS_VISIBLE) ? SW_SHOWNA : SW_HIDE);
    }
}

// Adds a column to m_columns and to the header at the same index, which keeps entry k and header
// item k together. Members that the mask leaves out get defaults: left aligned, no image,
// kDefaultColumnWidth, and the sub item with the column's own index.
int ListView::InsertColumn(int index, const LVCOLUMNW& col)
{
    CreateHeader();
    index = std::clamp(index, 0, ColumnCount());
    Column c;
    c.fmt = (col.mask & LVCF_FMT) ? col.fmt : LVCFMT_LEFT;
    c.subItem = (col.mask & LVCF_SUBITEM) ? col.iSubItem : index;
    c.image = (col.mask & LVCF_IMAGE) ? col.iImage : -1;
    HDITEMW hd;
    hd.mask = HDI_WIDTH | HDI_FORMAT | HDI_TEXT;
    hd.cxy = (col.mask & LVCF_WIDTH) ? std::max(0, col.cx) : kDefaultColumnWidth;
    // The first column is always left-aligned, as on the system.
    hd.fmt = HDF_STRING | (index == 0 ? HDF_LEFT : (c.fmt & LVCFMT_JUSTIFYMASK));
    // The header item is declared to have a text, so a missing one is given as an empty string
    // rather than as a null pointer.
    hd.pszText = (col.mask & LVCF_TEXT) && col.pszText ? col.pszText : const_cast<LPWSTR>(u"");
    if (c.image >= 0 && (c.fmt & LVCFMT_IMAGE)) {
        hd.mask |= HDI_IMAGE;
        hd.fmt |= HDF_IMAGE;
        hd.iImage = c.image;
    }
    if (col.mask & LVCF_ORDER) {
        hd.mask |= HDI_ORDER;
        hd.iOrder = col.iOrder;
    }
    m_columns.insert(m_columns.begin() + index, c);
    SendMessageW(m_header, HDM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&hd));
    Relayout();
    return index;
}

// Collects the changes for the header and sends them in one message. The width goes separately
// through SetColumnWidth, because it may be one of the LVSCW_ values, which the header itself
// could not interpret.
bool ListView::SetColumn(int index, const LVCOLUMNW& col)
{
    if (index < 0 || index >= ColumnCount()) return false;
    Column& c = m_columns[static_cast<size_t>(index)];
    HDITEMW hd;
    if (col.mask & LVCF_FMT) {
        c.fmt = col.fmt;
        hd.mask |= HDI_FORMAT;
        hd.fmt = HDF_STRING | (index == 0 ? HDF_LEFT : (c.fmt & LVCFMT_JUSTIFYMASK)) |
                 ((c.fmt & LVCFMT_IMAGE) ? HDF_IMAGE : 0);
    }
    if (col.mask & LVCF_IMAGE) {
        c.image = col.iImage;
        hd.mask |= HDI_IMAGE;
        hd.iImage = col.iImage;
    }
    if (col.mask & LVCF_SUBITEM) c.subItem = col.iSubItem;
    if ((col.mask & LVCF_TEXT) && col.pszText) {
        hd.mask |= HDI_TEXT;
        hd.pszText = col.pszText;
    }
    if (col.mask & LVCF_ORDER) {
        hd.mask |= HDI_ORDER;
        hd.iOrder = col.iOrder;
    }
    // A change of the sub item alone concerns the list and not the header, and then there is
    // nothing to send.
    if (hd.mask) SendMessageW(m_header, HDM_SETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&hd));
    if (col.mask & LVCF_WIDTH) SetColumnWidth(index, col.cx);
    Relayout();
    return true;
}

// Joins the two places a column is kept in: format, sub item and image come from m_columns, width,
// order and text from the header. The header writes the text straight into the caller's buffer.
bool ListView::GetColumn(int index, LVCOLUMNW& col) const
{
    if (index < 0 || index >= ColumnCount()) return false;
    const Column& c = m_columns[static_cast<size_t>(index)];
    HDITEMW hd;
    hd.mask = HDI_WIDTH | HDI_ORDER | ((col.mask & LVCF_TEXT) ? HDI_TEXT : 0);
    hd.pszText = col.pszText;
    hd.cchTextMax = col.cchTextMax;
    SendMessageW(m_header, HDM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&hd));
    if (col.mask & LVCF_FMT) col.fmt = c.fmt;
    if (col.mask & LVCF_WIDTH) col.cx = hd.cxy;
    if (col.mask & LVCF_SUBITEM) col.iSubItem = c.subItem;
    if (col.mask & LVCF_IMAGE) col.iImage = c.image;
    if (col.mask & LVCF_ORDER) col.iOrder = hd.iOrder;
    return true;
}

// Takes the column out of both m_columns and the header, so later columns shift down alike in
// both. The items keep their sub items, and their texts show again if a column for that sub item
// is inserted.
bool ListView::DeleteColumn(int index)
{
    if (index < 0 || index >= ColumnCount()) return false;
    m_columns.erase(m_columns.begin() + index);
    SendMessageW(m_header, HDM_DELETEITEM, static_cast<WPARAM>(index), 0);
    Relayout();
    return true;
}

// Asks the header, which holds the one record of the widths, so a width the user dragged is seen
// without being copied here. In list view there are no columns in this sense, and any index gives
// the common column width.
int ListView::ColumnWidth(int index) const
{
    if (View() == LVS_LIST) return ListColumnWidth();
    if (index < 0 || index >= ColumnCount()) return 0;
    HDITEMW hd;
    hd.mask = HDI_WIDTH;
    SendMessageW(m_header, HDM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&hd));
    return hd.cxy;
}

// The width that fits the widest text of a column, in pixels. It asks for the text of every item,
// which in a list of callback items means one question to the parent for each.
int ListView::AutoWidth(int column, bool useHeader)
{
    int width = 0;
    int sub = column < ColumnCount() ? m_columns[static_cast<size_t>(column)].subItem : column;
    for (int i = 0; i < Count(); ++i) width = std::max(width, TextWidth(DisplayText(i, sub)));
    width += 2 * kColumnTextMargin;
    // Column 0 also holds the state image and the icon in front of the text, so both must be
    // added. For a text 80 wide, check boxes and 16 pixel icons, the width is 80 + 12 + 16 + 18 =
    // 126.
    if (sub == 0) width += StateSize().cx + (m_images[LVSIL_SMALL] ? ImageSize(LVSIL_SMALL).cx + kIconGap : 0);
    if (useHeader && column < ColumnCount()) {
        char16_t buffer[kMaxText] = {};
        HDITEMW hd;
        hd.mask = HDI_TEXT;
        hd.pszText = buffer;
        hd.cchTextMax = kMaxText;
        SendMessageW(m_header, HDM_GETITEMW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&hd));
        width = std::max(width, TextWidth(buffer) + 2 * kColumnTextMargin + 4);
        // The last column fills the rest of the client width.
        if (column == ColumnCount() - 1) {
            RECT client;
            GetClientRect(m_wnd, &client);
            // What remains when the other columns are taken off the client width. In a client 500
            // wide with a total of 420, of which this column has 120, the others take 300 and the
            // last can grow to 200.
            width = std::max(width, static_cast<int>(client.right) - (TotalColumnWidth() - ColumnWidth(column)));
        }
    }
    return width;
}

// In list view the width applies to all columns, and a negative one goes back to a width derived
// from the labels. In report view a real width is limited to 0 and above, after the two LVSCW_
// values have been replaced by a measured one.
bool ListView::SetColumnWidth(int index, int width)
{
    if (View() == LVS_LIST) {
        m_listColumnWidth = width < 0 ? 0 : width;
        Relayout();
        return true;
    }
    if (index < 0 || index >= ColumnCount()) return false;
    if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER)
        width = AutoWidth(index, width == LVSCW_AUTOSIZE_USEHEADER);
    HDITEMW hd;
    hd.mask = HDI_WIDTH;
    hd.cxy = std::max(0, width);
    SendMessageW(m_header, HDM_SETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&hd));
    Relayout();
    return true;
}

// The column indices from left to right as displayed. After the user dragged column 2 to the front
// this is 2, 0, 1. Positions and painting go by it, while m_columns stays in index order.
std::vector<int> ListView::ColumnOrder() const
{
    std::vector<int> order(m_columns.size());
    if (m_header && !order.empty())
        SendMessageW(m_header, HDM_GETORDERARRAY, order.size(), reinterpret_cast<LPARAM>(order.data()));
    return order;
}

RECT ListView::ColumnSpan(int index) const
{
    // Adds up the widths in display order until the column is reached. With widths 50, 60 and 70
    // and the order 2, 0, 1, column 0 spans 70 to 120. Only left and right are filled in; callers
    // supply the rows.
    int x = 0;
    for (int i : ColumnOrder()) {
        int w = ColumnWidth(i);
        if (i == index) return RECT{x, 0, x + w, 0};
        x += w;
    }
    return RECT{};
}

int ListView::TotalColumnWidth() const
{
    int total = 0;
    for (int i = 0; i < ColumnCount(); ++i) total += ColumnWidth(i);
    return total;
}

// The header's notifications reach the list view first: it follows widths
// and order, turns clicks into LVN_COLUMNCLICK and passes every one on to
// its own parent, whose answer stands.
LRESULT ListView::FromHeader(NMHDR& hdr)
{
    auto& nm = reinterpret_cast<NMHEADERW&>(hdr);
    HWND parent = GetParent(m_wnd);
    // The parent is asked before the list acts, so that its answer can hold back the automatic
    // width on a double click. The notification is passed on unchanged and still names the header
    // as its sender.
    LRESULT answer = parent ? SendMessageW(parent, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr)) : 0;
    switch (hdr.code) {
    case HDN_ITEMCHANGEDW:
    case HDN_ENDDRAG:
    case HDN_TRACKW:
        // The editor's place depends on the column widths, so it is closed before they take effect
        // in the layout.
        m_edit.End(false);
        Relayout();
        break;
    case HDN_ITEMCLICKW:
        m_edit.End(false);
        // The item is -1 as no row is concerned; the column goes into iSubItem.
        NotifyItem(LVN_COLUMNCLICK, -1, nm.iItem);
        break;
    case HDN_DIVIDERDBLCLICKW:
        // A nonzero answer from the parent suppresses the automatic width.
        if (!answer) SetColumnWidth(nm.iItem, LVSCW_AUTOSIZE);
        break;
    default: break;
    }
    return answer;
}

// ---- Groups and work areas ----

int ListView::GroupIndex(int id) const
{
    // Gives the position of the first group with this identifier, or -1. InsertGroup and SetGroup
    // refuse an identifier that is in use, which is what makes the first match the only one.
    auto it = std::find_if(m_groups.begin(), m_groups.end(), [id](const Group& g) { return g.id == id; });
    return it == m_groups.end() ? -1 : static_cast<int>(it - m_groups.begin());
}

void ListView::ApplyGroup(Group& group, const LVGROUP& in)
{
    // A null pointer with its mask bit set clears the text. A member whose bit is missing keeps
    // its old value, so the same function serves for a new group and for a change.
    auto text = [](LPWSTR from) { return from ? std::u16string(base::View(from)) : std::u16string(); };
    if (in.mask & LVGF_HEADER) group.header = text(in.pszHeader);
    if (in.mask & LVGF_FOOTER) group.footer = text(in.pszFooter);
    if (in.mask & LVGF_SUBTITLE) group.subtitle = text(in.pszSubtitle);
    if (in.mask & LVGF_TASK) group.task = text(in.pszTask);
    if (in.mask & LVGF_DESCRIPTIONTOP) group.descriptionTop = text(in.pszDescriptionTop);
    if (in.mask & LVGF_DESCRIPTIONBOTTOM) group.descriptionBottom = text(in.pszDescriptionBottom);
    if (in.mask & LVGF_SUBSET) group.subsetTitle = text(in.pszSubsetTitle);
    // Merges by stateMask. A group that is collapsible and collapsed, given state 0 and mask
    // LVGS_COLLAPSED, opens and remains collapsible.
    if (in.mask & LVGF_STATE) group.state = (group.state & ~in.stateMask) | (in.state & in.stateMask);
    if (in.mask & LVGF_ALIGN) group.align = in.uAlign;
    if (in.mask & LVGF_TITLEIMAGE) group.titleImage = in.iTitleImage;
    if (in.mask & LVGF_EXTENDEDIMAGE) group.extendedImage = in.iExtendedImage;
}

// A group needs an identifier of its own; -1 inserts at the end.
int ListView::InsertGroup(int index, const LVGROUP& in)
{
    if (!(in.mask & LVGF_GROUPID) || GroupIndex(in.iGroupId) >= 0) return -1;
    Group group;
    group.id = in.iGroupId;
    ApplyGroup(group, in);
    int count = static_cast<int>(m_groups.size());
    // Any index outside 0 to count appends, not just -1. The position decides the order of the
    // bands, for BuildPlan goes through m_groups from front to back.
    index = index < 0 || index > count ? count : index;
    m_groups.insert(m_groups.begin() + index, std::move(group));
    Relayout();
    return index;
}

bool ListView::SetGroup(int id, const LVGROUP& in)
{
    int g = GroupIndex(id);
    if (g < 0) return false;
    Group& group = m_groups[static_cast<size_t>(g)];
    ApplyGroup(group, in);
    // A new identifier is taken only when no group has it yet; otherwise the other changes are
    // applied and the identifier stays.
    if ((in.mask & LVGF_GROUPID) && in.iGroupId != id && GroupIndex(in.iGroupId) < 0) group.id = in.iGroupId;
    Relayout();
    return true;
}

bool ListView::GetGroup(int id, LVGROUP& out) const
{
    int g = GroupIndex(id);
    if (g < 0) return false;
    const Group& group = m_groups[static_cast<size_t>(g)];
    // Copies as much as fits and ends it with a zero; a text of 10 characters in a buffer of 8
    // arrives as its first 7. Without a buffer or a size nothing is written.
    auto copy = [](const std::u16string& text, LPWSTR to, int size) {
        if (!to || size <= 0) return;
        size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
        std::copy_n(text.begin(), n, to);
        to[n] = 0;
    };
    auto wide = [](UINT size) { return static_cast<int>(size); };
    if (out.mask & LVGF_HEADER) copy(group.header, out.pszHeader, out.cchHeader);
    if (out.mask & LVGF_FOOTER) copy(group.footer, out.pszFooter, out.cchFooter);
    if (out.mask & LVGF_SUBTITLE) copy(group.subtitle, out.pszSubtitle, wide(out.cchSubtitle));
    if (out.mask & LVGF_TASK) copy(group.task, out.pszTask, wide(out.cchTask));
    if (out.mask & LVGF_DESCRIPTIONTOP) copy(group.descriptionTop, out.pszDescriptionTop, wide(out.cchDescriptionTop));
    if (out.mask & LVGF_DESCRIPTIONBOTTOM)
        copy(group.descriptionBottom, out.pszDescriptionBottom, wide(out.cchDescriptionBottom));
    if (out.mask & LVGF_SUBSET) copy(group.subsetTitle, out.pszSubsetTitle, wide(out.cchSubsetTitle));
    if (out.mask & LVGF_GROUPID) out.iGroupId = group.id;
    if (out.mask & LVGF_STATE) out.state = group.state & out.stateMask;
    if (out.mask & LVGF_ALIGN) out.uAlign = group.align;
    if (out.mask & LVGF_TITLEIMAGE) out.iTitleImage = group.titleImage;
    if (out.mask & LVGF_EXTENDEDIMAGE) out.iExtendedImage = group.extendedImage;
    if (out.mask & LVGF_ITEMS) {
        // Counted on request over all items. Items of a collapsed or hidden group are included,
        // because membership depends on the identifier alone.
        auto members = std::count_if(m_items.begin(), m_items.end(), [id](const Item& i) { return i.group == id; });
        out.cItems = static_cast<UINT>(members);
    }
    return true;
}

// The group's items keep its identifier: they show again when a group of
// that identifier comes back (the class library re-inserts groups that way).
int ListView::RemoveGroup(int id)
{
    int g = GroupIndex(id);
    if (g < 0) return -1;
    m_groups.erase(m_groups.begin() + g);
    Relayout();
    return g;
}

// r carries the question in and the answer out: r.top names the part wanted, so it must be read
// before r is overwritten at the end. A group that is hidden or has no items has an empty band and
// answers false.
bool ListView::GroupRect(int id, RECT& r) const
{
    int g = GroupIndex(id);
    if (g < 0 || !GroupView()) return false;
    const Plan& plan = CurrentPlan();
    RECT band = plan.bands[static_cast<size_t>(g)], header = plan.headers[static_cast<size_t>(g)];
    if (IsRectEmpty(&band)) return false;
    RECT found = band;
    if (r.top == LVGGR_HEADER) found = header;
    if (r.top == LVGGR_LABEL) {
        // The label is the header cut down to the caption's own width, but not beyond the header's
        // right end.
        found = header;
        found.right = std::min<LONG>(header.right, header.left + 2 * kLabelMargin +
                                                       TextWidth(m_groups[static_cast<size_t>(g)].header));
    }
    r = m_scroll.ToClient(found);
    return true;
}

int ListView::GroupHeaderAt(POINT client) const
{
    // Points above the scrolled part lie on the column header. They are rejected first, since
    // converted to content they could fall on a group header that has been scrolled up beneath it.
    if (!GroupView() || client.y < m_scroll.View().top) return -1;
    const Plan& plan = CurrentPlan();
    POINT c = m_scroll.ToContent(client);
    for (size_t g = 0; g < plan.headers.size(); ++g)
        if (PtInRect(&plan.headers[g], c)) return static_cast<int>(g);
    return -1;
}

RECT ListView::ChevronRect(const RECT& header) const
{
    // Works in whatever coordinates the header is given in, so ButtonDown and the painting can
    // share it. A header ending at x 300 with its middle at y 20 has its button at 280 to 296 and
    // 12 to 28.
    int mid = (header.top + header.bottom) / 2;
    return RECT{header.right - kChevron - 4, mid - kChevron / 2, header.right - 4, mid + kChevron / 2};
}

// Items keep the work area they were arranged in; one whose area went is
// arranged in the last one.
void ListView::SetWorkAreas(size_t count, const RECT* areas)
{
    count = std::min(count, kMaxWorkAreas);
    // With a count of 0 the range is empty and the list goes back to a single arrangement; the
    // pointer may then be null.
    m_workAreas.assign(areas, areas + count);
    Relayout();
}

size_t ListView::AreaAt(POINT content) const
{
    // The first area containing the point wins where areas overlap. A point outside all of them
    // counts as area 0.
    for (size_t a = 0; a < m_workAreas.size(); ++a)
        if (PtInRect(&m_workAreas[a], content)) return a;
    return 0;
}

const Plan& ListView::CurrentPlan() const
{
    // The one way to read the plan. The result is a reference to the member, so it must not be
    // held over anything that can cause a rebuild.
    if (!m_plan.valid || m_plan.origin.size() != m_items.size()) BuildPlan();
    return m_plan;
}

bool ListView::Shown(int index) const
{
    // Without group view each item is shown, and the plan is not consulted. In group view an item
    // is missing when its group is unknown, hidden or collapsed.
    return !GroupView() || CurrentPlan().shown[static_cast<size_t>(index)];
}

// In group view each shown group is a band: its header, its items in the
// view's arrangement (rows in report view, a grid of cells otherwise) unless
// it is collapsed, and its footer. Items of no known group are not shown, as
// on the system. With work areas each area is a grid of its own.
void ListView::BuildPlan() const
{
    // Built apart and put in place at the end. It is reached in group view or with at least one
    // work area, as CurrentPlan's callers test for; the second branch below depends on that when
    // it picks the last area.
    Plan plan;
    plan.origin.assign(m_items.size(), POINT{});
    // Outside group view all items start as shown. In group view they start as not shown, and an
    // item of an open group is switched on when its place is found.
    plan.shown.assign(m_items.size(), !GroupView());
    int viewW = std::max(1, Width(m_scroll.View()));
    Size cell = Report() ? Size{TotalColumnWidth(), RowHeight()} : IconView() ? IconSpacing() : SmallCell();
    // Divisor in the column counts below, and 0 is possible for a report without columns.
    cell.cx = std::max(1, cell.cx);
    // Fills row by row from the area's corner. With 3 columns, item k = 7 goes to column 1 of row
    // 2, that is one cell width to the right and two cell heights down.
    auto gridCell = [&cell](const RECT& area, size_t k, int cols) {
        return POINT{area.left + static_cast<LONG>(k % static_cast<size_t>(cols)) * cell.cx,
                     area.top + static_cast<LONG>(k / static_cast<size_t>(cols)) * cell.cy};
    };
    if (GroupView()) {
        int cols = Report() ? 1 : std::max(1, viewW / cell.cx);
        LONG y = 0;
        for (const Group& group : m_groups) {
            RECT band{}, header{}, footer{};
            std::vector<size_t> members;
            // Members are taken in index order, so sorting the list also sorts within each group.
            // An item is compared with every group, which makes the work grow with items times
            // groups.
            for (size_t i = 0; i < m_items.size(); ++i)
                if (m_items[i].group == group.id) members.push_back(i);
            // A group without members takes no room at all, not even a header.
            if (!(group.state & LVGS_HIDDEN) && !members.empty()) {
                LONG top = y;
                if (!(group.state & LVGS_NOHEADER)) {
                    header = RECT{0, y, viewW, y + HeaderHeight()};
                    y = header.bottom;
                }
                if (!(group.state & LVGS_COLLAPSED)) {
                    for (size_t k = 0; k < members.size(); ++k) {
                        // A zero-height rectangle serves as the corner of this group's grid:
                        // gridCell uses left and top only.
                        plan.origin[members[k]] = gridCell(RECT{0, y, viewW, y}, k, cols);
                        plan.shown[members[k]] = true;
                    }
                    // Rounds up to whole rows: 7 members in 3 columns give (7 + 2) / 3 = 3 rows.
                    // In report view cols is 1, so it is one row for each member.
                    y += static_cast<LONG>((members.size() + static_cast<size_t>(cols) - 1) /
                                           static_cast<size_t>(cols)) *
                         cell.cy;
                    // A footer belongs to the open part. While the group is collapsed its footer
                    // entry stays empty and is not painted.
                    if (!group.footer.empty()) {
                        footer = RECT{0, y, viewW, y + LineHeight() + 4};
                        y = footer.bottom;
                    }
                }
                band = RECT{0, top, viewW, y};
                y += kGroupGap;
            }
            // Pushed for each group, shown or not, which keeps the three vectors in step with
            // m_groups.
            plan.bands.push_back(band);
            plan.headers.push_back(header);
            plan.footers.push_back(footer);
        }
        plan.height = y;
    } else {
        // How many items each area has received so far, so that each area fills its own grid
        // without gaps left by the items of the others.
        std::vector<size_t> filled(m_workAreas.size());
        for (size_t i = 0; i < m_items.size(); ++i) {
            const Item& item = m_items[i];
            // Placed items keep their position and use up no cell of a grid.
            if (item.placed) {
                plan.origin[i] = item.pos;
                continue;
            }
            size_t a = std::min(item.area, m_workAreas.size() - 1);
            const RECT& area = m_workAreas[a];
            plan.origin[i] = gridCell(area, filled[a]++, std::max(1, Width(area) / cell.cx));
        }
    }
    plan.valid = true;
    m_plan = std::move(plan);
}

// ---- Layout ----

Size ListView::ImageSize(int which) const
{
    // The size of one image in a list. Without a list the normal size falls back to the system's
    // icon size, so large icon cells keep their shape; small and state images then take no room.
    Size s;
    if (m_images[which])
        ImageList_GetIconSize(m_images[which], &s.cx, &s.cy);
    else if (which == LVSIL_NORMAL)
        s = Size{GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)};
    else if (which == LVSIL_SMALL)
        s = Size{0, 0};
    return s;
}

Size ListView::StateSize() const
{
    // A state image list set by the program comes first; the built-in 16 by 16 check box is used
    // without one. A width of 0 means that there is no state column, and callers test for it.
    if (m_images[LVSIL_STATE]) return ImageSize(LVSIL_STATE);
    if (Ex(LVS_EX_CHECKBOXES)) return Size{16, 16};
    return Size{};
}

int ListView::RowHeight() const
{
    // The tallest of text, small icon and state image, each with some air. With a line of 16, 16
    // pixel icons and check boxes this is max(20, 18, 18) = 20. Report, list and small icon view
    // share it.
    return std::max({LineHeight() + 4, ImageSize(LVSIL_SMALL).cy + 2, StateSize().cy + 2});
}

int ListView::TextWidth(const std::u16string& text) const
{
    // Measured with the list's own font on a window DC, with the old font selected back before the
    // DC is released. One line is assumed; wrapping is worked out from this width in ItemParts.
    HDC dc = GetDC(m_wnd);
    HGDIOBJ old = SelectObject(dc, Font());
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(m_wnd, dc);
    return size.cx;
}

int ListView::ListColumnWidth() const
{
    // A width set by the program is used as it is, images included. Otherwise it comes from the
    // widest label: 100 gives 112 within the limits of 40 and 320, and with check boxes and 16
    // pixel icons 112 + 16 + 18 = 146.
    if (m_listColumnWidth > 0) return m_listColumnWidth;
    Size small = ImageSize(LVSIL_SMALL);
    return std::clamp(m_widestLabel + 2 * kLabelMargin + 8, 40, 320) + StateSize().cx +
           (small.cx ? small.cx + kIconGap : 0);
}

Size ListView::IconSpacing() const
{
    // The program's spacing counts only when both values are positive; the default is derived from
    // the icon and the font.
    if (m_spacing.cx > 0 && m_spacing.cy > 0) return m_spacing;
    Size icon = ImageSize(LVSIL_NORMAL);
    if (Ex(LVS_EX_HIDELABELS)) return Size{icon.cx + 16, icon.cy + 16};
    // Room for two lines of label below the icon. A 32 pixel icon and a line height of 16 give
    // max(75, 62) = 75 by 32 + 32 + 14 = 78.
    return Size{std::max(75, icon.cx + 30), icon.cy + 2 * LineHeight() + 14};
}

Size ListView::SmallCell() const
{
    return Size{ListColumnWidth(), RowHeight()};
}

// Where an item's cell starts in the content, by the view's arrangement.
POINT ListView::CellOrigin(int index) const
{
    // With groups or work areas a position depends on the other items too, so it comes from the
    // plan. The arrangements below can be worked out from the index alone and need no stored
    // state.
    if (GroupView() || AreaView()) return CurrentPlan().origin[static_cast<size_t>(index)];
    const Item& item = m_items[static_cast<size_t>(index)];
    RECT view = m_scroll.View();
    int viewW = std::max(1, Width(view)), viewH = std::max(1, Height(view));
    switch (View()) {
    case LVS_REPORT: return POINT{0, index * RowHeight()};
    case LVS_LIST: {
        // List view fills a column from top to bottom and then starts the next. With 10 rows, item
        // 23 is in column 2 at row 3. Resizing the window changes rows and with it the place of
        // most items.
        int rows = std::max(1, viewH / RowHeight());
        return POINT{(index / rows) * ListColumnWidth(), (index % rows) * RowHeight()};
    }
    default: {
        if (item.placed) return item.pos;
        Size cell = IconView() ? IconSpacing() : SmallCell();
        // Aligned left the icons run down and then to the right, so the height sets how many fit;
        // otherwise they run across and the width does. Either way at least one is taken, which
        // keeps the division valid in a tiny window.
        if (Style() & LVS_ALIGNLEFT) {
            int rows = std::max(1, viewH / cell.cy);
            return POINT{(index / rows) * cell.cx, (index % rows) * cell.cy};
        }
        int cols = std::max(1, viewW / cell.cx);
        return POINT{(index % cols) * cell.cx, (index / cols) * cell.cy};
    }
    }
}

Parts ListView::ItemParts(int index) const
{
    Parts p;
    // An item that is not shown has no position, and its parts are returned as they were
    // constructed.
    if (!Shown(index)) return p;
    POINT at = CellOrigin(index);
    const Item& item = m_items[static_cast<size_t>(index)];
    Size state = StateSize();
    if (IconView()) {
        Size cell = IconSpacing(), icon = ImageSize(LVSIL_NORMAL);
        int cx = at.x + cell.cx / 2;
        // The icon is centred in the cell. The right edge rounds the half up, so an icon of odd
        // width still gets its full width: 33 is split into 16 and 17.
        p.icon = RECT{cx - icon.cx / 2, at.y + 2, cx + (icon.cx + 1) / 2, at.y + 2 + icon.cy};
        // The state image stands to the left of the icon, with their lower edges level.
        p.state = RECT{p.icon.left - state.cx, p.icon.bottom - state.cy, p.icon.left, p.icon.bottom};
        // An item with the focus may unfold its label to four lines, others stop at two. The cell
        // does not grow with it, so the label can reach over the cell below; Paint and
        // InvalidateItem allow for that.
        int lines = (item.state & LVIS_FOCUSED) ? 4 : 2;
        int textW = std::min(LabelWidth(index) + 2 * kLabelMargin, cell.cx - 4);
        // Divides the text width by the usable width, rounded up, to estimate the lines. For a
        // cell of 75 the usable width is 67, and a label of 100 needs (100 + 66) / 67 = 2 lines.
        // The widest textW is cell.cx - 4, which leaves the margins on both sides.
        int textH = LineHeight() * std::clamp((LabelWidth(index) + cell.cx - 9) / std::max(1, cell.cx - 8), 1, lines);
        if (Style() & LVS_NOLABELWRAP) textH = LineHeight();
        p.label = RECT{cx - textW / 2, p.icon.bottom + kIconGap, cx - textW / 2 + textW,
                       p.icon.bottom + kIconGap + textH + 2};
        // Hidden labels shrink to an empty rectangle under the icon. PaintIconItem recognises it
        // by that and draws no text.
        if (Ex(LVS_EX_HIDELABELS)) p.label = RECT{cx, p.icon.bottom, cx, p.icon.bottom};
        UnionRect(&p.bounds, &p.icon, &p.label);
        if (state.cx) UnionRect(&p.bounds, &p.bounds, &p.state);
        return p;
    }
    int rowH = RowHeight();
    Size small = ImageSize(LVSIL_SMALL);
    int left = at.x;
    int right = at.x + ListColumnWidth();
    if (Report()) {
        // Column 0 may have been dragged elsewhere, so the parts start where it is displayed and
        // not at the left edge of the row.
        RECT span = ColumnSpan(0);
        // Each indent step is one small icon wide but not less than 16, so an indent of 2 with 16
        // pixel icons moves the parts 32 to the right.
        left = span.left + item.indent * std::max(small.cx, 16);
        right = span.right;
    }
    p.state = RECT{left, at.y + (rowH - state.cy) / 2, left + state.cx, at.y + (rowH - state.cy) / 2 + state.cy};
    int iconLeft = p.state.right;
    p.icon = RECT{iconLeft, at.y + (rowH - small.cy) / 2, iconLeft + small.cx, at.y + (rowH - small.cy) / 2 + small.cy};
    int labelLeft = p.icon.right + (small.cx ? kIconGap : 0);
    // In report view the label takes the rest of column 0, and in the other views it ends with its
    // text, limited by the cell. The max below keeps it from turning inside out when a column is
    // narrower than its images.
    int labelRight = Report() ? right : std::min(right, labelLeft + LabelWidth(index) + 2 * kLabelMargin + 2);
    p.label = RECT{labelLeft, at.y, std::max(labelLeft, labelRight), at.y + rowH};
    p.bounds = RECT{Report() ? 0 : left, at.y, Report() ? TotalColumnWidth() : p.label.right, at.y + rowH};
    return p;
}

RECT ListView::ItemRect(int index, int code) const
{
    Parts p = ItemParts(index);
    RECT r;
    switch (code) {
    case LVIR_ICON: r = p.icon; break;
    case LVIR_LABEL: r = p.label; break;
    case LVIR_SELECTBOUNDS:
        // Without full row select the selectable part of a report row is column 0 from the icon
        // on, with the state image if there is one. With it the whole row counts.
        if (Report() && !Ex(LVS_EX_FULLROWSELECT)) {
            UnionRect(&r, &p.icon, &p.label);
            if (StateSize().cx) UnionRect(&r, &r, &p.state);
        } else if (Report()) {
            r = p.bounds;
        } else {
            UnionRect(&r, &p.icon, &p.label);
        }
        break;
    default: r = p.bounds; break;
    }
    // The parts are in content coordinates; what leaves this function is in client coordinates, as
    // the messages and the painting need it.
    return m_scroll.ToClient(r);
}

RECT ListView::SubItemRect(int index, int sub, int code) const
{
    // Sub item 0 is the item itself, whose icon and label have exact places. Its bounds take the
    // path below, because here they mean the cell of column 0 and not the whole row.
    if (sub == 0 && code != LVIR_BOUNDS) return ItemRect(index, code);
    RECT row = ItemRect(index, LVIR_BOUNDS);
    int column = -1;
    // Looks for the column that displays the sub item. If several do, the one with the highest
    // index is used; if none does, the whole row is the answer.
    for (int c = 0; c < ColumnCount(); ++c)
        if (m_columns[static_cast<size_t>(c)].subItem == sub) column = c;
    if (column < 0) return row;
    RECT span = ColumnSpan(column);
    // Only the x coordinates come from the span. The row's y coordinates were already converted by
    // ItemRect.
    OffsetRect(&span, -m_scroll.Origin().x + m_scroll.View().left, 0);
    RECT r{span.left, row.top, span.right, row.bottom};
    if (code == LVIR_ICON) {
        Size small = ImageSize(LVSIL_SMALL);
        r.right = r.left + small.cx;
    }
    return r;
}

// The extent that can be scrolled over. Group and report view know it without visiting the items,
// while the others join the bounds of all of them, which also takes in icons placed by hand.
SIZE ListView::ContentSize() const
{
    if (GroupView()) return SIZE{Report() ? TotalColumnWidth() : 0, CurrentPlan().height};
    if (Count() == 0) return SIZE{Report() ? TotalColumnWidth() : 0, 0};
    if (Report()) return SIZE{TotalColumnWidth(), Count() * RowHeight()};
    // Starts as an empty rectangle, and UnionRect ignores an empty one, so the first item sets the
    // extent by itself.
    RECT all{};
    for (int i = 0; i < Count(); ++i) {
        Parts p = ItemParts(i);
        UnionRect(&all, &all, &p.bounds);
    }
    // The content starts at the top-left corner; a view that grows only one way
    // does not scroll the other.
    if (View() == LVS_LIST) return SIZE{all.right, 0};
    if (AreaView()) return SIZE{all.right, all.bottom};
    // Icons that flow down the window get no horizontal range, and those aligned left get no
    // vertical one. Work areas are excepted above, since they may lie anywhere.
    if (!(Style() & LVS_ALIGNLEFT)) return SIZE{std::min<LONG>(all.right, Width(m_scroll.View())), all.bottom};
    return SIZE{all.right, std::min<LONG>(all.bottom, Height(m_scroll.View()))};
}

// Labels are measured once per text (callback texts asked of the parent once).
void ListView::MeasureLabels()
{
    m_widestLabel = 0;
    for (int i = 0; i < Count(); ++i) {
        // A width of -1 marks a text that is new or whose font has changed. The others keep their
        // width, so a layout after a scroll or a resize asks the parent nothing.
        if (m_items[static_cast<size_t>(i)].labelWidth < 0) {
            int width = TextWidth(DisplayText(i, 0));
            if (!Valid(i)) break; // the parent deleted items while answering
            m_items[static_cast<size_t>(i)].labelWidth = width;
        }
        m_widestLabel = std::max(m_widestLabel, m_items[static_cast<size_t>(i)].labelWidth);
    }
}

void ListView::Layout()
{
    // The order matters here: the plan is dropped before anything reads positions, the labels are
    // measured because cell widths depend on them, then the header takes its share of the client
    // area, and at last the content is sized for the scroller.
    m_plan.valid = false;
    MeasureLabels();
    RECT client;
    GetClientRect(m_wnd, &client);
    RECT view = client;
    if (m_header) {
        SyncHeaderStyle();
        if (Report() && !(Style() & LVS_NOCOLUMNHEADER)) {
            // The header's own layout answer says how tall it is; a parent that
            // subclasses it may change that answer.
            WINDOWPOS pos;
            RECT area = client;
            HDLAYOUT layout;
            layout.prc = &area;
            layout.pwpos = &pos;
            SendMessageW(m_header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout));
            // The header is moved left by the scroll origin and widened by the same amount, so its
            // right end still reaches the window's edge. In a client 400 wide scrolled by 100 it
            // starts at -100 and is at least 500 wide.
            int width = std::max(static_cast<int>(client.right) + static_cast<int>(m_scroll.Origin().x),
                                 TotalColumnWidth());
            SetWindowPos(m_header, nullptr, -m_scroll.Origin().x, pos.y, width, pos.cy, SWP_NOZORDER | SWP_NOACTIVATE);
            // The header's answer has cut its own height off the area, and the scrolled part
            // begins below it. Scrolling rows are clipped to this in Paint.
            view.top = area.top;
        }
    }
    // List view passes a whole column as its horizontal step, because it pages by columns. The
    // icon view passes half a cell vertically, and the views made of rows one row.
    const Size rowLine{std::max(1, ListColumnWidth()), RowHeight()};
    m_scroll.Arrange(view, SIZE{View() == LVS_LIST ? rowLine.cx : 16, IconView() ? IconSpacing().cy / 2 : rowLine.cy},
                     ContentSize());
    // The rectangle of the edited label may have changed with anything above, so the editor is put
    // in its place last.
    m_edit.Place();
}

int ListView::TopIndex() const
{
    if (Count() == 0) return 0;
    // Rounds down, so a first row that is partly scrolled off still counts as the top one.
    if (Report()) return std::clamp(static_cast<int>(m_scroll.Origin().y) / RowHeight(), 0, Count() - 1);
    if (View() == LVS_LIST) {
        int rows = std::max(1, Height(m_scroll.View()) / RowHeight());
        // Whole columns scrolled off times the rows in each. At origin 250 with columns of 100 and
        // 10 rows, two columns are gone and the top index is 20.
        return std::clamp(static_cast<int>(m_scroll.Origin().x) / std::max(1, ListColumnWidth()) * rows, 0,
                          Count() - 1);
    }
    return 0;
}

int ListView::CountPerPage() const
{
    RECT view = m_scroll.View();
    // Rows that fit completely; at least 1, so that paging with the keyboard always has a step.
    if (Report()) return std::max(1, Height(view) / RowHeight());
    if (View() == LVS_LIST)
        return std::max(1, Height(view) / RowHeight()) * std::max(1, Width(view) / std::max(1, ListColumnWidth()));
    return Count(); // the icon views count every item, as the system does
}

void ListView::HitTest(LVHITTESTINFO& info, bool sub) const
{
    RECT client;
    GetClientRect(m_wnd, &client);
    POINT p = info.pt;
    info.flags = 0;
    info.iItem = -1;
    info.iSubItem = 0;
    // A point outside the view sets one flag or two, such as above and to the left, and no item is
    // looked for. Points on the column header count as above, because the view starts below it.
    if (p.y < m_scroll.View().top) info.flags |= LVHT_ABOVE;
    if (p.y >= client.bottom) info.flags |= LVHT_BELOW;
    if (p.x < 0) info.flags |= LVHT_TOLEFT;
    if (p.x >= client.right) info.flags |= LVHT_TORIGHT;
    if (info.flags) return;
    POINT c = m_scroll.ToContent(p);
    // Items are tried in index order and the first one hit wins, also where icons placed by hand
    // overlap.
    for (int i = 0; i < Count(); ++i) {
        Parts parts = ItemParts(i);
        if (!PtInRect(&parts.bounds, c)) continue;
        // The order decides which part is named: state image, then icon, then label. The last case
        // is a point within the bounds but on none of the parts.
        UINT where = PtInRect(&parts.state, c)   ? LVHT_ONITEMSTATEICON
                     : PtInRect(&parts.icon, c)  ? LVHT_ONITEMICON
                     : PtInRect(&parts.label, c) ? LVHT_ONITEMLABEL
                                                 : 0;
        // The other columns of a report row lie outside the label. They hit the item with full row
        // select, or when the caller wants to know the sub item; otherwise a click there falls on
        // empty space.
        if (Report() && !where && (Ex(LVS_EX_FULLROWSELECT) || sub)) where = LVHT_ONITEMLABEL;
        if (!where) continue;
        info.iItem = i;
        info.flags = where;
        if (sub && Report())
            for (int col : ColumnOrder()) {
                // Each column is checked by its displayed span, and the answer is the sub item it
                // shows and not its position or index.
                RECT span = ColumnSpan(col);
                if (c.x >= span.left && c.x < span.right) info.iSubItem = m_columns[static_cast<size_t>(col)].subItem;
            }
        return;
    }
    info.flags = LVHT_NOWHERE;
}

// The item nearest to a content point, looking in a direction (VK_ key or 0 for any).
int ListView::NearestItem(POINT c, UINT direction) const
{
    int best = -1;
    // Distances are compared as squares between middle points, which gives the same order without
    // a square root.
    long bestDistance = 0;
    for (int i = 0; i < Count(); ++i) {
        if (!Shown(i)) continue;
        Parts parts = ItemParts(i);
        POINT mid{(parts.bounds.left + parts.bounds.right) / 2, (parts.bounds.top + parts.bounds.bottom) / 2};
        long dx = mid.x - c.x, dy = mid.y - c.y;
        // An item level with the point along the asked axis does not count as lying ahead, so the
        // search does not answer the item it started from.
        bool ahead = direction == VK_UP      ? dy < 0
                     : direction == VK_DOWN  ? dy > 0
                     : direction == VK_LEFT  ? dx < 0
                     : direction == VK_RIGHT ? dx > 0
                                             : true;
        long distance = dx * dx + dy * dy;
        if (ahead && (best < 0 || distance < bestDistance)) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// The item an insertion at a client point goes before (or after, for the
// last item or the far half of an item): the nearest item in reading order.
int ListView::InsertMarkAt(POINT client, bool* after) const
{
    *after = false;
    if (Count() == 0) return -1;
    POINT c = m_scroll.ToContent(client);
    int nearest = NearestItem(c, 0);
    Parts parts = ItemParts(nearest);
    // Where items run downwards the mark lies between rows, so the upper and lower halves decide;
    // in a grid that runs across, it is the left and right halves.
    bool vertical = Report() || View() == LVS_LIST || (Style() & LVS_ALIGNLEFT);
    *after = vertical ? c.y > (parts.bounds.top + parts.bounds.bottom) / 2
                      : c.x > (parts.bounds.left + parts.bounds.right) / 2;
    return nearest;
}

RECT ListView::InsertMarkRect() const
{
    // The mark is a bar two pixels thick on the edge of the item it belongs to, horizontal where
    // items run downwards and upright otherwise. An empty rectangle means no mark, which
    // PaintInsertMark relies on.
    if (!Valid(m_insertMark.iItem)) return RECT{};
    RECT b = ItemRect(m_insertMark.iItem, LVIR_BOUNDS);
    bool after = m_insertMark.dwFlags & LVIM_AFTER;
    if (Report() || View() == LVS_LIST || (Style() & LVS_ALIGNLEFT)) {
        int y = after ? b.bottom : b.top;
        return RECT{b.left, y - 1, b.right, y + 1};
    }
    int x = after ? b.right : b.left;
    return RECT{x - 1, b.top, x + 1, b.bottom};
}

// ---- Input ----

void ListView::ClickSelect(int index, WPARAM keys)
{
    bool multi = !(Style() & LVS_SINGLESEL);
    // Ctrl and Shift have no effect on the selection of a single-selection list; each click there
    // is a plain one.
    bool ctrl = multi && (keys & MK_CONTROL), shift = multi && (keys & MK_SHIFT);
    // A plain click on empty space clears the selection. With Ctrl or Shift it is kept, so that a
    // near miss does not undo a long choice. The focus stays where it was in both cases.
    if (!Valid(index)) {
        if (!ctrl && !shift) SetStateAll(0, LVIS_SELECTED);
        return;
    }
    // The mark is not moved by a Shift click, so further Shift clicks span ranges from the same
    // start. With the mark at 3, clicking 7 and then 5 leaves 3 to 5 selected.
    if (shift && Valid(m_mark)) {
        SelectRange(m_mark, index);
    } else if (ctrl) {
        SetState(index, State(index, LVIS_SELECTED) ^ LVIS_SELECTED, LVIS_SELECTED);
        m_mark = index;
    } else {
        // The others are cleared first, so the parent sees the deselections before the new
        // selection. The clicked item is skipped, as clearing and setting it again would send
        // needless notifications.
        for (int i = 0; i < Count(); ++i)
            if (i != index) SetState(i, 0, LVIS_SELECTED);
        SetState(index, LVIS_SELECTED, LVIS_SELECTED);
        m_mark = index;
    }
    SetState(index, LVIS_FOCUSED, LVIS_FOCUSED);
}

// Selects exactly the items from a to b, whichever is larger, and deselects the rest. Items
// already in the right state cause no notification.
void ListView::SelectRange(int a, int b)
{
    int lo = std::min(a, b), hi = std::max(a, b);
    for (int i = 0; i < Count(); ++i) SetState(i, (i >= lo && i <= hi) ? LVIS_SELECTED : 0, LVIS_SELECTED);
}

// Works only for the built-in check boxes. With a state image list of its own the program decides
// what the images mean, so false is returned and the caller goes on as for an ordinary click or
// key.
bool ListView::ToggleCheck(int index)
{
    if (!Ex(LVS_EX_CHECKBOXES) || m_images[LVSIL_STATE] || !Valid(index)) return false;
    // The state image number sits above bit 12: 1 is unchecked and 2 is checked. Anything but 2
    // becomes 2, so an item without a state image gets checked.
    UINT image = (State(index, LVIS_STATEIMAGEMASK) >> 12) == 2 ? 1 : 2;
    SetState(index, INDEXTOSTATEIMAGEMASK(static_cast<int>(image)), LVIS_STATEIMAGEMASK);
    return true;
}

void ListView::ButtonDown(POINT p, WPARAM keys, bool dbl)
{
    if (GetFocus() != m_wnd) SetFocus(m_wnd);
    // A new press ends the wait for a label edit. This is how a double click opens the item
    // instead of its editor: its second press arrives before the timer does.
    KillTimer(m_wnd, kEditTimer);
    m_editPending = -1;
    // A collapsible group folds by its button or by a double click on its header.
    if (int g = GroupHeaderAt(p); g >= 0 && (m_groups[static_cast<size_t>(g)].state & LVGS_COLLAPSIBLE)) {
        // The plan holds the header in content coordinates, and it is converted because p is a
        // client point.
        RECT chevron = ChevronRect(m_scroll.ToClient(CurrentPlan().headers[static_cast<size_t>(g)]));
        if (dbl || PtInRect(&chevron, p)) {
            m_groups[static_cast<size_t>(g)].state ^= LVGS_COLLAPSED;
            Relayout();
            return;
        }
    }
    LVHITTESTINFO hit;
    hit.pt = p;
    HitTest(hit, false);
    // A click on the check box changes neither selection nor focus, and no capture is taken, so
    // its release sends no NM_CLICK.
    if (hit.iItem >= 0 && (hit.flags & LVHT_ONITEMSTATEICON) && ToggleCheck(hit.iItem)) return;
    if (dbl) {
        // The double click is answered at once and takes no capture, so ButtonUp ignores the
        // release that follows. Activation is sent in addition when the click was on an item.
        NotifyActivate(NM_DBLCLK, hit.iItem, 0, p);
        if (hit.iItem >= 0) NotifyActivate(LVN_ITEMACTIVATE, hit.iItem, 0, p);
        return;
    }
    // Read before the branches below change the selection. Requiring the focus as well as a
    // selection of one makes sure that the first click on an item just selects it.
    m_pressWasSelected = hit.iItem >= 0 &&
                         State(hit.iItem, LVIS_SELECTED | LVIS_FOCUSED) == (LVIS_SELECTED | LVIS_FOCUSED) &&
                         SelectedCount() == 1;
    m_pressOnLabel = (hit.flags & LVHT_ONITEMLABEL) != 0;
    // Pressing a selected item of a multiple selection keeps the selection
    // until the release, so that the whole selection can be dragged.
    m_pressKept = hit.iItem >= 0 && State(hit.iItem, LVIS_SELECTED) && !(keys & (MK_CONTROL | MK_SHIFT));
    if (m_pressKept)
        SetState(hit.iItem, LVIS_FOCUSED, LVIS_FOCUSED);
    else
        ClickSelect(hit.iItem, keys);
    m_pressed = hit.iItem;
    m_pressAt = p;
    // Keeps the moves and the release coming here when the pointer leaves the window. MouseMove
    // and ButtonUp also take the capture as the sign that a press is under way.
    SetCapture(m_wnd);
}

void ListView::MouseMove(POINT p, WPARAM keys)
{
    if (GetCapture() != m_wnd || !(keys & MK_LBUTTON)) return;
    // Small movements of a hand are no drag. The press stays open until the pointer has gone
    // further than the system's distance on either axis.
    if (std::abs(p.x - m_pressAt.x) <= GetSystemMetrics(SM_CXDRAG) &&
        std::abs(p.y - m_pressAt.y) <= GetSystemMetrics(SM_CYDRAG))
        return;
    // Copied and cleared first, because ReleaseCapture sends WM_CAPTURECHANGED, whose handler
    // resets m_pressed before the call returns.
    int item = m_pressed;
    m_pressed = -1;
    ReleaseCapture();
    // The point is where the button went down, not where the pointer is now, so that a drag image
    // can be lined up with the item. As the capture is gone, the later release counts as no click.
    if (Valid(item)) NotifyItem(LVN_BEGINDRAG, item, 0, 0, 0, 0, m_pressAt);
}

void ListView::ButtonUp(POINT p)
{
    // Without the capture there was no ordinary press: it was a double click, a check box, a
    // group's fold button or a drag that has begun.
    if (GetCapture() != m_wnd) return;
    // Saved for the same reason as in MouseMove: releasing the capture resets the member.
    int item = m_pressed;
    m_pressed = -1;
    ReleaseCapture();
    LVHITTESTINFO hit;
    hit.pt = p;
    HitTest(hit, true);
    // The release on the pressed item of a kept selection selects it alone.
    if (Valid(item) && hit.iItem == item && m_pressKept && SelectedCount() > 1) ClickSelect(item, 0);
    NotifyActivate(NM_CLICK, hit.iItem, hit.iSubItem, p);
    // A second click on the label of the only selected item edits it, once
    // the double-click time has passed without a second click.
    if (Valid(item) && hit.iItem == item && m_pressWasSelected && m_pressOnLabel && (Style() & LVS_EDITLABELS)) {
        m_editPending = item;
        SetTimer(m_wnd, kEditTimer, GetDoubleClickTime(), nullptr);
    }
}

void ListView::RightClick(POINT p, bool dbl)
{
    if (GetFocus() != m_wnd) SetFocus(m_wnd);
    LVHITTESTINFO hit;
    hit.pt = p;
    HitTest(hit, true);
    // A right click on a selected item leaves the whole selection, so a context menu can apply to
    // all of it. On an item not selected it selects that one; on empty space nothing changes.
    if (hit.iItem >= 0 && !State(hit.iItem, LVIS_SELECTED)) ClickSelect(hit.iItem, 0);
    NotifyActivate(dbl ? NM_RDBLCLK : NM_RCLICK, hit.iItem, hit.iSubItem, p);
}

// The item a navigation key moves to from `from`, by the layout.
int ListView::KeyTarget(int from, WPARAM key) const
{
    int n = Count();
    if (n == 0) return -1;
    if (!Valid(from)) return 0;
    // A page in report view is one row less than fits, so the last row of one page remains visible
    // on the next. With 10 rows it moves by 9.
    int page = std::max(1, CountPerPage() - (Report() ? 1 : 0));
    switch (key) {
    case VK_HOME: return 0;
    case VK_END: return n - 1;
    case VK_PRIOR: return std::max(0, from - page);
    case VK_NEXT: return std::min(n - 1, from + page);
    default: break;
    }
    // Grouped items follow their bands, not their indices.
    if (Report() && !GroupView())
        return key == VK_UP ? std::max(0, from - 1) : key == VK_DOWN ? std::min(n - 1, from + 1) : from;
    if (View() == LVS_LIST) {
        int rows = std::max(1, Height(m_scroll.View()) / RowHeight());
        // Left and right change the column by moving a whole column of items. With 10 rows, right
        // goes from item 4 to 14, and the clamp below ends at the last item when there is no such
        // one.
        int step = key == VK_UP ? -1 : key == VK_DOWN ? 1 : key == VK_LEFT ? -rows : rows;
        return std::clamp(from + step, 0, n - 1);
    }
    Parts parts = ItemParts(from);
    POINT mid{(parts.bounds.left + parts.bounds.right) / 2, (parts.bounds.top + parts.bounds.bottom) / 2};
    int best = -1;
    long bestScore = 0;
    for (int i = 0; i < n; ++i) {
        if (i == from || !Shown(i)) continue;
        Parts q = ItemParts(i);
        long dx = (q.bounds.left + q.bounds.right) / 2 - mid.x, dy = (q.bounds.top + q.bounds.bottom) / 2 - mid.y;
        bool ahead = key == VK_UP ? dy < 0 : key == VK_DOWN ? dy > 0 : key == VK_LEFT ? dx < 0 : dx > 0;
        // Along the key's axis first, then across it.
        bool vertical = key == VK_UP || key == VK_DOWN;
        // An offset across the axis costs twice as much as one along it. For the down key, an item
        // straight below by 156 scores 624, one lower by 78 and 75 to the side scores 312 + 600 =
        // 912, so the first is preferred even though it is farther.
        long score = vertical ? std::abs(dy) * 4 + std::abs(dx) * 8 : std::abs(dx) * 4 + std::abs(dy) * 8;
        if (ahead && (best < 0 || score < bestScore)) {
            best = i;
            bestScore = score;
        }
    }
    // Nothing lies ahead, so the answer is the starting item. Next uses this as the sign to stop.
    return best < 0 ? from : best;
}

// The keyboard's counterpart to ClickSelect. Shift extends the range from the mark, Ctrl moves the
// focus and leaves the selection, and a plain key selects the target alone and makes it the new
// mark.
void ListView::MoveFocus(int index, bool shift, bool ctrl)
{
    if (!Valid(index)) return;
    bool multi = !(Style() & LVS_SINGLESEL);
    if (multi && shift) {
        // When there is no mark yet, the range starts at the target and the target becomes the
        // mark.
        if (!Valid(m_mark)) m_mark = index;
        SelectRange(m_mark, index);
    } else if (!(multi && ctrl)) {
        for (int i = 0; i < Count(); ++i)
            if (i != index) SetState(i, 0, LVIS_SELECTED);
        SetState(index, LVIS_SELECTED, LVIS_SELECTED);
        m_mark = index;
    }
    SetState(index, LVIS_FOCUSED, LVIS_FOCUSED);
    m_scroll.EnsureVisible(ItemParts(index).bounds, false);
}

void ListView::KeyDown(WPARAM key)
{
    NMLVKEYDOWN nm;
    nm.wVKey = static_cast<WORD>(key);
    SendNotify(m_wnd, nm.hdr, LVN_KEYDOWN);
    bool shift = GetKeyState(static_cast<int>(VK_SHIFT)) < 0, ctrl = GetKeyState(static_cast<int>(VK_CONTROL)) < 0;
    // Looked up after LVN_KEYDOWN, since the parent may have changed the list or the focus in its
    // handler. With no focus this is -1, from which a navigation key goes to item 0.
    int focus = Next(-1, LVNI_FOCUSED);
    switch (key) {
    case VK_UP:
    case VK_DOWN:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT: MoveFocus(KeyTarget(focus, key), shift, ctrl); break;
    case VK_SPACE:
        if (Valid(focus)) {
            // The space bar toggles the check box if there is one. Without built-in check boxes,
            // Ctrl and space toggles the selection of the focused item, which goes with moving by
            // Ctrl and the arrow keys.
            if (!ToggleCheck(focus) && ctrl)
                SetState(focus, State(focus, LVIS_SELECTED) ^ LVIS_SELECTED, LVIS_SELECTED);
        }
        break;
    case VK_RETURN: {
        NMHDR hdr;
        // NM_RETURN is sent even when no item has the focus; the activation needs one.
        SendNotify(m_wnd, hdr, NM_RETURN);
        if (Valid(focus)) NotifyActivate(LVN_ITEMACTIVATE, focus, 0, POINT{});
        break;
    }
    case kKeyF2:
        if (Valid(focus) && (Style() & LVS_EDITLABELS)) BeginEdit(focus);
        break;
    default: break;
    }
}

// Opens the editor on an item, from the key, the timer or LVM_EDITLABELW. An index outside the
// list, such as -1, closes an open editor without keeping its text. The focus goes to the list and
// the item is scrolled into view before the editor starts, since the editor is placed over the
// visible label.
void ListView::BeginEdit(int index)
{
    KillTimer(m_wnd, kEditTimer);
    m_editPending = -1;
    if (!Valid(index)) {
        m_edit.End(false);
        return;
    }
    if (GetFocus() != m_wnd) SetFocus(m_wnd);
    m_scroll.EnsureVisible(ItemParts(index).bounds, false);
    m_edit.Begin(index, DisplayText(index, 0), m_font);
}

bool ListView::AllowLabelEdit(INT_PTR item)
{
    NMLVDISPINFOW di;
    // A local copy is lent to the parent, which may look at the text or even write to it without
    // changing the item.
    std::u16string text = DisplayText(static_cast<int>(item), 0);
    di.item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
    di.item.iItem = static_cast<int>(item);
    di.item.pszText = text.data();
    di.item.cchTextMax = static_cast<int>(text.size()) + 1;
    di.item.lParam = m_items[static_cast<size_t>(item)].lParam;
    di.item.state = m_items[static_cast<size_t>(item)].state;
    // LVN_BEGINLABELEDIT works by refusal: an answer of TRUE forbids the edit, so it is inverted
    // here.
    return !SendNotify(m_wnd, di.hdr, LVN_BEGINLABELEDITW);
}

bool ListView::EndLabelEdit(INT_PTR item, const std::u16string* text)
{
    // text is null when the edit was cancelled, and pszText is then null as well, which is how the
    // parent tells this from an empty label. The copy gives the parent a buffer it may write to,
    // and what it leaves there is the text that gets stored.
    std::u16string copy = text ? *text : std::u16string();
    NMLVDISPINFOW di;
    di.item.mask = LVIF_TEXT | LVIF_PARAM;
    di.item.iItem = static_cast<int>(item);
    di.item.pszText = text ? copy.data() : nullptr;
    di.item.cchTextMax = text ? static_cast<int>(copy.size()) + 1 : 0;
    di.item.lParam = Valid(static_cast<int>(item)) ? m_items[static_cast<size_t>(item)].lParam : 0;
    // The parent accepts the new label by answering TRUE.
    bool accepted = SendNotify(m_wnd, di.hdr, LVN_ENDLABELEDITW) != 0;
    // A callback item has no stored text to replace; there the parent keeps the new label itself.
    // The index is checked because the parent may have deleted items while it decided.
    if (accepted && text && Valid(static_cast<int>(item)) && !m_items[static_cast<size_t>(item)].callback) {
        LVITEMW set;
        set.mask = LVIF_TEXT;
        set.iItem = static_cast<int>(item);
        set.pszText = copy.data();
        SetItem(set);
    }
    InvalidateItem(static_cast<int>(item));
    return accepted;
}

RECT ListView::LabelRect(INT_PTR item)
{
    if (!Valid(static_cast<int>(item))) return RECT{};
    RECT r = ItemRect(static_cast<int>(item), LVIR_LABEL);
    // In icon view the editor gets a single line's height, whatever number of lines the label
    // takes while it is not being edited.
    if (IconView()) r.bottom = r.top + LineHeight() + 4;
    return r;
}

// ---- Painting ----

void ListView::InvalidateItem(int index)
{
    // Nothing is invalidated while redrawing is switched off, nor for an index outside the list,
    // so callers may pass -1. The margin of 2 covers the frame that PaintImages draws around an
    // icon with border select.
    if (!Valid(index) || !m_redraw) return;
    RECT r = ItemRect(index, LVIR_BOUNDS);
    InflateRect(&r, 2, 2);
    if (IconView()) r.bottom += 4 * LineHeight(); // a focused label may unfold
    InvalidateRect(m_wnd, &r, TRUE);
}

UINT ListView::DrawState(int index) const
{
    // Turns the item's stored state into what is to be shown. A selection is left out while the
    // list has no focus, unless LVS_SHOWSELALWAYS is set, and the focus rectangle appears only in
    // a list that has the focus. The state itself is not changed by this.
    UINT s = State(index, ~0u);
    UINT cd = 0;
    if ((s & LVIS_SELECTED) && (m_focused || (Style() & LVS_SHOWSELALWAYS))) cd |= CDIS_SELECTED;
    if ((s & LVIS_FOCUSED) && m_focused) cd |= CDIS_FOCUS;
    if (s & LVIS_DROPHILITED) cd |= CDIS_DROPHILITED;
    if (index == m_hot) cd |= CDIS_HOT;
    if (!IsWindowEnabled(m_wnd)) cd |= CDIS_DISABLED;
    return cd;
}

void ListView::PaintImages(HDC dc, int index, const Parts& partsContent, bool selected, bool large)
{
    const Item& item = m_items[static_cast<size_t>(index)];
    RECT state = m_scroll.ToClient(partsContent.state), icon = m_scroll.ToClient(partsContent.icon);
    UINT stateImage = (item.state & LVIS_STATEIMAGEMASK) >> 12;
    if (stateImage > 0 && m_images[LVSIL_STATE]) {
        // State images count from 1 because 0 means none, whereas the image list counts from 0.
        ImageList_Draw(m_images[LVSIL_STATE], static_cast<int>(stateImage) - 1, dc, state.left, state.top, ILD_NORMAL);
    } else if (stateImage > 0 && Ex(LVS_EX_CHECKBOXES)) {
        RECT box = state;
        InflateRect(&box, -2, -2);
        // Draws the built-in check box, two pixels smaller on each side than its 16 by 16 place.
        DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_FLAT | (stateImage == 2 ? DFCS_CHECKED : 0));
    }
    HIMAGELIST list = m_images[large ? LVSIL_NORMAL : LVSIL_SMALL];
    int image = DisplayImage(index, 0);
    if (list && image >= 0) {
        // With border select a selected image keeps its colours and gets a frame instead.
        bool border = large && Ex(LVS_EX_BORDERSELECT);
        // Cut items are blended like selected ones, so they look faded until they are pasted. With
        // border select the selection does not blend, but a cut still does.
        bool blend = (selected && !border) || (item.state & LVIS_CUT);
        ImageList_Draw(list, image, dc, icon.left, icon.top,
                       (item.state & LVIS_OVERLAYMASK) | (blend ? ILD_SELECTED : ILD_NORMAL));
        if (border && selected) {
            RECT frame = icon;
            // Two frames of one pixel, one inside the other, give a line two pixels thick that
            // lies just outside the icon.
            InflateRect(&frame, 2, 2);
            HBRUSH brush = GetSysColorBrush(m_focused ? COLOR_HIGHLIGHT : COLOR_BTNSHADOW);
            FrameRect(dc, &frame, brush);
            InflateRect(&frame, -1, -1);
            FrameRect(dc, &frame, brush);
        }
    }
}

void ListView::PaintLabel(HDC dc, const std::u16string& text, RECT r, UINT format, bool selected,
                          const NMLVCUSTOMDRAW& rec)
{
    // A selection without the focus is drawn in the button colours instead of the highlight
    // colours. The parent's colours from custom draw are not used for selected text, so that the
    // selection stays recognisable.
    if (selected) {
        FillRect(dc, &r, GetSysColorBrush(m_focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
        SetTextColor(dc, GetSysColor(m_focused ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT));
    } else {
        // The label's background is filled only when it is a real colour and differs from the
        // list's own, which Paint has already put there. The brush is made for this call and
        // deleted again.
        if (rec.clrTextBk != CLR_NONE && rec.clrTextBk != CLR_DEFAULT && rec.clrTextBk != m_bkColor) {
            HBRUSH brush = CreateSolidBrush(rec.clrTextBk);
            FillRect(dc, &r, brush);
            DeleteObject(brush);
        }
        SetTextColor(dc, rec.clrText == CLR_DEFAULT ? m_textColor : rec.clrText);
    }
    RECT t = r;
    InflateRect(&t, -kLabelMargin, 0);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &t, format | DT_NOPREFIX);
}

void ListView::PaintIconItem(HDC dc, int index, const NMLVCUSTOMDRAW& rec)
{
    Parts parts = ItemParts(index);
    bool selected = rec.nmcd.uItemState & (CDIS_SELECTED | CDIS_DROPHILITED);
    PaintImages(dc, index, parts, selected, IconView());
    std::u16string text = DisplayText(index, 0);
    RECT label = m_scroll.ToClient(parts.label);
    // In icon view the text is centred and broken into lines within the label's rectangle; small
    // icon and list view, and LVS_NOLABELWRAP, use one line that ends in an ellipsis.
    UINT format = IconView() && !(Style() & LVS_NOLABELWRAP)
                      ? (DT_CENTER | DT_WORDBREAK | DT_END_ELLIPSIS | DT_EDITCONTROL)
                      : (DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    if (IsRectEmpty(&label)) return; // hidden labels
    // Under an open editor the label is left out, as the old text would show around the editor's
    // edges.
    if (!(m_edit.Active() && m_edit.Item() == index)) PaintLabel(dc, text, label, format, selected, rec);
    if (rec.nmcd.uItemState & CDIS_FOCUS) DrawFocusRect(dc, &label);
}

// One cell of a report row: column 0 holds the state image, the icon and the
// label; other columns a sub item's text (and image with LVS_EX_SUBITEMIMAGES).
void ListView::PaintCell(HDC dc, int index, int column, const NMLVCUSTOMDRAW& rec)
{
    const Column& col = m_columns[static_cast<size_t>(column)];
    RECT span = ColumnSpan(column);
    RECT row = ItemRect(index, LVIR_BOUNDS);
    // The span is in content coordinates and the row already in client ones, so only left and
    // right are converted.
    RECT cell{span.left - m_scroll.Origin().x + m_scroll.View().left, row.top,
              span.right - m_scroll.Origin().x + m_scroll.View().left, row.bottom};
    bool selected = rec.nmcd.uItemState & (CDIS_SELECTED | CDIS_DROPHILITED);
    UINT align = (col.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT    ? DT_RIGHT
                 : (col.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER ? DT_CENTER
                                                                   : DT_LEFT;
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;
    if (col.subItem == 0) {
        Parts parts = ItemParts(index);
        // A selected full row is highlighted from the icon on (the check box stays as it is).
        if (selected && Ex(LVS_EX_FULLROWSELECT)) {
            RECT from = cell;
            from.left = m_scroll.ToClient(parts.icon).left;
            FillRect(dc, &from, GetSysColorBrush(m_focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
        }
        PaintImages(dc, index, parts, selected, false);
        RECT label = m_scroll.ToClient(parts.label);
        std::u16string text = DisplayText(index, 0);
        if (!Ex(LVS_EX_FULLROWSELECT))
            label.right = std::min<LONG>(label.right, label.left + TextWidth(text) + 2 * kLabelMargin + 4);
        if (!(m_edit.Active() && m_edit.Item() == index))
            PaintLabel(dc, text, label, format | (column == 0 ? DT_LEFT : align), selected, rec);
        return;
    }
    RECT text = cell;
    // PaintLabel moves the text in by kLabelMargin itself, so that much is taken off here and the
    // text ends up kColumnTextMargin from the cell's edge.
    text.left += kColumnTextMargin - kLabelMargin;
    text.right -= kColumnTextMargin - kLabelMargin;
    int image = Ex(LVS_EX_SUBITEMIMAGES) ? DisplayImage(index, col.subItem) : I_IMAGENONE;
    if (image >= 0 && m_images[LVSIL_SMALL]) {
        Size small = ImageSize(LVSIL_SMALL);
        ImageList_Draw(m_images[LVSIL_SMALL], image, dc, text.left, (cell.top + cell.bottom - small.cy) / 2,
                       ILD_NORMAL);
        // The text starts behind the image; the image was drawn at the old left.
        text.left += small.cx + kIconGap;
    }
    // A selected full row is highlighted across the whole cell, not only behind the text.
    bool fullRow = selected && Ex(LVS_EX_FULLROWSELECT);
    if (fullRow) FillRect(dc, &cell, GetSysColorBrush(m_focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
    PaintLabel(dc, DisplayText(index, col.subItem), text, format | align, fullRow, rec);
}

void ListView::PaintOwnerDrawn(HDC dc, int index)
{
    // With LVS_OWNERDRAWFIXED the parent draws whole report rows. It is given the row's rectangle,
    // the state as DrawState shows it and the item's lParam; custom draw and the cell painting are
    // passed over for these rows.
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_LISTVIEW;
    dis.CtlID = static_cast<UINT>(GetDlgCtrlID(m_wnd));
    dis.itemID = static_cast<UINT>(index);
    dis.itemAction = ODA_DRAWENTIRE;
    UINT s = DrawState(index);
    dis.itemState = ((s & CDIS_SELECTED) ? ODS_SELECTED : 0) | ((s & CDIS_FOCUS) ? ODS_FOCUS : 0) |
                    ((s & CDIS_DISABLED) ? ODS_DISABLED : 0);
    dis.hwndItem = m_wnd;
    dis.hDC = dc;
    dis.rcItem = ItemRect(index, LVIR_BOUNDS);
    dis.itemData = static_cast<ULONG_PTR>(m_items[static_cast<size_t>(index)].lParam);
    SendMessageW(GetParent(m_wnd), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

// One item through custom draw: the item stage, then (report view, when the
// parent asked) one stage per sub item.
void ListView::PaintItem(HDC dc, int index, NMLVCUSTOMDRAW& rec, LRESULT answer, CustomDrawPass<NMLVCUSTOMDRAW>& pass)
{
    if (answer & CDRF_SKIPDEFAULT) return;
    // CDRF_NEWFONT says that the parent has selected a font into the DC, which must then be left
    // alone. Otherwise the list's font is selected.
    if (!(answer & CDRF_NEWFONT)) SelectObject(dc, Font());
    if (!Report()) {
        PaintIconItem(dc, index, rec);
        return;
    }
    // The colours the parent chose for the whole item. Each sub item stage starts from them again,
    // so a colour set for one cell does not carry over to the next, although all stages share the
    // one record.
    COLORREF itemText = rec.clrText, itemBk = rec.clrTextBk;
    for (int column : ColumnOrder()) {
        rec.iSubItem = m_columns[static_cast<size_t>(column)].subItem;
        LRESULT sub = CDRF_DODEFAULT;
        if (answer & CDRF_NOTIFYSUBITEMDRAW) {
            RECT r = SubItemRect(index, rec.iSubItem, LVIR_BOUNDS);
            rec.nmcd.rc = r;
            rec.clrText = itemText;
            rec.clrTextBk = itemBk;
            sub = pass.ItemPrePaint(CDDS_ITEMPREPAINT | CDDS_SUBITEM);
            // A font the parent selected for the cell before would otherwise still be in the DC.
            // The list's font is put back unless one of the two answers claims a font.
            if (!(sub & CDRF_NEWFONT) && !(answer & CDRF_NEWFONT)) SelectObject(dc, Font());
        }
        if (!(sub & CDRF_SKIPDEFAULT)) PaintCell(dc, index, column, rec);
        if (answer & CDRF_NOTIFYSUBITEMDRAW) pass.ItemPostPaint(sub, CDDS_ITEMPOSTPAINT | CDDS_SUBITEM);
    }
    // The record goes on to the item's own post-paint stage, which must not name the last column.
    rec.iSubItem = 0;
    // Drawn after all the cells, so that no cell's background covers it.
    if (rec.nmcd.uItemState & CDIS_FOCUS) {
        RECT focus = ItemRect(index, LVIR_SELECTBOUNDS);
        DrawFocusRect(dc, &focus);
    }
}

void ListView::PaintGrid(HDC dc, const RECT& client)
{
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE));
    HGDIOBJ old = SelectObject(dc, pen);
    // Walks from the left end of the content, which lies outside the window once it is scrolled.
    // Each line is the last pixel column within its column.
    int x = m_scroll.View().left - m_scroll.Origin().x;
    for (int column : ColumnOrder()) {
        x += ColumnWidth(column);
        MoveToEx(dc, x - 1, m_scroll.View().top, nullptr);
        LineTo(dc, x - 1, client.bottom);
    }
    int rowH = RowHeight();
    // Starts with the lower edge of the first row in view. With the view's top at 20, an origin of
    // 30 and rows of 20 this is 20 - 10 + 19 = 29, the last pixel line of a row that lies from 10
    // to 30. It goes on to the bottom of the window, also below the last item.
    for (int y = m_scroll.View().top - m_scroll.Origin().y % rowH + rowH - 1; y < client.bottom; y += rowH) {
        // With a small remainder of the row visible, the first line could still fall on the
        // header.
        if (y < m_scroll.View().top) continue;
        MoveToEx(dc, 0, y, nullptr);
        LineTo(dc, client.right, y);
    }
    SelectObject(dc, old);
    DeleteObject(pen);
}

// A header: its text (and subtitle) in the hot-light colour, a line to the
// right end and, for a collapsible group, the button that folds it.
void ListView::PaintGroupHeader(HDC dc, const Group& group, RECT header)
{
    bool collapsible = group.state & LVGS_COLLAPSIBLE;
    RECT text = header;
    InflateRect(&text, -kLabelMargin - 2, 0);
    // Keeps the caption clear of the button at the right end.
    if (collapsible) text.right = ChevronRect(header).left - 4;
    UINT align = (group.align & LVGA_HEADER_CENTER)  ? DT_CENTER
                 : (group.align & LVGA_HEADER_RIGHT) ? DT_RIGHT
                                                     : DT_LEFT;
    std::u16string caption = group.header;
    if (!group.subtitle.empty()) caption += u"  " + group.subtitle;
    SetTextColor(dc, GetSysColor(COLOR_HOTLIGHT));
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &text,
              align | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    // DrawText has cut a long caption to the rectangle, so the width is limited in the same way
    // before the line is placed next to it.
    int textW = std::min(TextWidth(caption), Width(text));
    // The line fills the space the caption leaves: to its right when it is left aligned and to its
    // left when it is right aligned, with 6 pixels between. A centred caption gets no line.
    int lineFrom = align == DT_LEFT ? text.left + textW + 6 : text.left;
    int lineTo = align == DT_RIGHT ? text.right - textW - 6 : text.right;
    int mid = (header.top + header.bottom) / 2;
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HGDIOBJ old = SelectObject(dc, pen);
    if (align != DT_CENTER && lineTo > lineFrom) {
        MoveToEx(dc, lineFrom, mid, nullptr);
        LineTo(dc, lineTo, mid);
    }
    if (collapsible) {
        // Pointing up while open, down while folded.
        RECT b = ChevronRect(header);
        // y grows downwards. With dy -2 the ends lie 2 below the middle and the tip 2 above it,
        // which points up; with 2 it is the other way round.
        int cx = (b.left + b.right) / 2, dy = (group.state & LVGS_COLLAPSED) ? 2 : -2;
        // The shape is drawn twice, one pixel apart, for a thicker stroke.
        for (int k = 0; k < 2; ++k) {
            MoveToEx(dc, cx - 4, mid - dy + k, nullptr);
            LineTo(dc, cx, mid + dy + k);
            LineTo(dc, cx + 4, mid - dy + k);
        }
    }
    SelectObject(dc, old);
    DeleteObject(pen);
}

void ListView::PaintGroups(HDC dc, const RECT& update)
{
    const Plan& plan = CurrentPlan();
    for (size_t g = 0; g < m_groups.size(); ++g) {
        const Group& group = m_groups[g];
        RECT header = m_scroll.ToClient(plan.headers[g]), visible;
        // Only headers that touch the area to be painted are drawn. An empty entry belongs to a
        // group that is not shown or has no header.
        if (!IsRectEmpty(&plan.headers[g]) && IntersectRect(&visible, &header, &update))
            PaintGroupHeader(dc, group, header);
        RECT footer = m_scroll.ToClient(plan.footers[g]);
        if (IsRectEmpty(&plan.footers[g]) || !IntersectRect(&visible, &footer, &update)) continue;
        InflateRect(&footer, -kLabelMargin - 2, 0);
        UINT align = (group.align & LVGA_FOOTER_CENTER)  ? DT_CENTER
                     : (group.align & LVGA_FOOTER_RIGHT) ? DT_RIGHT
                                                         : DT_LEFT;
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        DrawTextW(dc, group.footer.c_str(), static_cast<int>(group.footer.size()), &footer,
                  align | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
}

void ListView::PaintInsertMark(HDC dc)
{
    RECT r = InsertMarkRect();
    if (IsRectEmpty(&r)) return;
    HBRUSH brush = CreateSolidBrush(m_insertMarkColor);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// Paints the background, the groups' headers and footers, the items, the grid and the insertion
// mark, in that order, so the mark lies on top. CustomDrawPass tells the parent about each stage.
// Only what touches the update rectangle is drawn, though each item's position is computed.
void ListView::Paint(HDC dc, const RECT& update)
{
    RECT client;
    GetClientRect(m_wnd, &client);
    if (m_bkColor != CLR_NONE) {
        HBRUSH brush = CreateSolidBrush(m_bkColor);
        FillRect(dc, &update, brush);
        DeleteObject(brush);
    }
    int saved = SaveDC(dc);
    RECT view = m_scroll.View();
    // Keeps rows that are partly scrolled off from painting over the column header.
    IntersectClipRect(dc, view.left, view.top, view.right, view.bottom);
    SelectObject(dc, Font());
    SetBkMode(dc, TRANSPARENT);
    CustomDrawPass<NMLVCUSTOMDRAW> pass(m_wnd, dc, client);
    if (pass.Begin()) {
        if (GroupView()) PaintGroups(dc, update);
        bool ownerDraw = Report() && (Style() & LVS_OWNERDRAWFIXED);
        for (int i = 0; i < Count(); ++i) {
            RECT bounds = ItemRect(i, LVIR_BOUNDS);
            // The label of a focused icon may reach below its bounds; InvalidateItem uses the same
            // allowance, and the two have to agree.
            if (IconView()) bounds.bottom += 4 * LineHeight();
            RECT visible;
            if (!IntersectRect(&visible, &bounds, &update)) continue;
            if (ownerDraw) {
                PaintOwnerDrawn(dc, i);
                continue;
            }
            // One record serves the whole pass. Everything the parent may have changed for the
            // previous item is set again here before the item stage is sent.
            NMLVCUSTOMDRAW& rec = pass.Rec();
            rec.nmcd.dwItemSpec = static_cast<DWORD_PTR>(i);
            rec.nmcd.uItemState = DrawState(i);
            rec.nmcd.lItemlParam = m_items[static_cast<size_t>(i)].lParam;
            rec.nmcd.rc = bounds;
            rec.clrText = m_textColor;
            rec.clrTextBk = m_textBkColor;
            rec.iSubItem = 0;
            // Fonts, colours or clipping that the parent sets for one item are undone afterwards
            // and cannot reach the next.
            int itemSaved = SaveDC(dc);
            LRESULT answer = pass.ItemPrePaint();
            PaintItem(dc, i, rec, answer, pass);
            pass.ItemPostPaint(answer);
            RestoreDC(dc, itemSaved);
        }
        if (Report() && Ex(LVS_EX_GRIDLINES)) PaintGrid(dc, client);
        PaintInsertMark(dc);
    }
    // The items have left their own rectangles in the record; the closing stage concerns the whole
    // client area.
    pass.Rec().nmcd.rc = client;
    pass.End();
    RestoreDC(dc, saved);
}

LRESULT ListView::Handle(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The base class gets the first look. A message it reports as handled ends here with its
    // answer, so the switch below sees only the rest.
    if (LRESULT common = 0; CommonMessage(msg, wParam, &common)) return common;
    switch (msg) {
    case WM_CREATE:
        CreateHeader();
        Layout();
        return 0;
    case WM_SIZE: Layout(); break;
    // The parent hears of each item while the window still exists. Emptying the list afterwards
    // keeps later messages from finding items whose objects the parent has freed.
    case WM_DESTROY:
        KillTimer(m_wnd, kEditTimer);
        NotifyDeleteAll();
        m_items.clear();
        break;
    case WM_STYLECHANGED:
        // A style change can mean another view or alignment, so positions are worked out again and
        // the editor is closed. Changes of the extended window style need neither.
        if (wParam == static_cast<WPARAM>(GWL_STYLE)) {
            m_edit.End(false);
            Relayout();
        }
        return 0;
    case WM_SETFONT:
        m_font = reinterpret_cast<HFONT>(wParam);
        // Every stored width was measured with the old font; all are marked unknown before the
        // layout.
        for (Item& item : m_items) item.labelWidth = -1;
        if (m_header) SendMessageW(m_header, WM_SETFONT, wParam, lParam);
        Relayout();
        return 0;
    case WM_SETFOCUS: {
        m_focused = true;
        // The selection's colours and the focus rectangle depend on m_focused, so the whole list
        // is painted again on gaining and on losing the focus.
        InvalidateRect(m_wnd, nullptr, TRUE);
        NMHDR hdr;
        SendNotify(m_wnd, hdr, NM_SETFOCUS);
        return 0;
    }
    case WM_KILLFOCUS: {
        m_focused = false;
        InvalidateRect(m_wnd, nullptr, TRUE);
        NMHDR hdr;
        SendNotify(m_wnd, hdr, NM_KILLFOCUS);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: ButtonDown(MAKEPOINT(lParam), wParam, msg == WM_LBUTTONDBLCLK); return 0;
    case WM_MOUSEMOVE: MouseMove(MAKEPOINT(lParam), wParam); return 0;
    case WM_LBUTTONUP: ButtonUp(MAKEPOINT(lParam)); return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: RightClick(MAKEPOINT(lParam), msg == WM_RBUTTONDBLCLK); return 0;
    // Another window may take the capture in the middle of a press. The press is then forgotten
    // and causes neither click nor drag.
    case WM_CAPTURECHANGED: m_pressed = -1; return 0;
    case WM_TIMER:
        if (wParam == kEditTimer) {
            // Windows timers repeat, so this one is stopped at its first tick. The pending index
            // is tested because its item may have been deleted during the wait.
            KillTimer(m_wnd, kEditTimer);
            if (Valid(m_editPending)) BeginEdit(m_editPending);
            return 0;
        }
        break;
    case WM_KEYDOWN: KeyDown(wParam); return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_MOUSEWHEEL: m_scroll.OnScrollMessage(msg, wParam, View() == LVS_LIST); return 0;
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        if (hdr && hdr->hwndFrom == m_header && m_header) return FromHeader(*hdr);
        break;
    }
    case WM_COMMAND:
        return 0; // the label editor's EN_ notifications

    // Items
    case LVM_GETITEMCOUNT: return Count();
    // Only reserves memory ahead of a large number of insertions. It creates no items, and the
    // item count stays as it is.
    case LVM_SETITEMCOUNT: m_items.reserve(wParam); return TRUE;
    case LVM_INSERTITEMW: return lParam ? Insert(*reinterpret_cast<const LVITEMW*>(lParam)) : -1;
    case LVM_SETITEMW: return lParam && SetItem(*reinterpret_cast<const LVITEMW*>(lParam));
    case LVM_GETITEMW: return lParam && GetItem(*reinterpret_cast<LVITEMW*>(lParam));
    case LVM_SETITEMTEXTW: {
        if (!lParam) return FALSE;
        // Works on a copy, because the structure is the caller's and const, and the index comes in
        // wParam. The mask is replaced too, so just the text is set whatever the caller left in
        // it.
        LVITEMW item = *reinterpret_cast<const LVITEMW*>(lParam);
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(wParam);
        return SetItem(item);
    }
    case LVM_GETITEMTEXTW: {
        if (!lParam) return 0;
        auto& item = *reinterpret_cast<LVITEMW*>(lParam);
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(wParam);
        if (!GetItem(item) || !item.pszText) return 0;
        // Answers the length of what was copied, which may be less than that of the whole text.
        return static_cast<LRESULT>(base::View(item.pszText).size());
    }
    case LVM_DELETEITEM: return Delete(static_cast<int>(wParam));
    case LVM_DELETEALLITEMS: DeleteAll(); return TRUE;
    case LVM_SETITEMSTATE: {
        if (!lParam) return FALSE;
        const auto& item = *reinterpret_cast<const LVITEMW*>(lParam);
        int index = static_cast<int>(static_cast<INT_PTR>(wParam));
        // An index of -1 means all items. The answer is then TRUE even if the parent refused some
        // of the changes.
        if (index == -1) {
            SetStateAll(item.state, item.stateMask);
            return TRUE;
        }
        return SetState(index, item.state, item.stateMask);
    }
    case LVM_GETITEMSTATE: return State(static_cast<int>(wParam), static_cast<UINT>(lParam));
    case LVM_GETNEXTITEM: return Next(static_cast<int>(static_cast<INT_PTR>(wParam)), static_cast<UINT>(lParam));
    case LVM_GETSELECTEDCOUNT: return SelectedCount();
    case LVM_GETSELECTIONMARK: return m_mark;
    case LVM_SETSELECTIONMARK: {
        int old = m_mark;
        m_mark = Valid(static_cast<int>(lParam)) ? static_cast<int>(lParam) : -1;
        return old;
    }
    case LVM_GETHOTITEM: return m_hot;
    case LVM_SETHOTITEM: {
        int old = m_hot;
        // The index is taken as it is given; InvalidateItem and DrawState cope with one that names
        // no item.
        m_hot = static_cast<int>(static_cast<INT_PTR>(wParam));
        InvalidateItem(old);
        InvalidateItem(m_hot);
        return old;
    }
    case LVM_FINDITEMW:
        return lParam
                   ? Find(static_cast<int>(static_cast<INT_PTR>(wParam)), *reinterpret_cast<const LVFINDINFOW*>(lParam))
                   : -1;
    case LVM_SORTITEMS:
    case LVM_SORTITEMSEX:
        return Sort(reinterpret_cast<PFNLVCOMPARE>(lParam), static_cast<LPARAM>(wParam), msg == LVM_SORTITEMSEX);
    case LVM_GETSTRINGWIDTHW:
        return lParam ? TextWidth(std::u16string(base::View(reinterpret_cast<LPCWSTR>(lParam)))) : 0;
    case LVM_REDRAWITEMS:
        for (int i = static_cast<int>(wParam); i <= static_cast<int>(lParam); ++i) InvalidateItem(i);
        return TRUE;
    case LVM_UPDATE: InvalidateItem(static_cast<int>(wParam)); return TRUE;

    // Geometry
    case LVM_GETITEMRECT: {
        // The rectangle is also the input: left holds the LVIR_ code and is read before the result
        // overwrites it.
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r || !Valid(static_cast<int>(wParam))) return FALSE;
        *r = ItemRect(static_cast<int>(wParam), static_cast<int>(r->left));
        return TRUE;
    }
    case LVM_GETSUBITEMRECT: {
        // Input and output at once, as above: top names the sub item and left the LVIR_ code.
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r || !Valid(static_cast<int>(wParam))) return FALSE;
        *r = SubItemRect(static_cast<int>(wParam), static_cast<int>(r->top), static_cast<int>(r->left));
        return TRUE;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
        if (!lParam) return -1;
        auto& info = *reinterpret_cast<LVHITTESTINFO*>(lParam);
        HitTest(info, msg == LVM_SUBITEMHITTEST);
        return info.iItem;
    }
    case LVM_GETITEMPOSITION: {
        auto* p = reinterpret_cast<POINT*>(lParam);
        if (!p || !Valid(static_cast<int>(wParam))) return FALSE;
        RECT b = ItemRect(static_cast<int>(wParam), LVIR_BOUNDS);
        *p = POINT{b.left, b.top};
        return TRUE;
    }
    case LVM_SETITEMPOSITION: {
        int index = static_cast<int>(wParam);
        // In report and list view the index alone decides the place, so a position cannot be set
        // there.
        if (!Valid(index) || Report() || View() == LVS_LIST) return FALSE;
        Item& item = m_items[static_cast<size_t>(index)];
        item.placed = true;
        // Stored in content coordinates, so the item scrolls along with the others. The area is
        // noted as well, for when the item is arranged again.
        item.pos = m_scroll.ToContent(MAKEPOINT(lParam));
        item.area = AreaAt(item.pos);
        Relayout();
        return TRUE;
    }
    case LVM_ARRANGE:
        // Gives up all positions set by hand; the layout then puts the items back into the grid in
        // index order.
        for (Item& item : m_items) item.placed = false;
        Relayout();
        return TRUE;
    case LVM_GETVIEWRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r) return FALSE;
        SIZE content = m_scroll.Content();
        *r = m_scroll.ToClient(RECT{0, 0, content.cx, content.cy});
        return TRUE;
    }
    case LVM_GETORIGIN: {
        auto* p = reinterpret_cast<POINT*>(lParam);
        if (!p) return FALSE;
        *p = m_scroll.Origin();
        // The origin is filled in either way. The answer says whether it means anything, which in
        // report and list view it does not.
        return !Report() && View() != LVS_LIST;
    }
    case LVM_GETTOPINDEX: return TopIndex();
    case LVM_GETCOUNTPERPAGE: return CountPerPage();
    case LVM_ENSUREVISIBLE:
        if (!Valid(static_cast<int>(wParam))) return FALSE;
        m_scroll.EnsureVisible(ItemParts(static_cast<int>(wParam)).bounds, lParam != 0);
        return TRUE;
    case LVM_SCROLL: {
        // Answers whether the view moved, so that an automatic scroll knows
        // when it reached the end.
        bool moved = m_scroll.ScrollBy(static_cast<int>(static_cast<INT_PTR>(wParam)), static_cast<int>(lParam));
        return moved;
    }
    case LVM_GETITEMSPACING: {
        Size s = wParam ? SmallCell() : IconSpacing();
        return MAKELONG(s.cx, s.cy);
    }
    case LVM_SETICONSPACING: {
        Size old = IconSpacing();
        // Both halves are read as signed numbers, because a negative value asks for the default
        // spacing. Read as unsigned, -1 would be 65535.
        int cx = static_cast<SHORT>(LOWORD(static_cast<DWORD>(lParam))),
            cy = static_cast<SHORT>(HIWORD(static_cast<DWORD>(lParam)));
        m_spacing = cx < 0 || cy < 0 ? Size{} : Size{cx, cy};
        Relayout();
        return MAKELONG(old.cx, old.cy);
    }
    case LVM_INSERTMARKHITTEST: {
        auto* mark = reinterpret_cast<LVINSERTMARK*>(lParam);
        if (!mark || !wParam) return FALSE;
        bool after = false;
        mark->iItem = InsertMarkAt(*reinterpret_cast<const POINT*>(wParam), &after);
        mark->dwFlags = after ? LVIM_AFTER : 0;
        return TRUE;
    }
    case LVM_SETINSERTMARK: {
        auto* mark = reinterpret_cast<const LVINSERTMARK*>(lParam);
        if (!mark) return FALSE;
        // The old mark's place has to be found and invalidated before the item changes, or the old
        // bar would stay on the screen.
        RECT old = InsertMarkRect();
        InvalidateRect(m_wnd, &old, TRUE);
        m_insertMark.iItem = Valid(mark->iItem) ? mark->iItem : -1;
        m_insertMark.dwFlags = mark->dwFlags;
        RECT now = InsertMarkRect();
        InvalidateRect(m_wnd, &now, TRUE);
        return TRUE;
    }
    case LVM_GETINSERTMARK: {
        auto* mark = reinterpret_cast<LVINSERTMARK*>(lParam);
        if (!mark) return FALSE;
        mark->iItem = m_insertMark.iItem;
        mark->dwFlags = m_insertMark.dwFlags;
        return TRUE;
    }
    case LVM_GETINSERTMARKRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r) return 0;
        *r = InsertMarkRect();
        return Valid(m_insertMark.iItem) ? 1 : 0;
    }
    case LVM_SETINSERTMARKCOLOR: {
        COLORREF old = m_insertMarkColor;
        m_insertMarkColor = static_cast<COLORREF>(lParam);
        return static_cast<LRESULT>(old);
    }
    case LVM_GETINSERTMARKCOLOR: return static_cast<LRESULT>(m_insertMarkColor);
    case LVM_SETOUTLINECOLOR: {
        COLORREF old = m_outlineColor;
        m_outlineColor = static_cast<COLORREF>(lParam);
        return static_cast<LRESULT>(old);
    }
    case LVM_GETOUTLINECOLOR: return static_cast<LRESULT>(m_outlineColor);

    // Columns and the header
    case LVM_INSERTCOLUMNW:
        return lParam ? InsertColumn(static_cast<int>(wParam), *reinterpret_cast<const LVCOLUMNW*>(lParam)) : -1;
    case LVM_SETCOLUMNW:
        return lParam && SetColumn(static_cast<int>(wParam), *reinterpret_cast<const LVCOLUMNW*>(lParam));
    case LVM_GETCOLUMNW: return lParam && GetColumn(static_cast<int>(wParam), *reinterpret_cast<LVCOLUMNW*>(lParam));
    case LVM_DELETECOLUMN: return DeleteColumn(static_cast<int>(wParam));
    case LVM_GETCOLUMNWIDTH: return ColumnWidth(static_cast<int>(wParam));
    case LVM_SETCOLUMNWIDTH:
        // The width is the low word, read as signed so that LVSCW_AUTOSIZE and
        // LVSCW_AUTOSIZE_USEHEADER, which are negative, come through.
        return SetColumnWidth(static_cast<int>(wParam), static_cast<SHORT>(LOWORD(static_cast<DWORD>(lParam))));
    case LVM_GETCOLUMNORDERARRAY: return m_header ? SendMessageW(m_header, HDM_GETORDERARRAY, wParam, lParam) : FALSE;
    case LVM_SETCOLUMNORDERARRAY: {
        LRESULT ok = m_header ? SendMessageW(m_header, HDM_SETORDERARRAY, wParam, lParam) : FALSE;
        // Cells are painted in the header's order, so the list is laid out again after the header
        // has taken the new one.
        Relayout();
        return ok;
    }
    case LVM_GETHEADER: return reinterpret_cast<LRESULT>(m_header);

    // Groups
    case LVM_ENABLEGROUPVIEW: {
        bool on = wParam != 0;
        // Answers 0 when nothing changes and 1 when the mode was switched. The scroll position is
        // reset, because a place in one arrangement means nothing in the other.
        if (on == m_groupView) return 0;
        m_groupView = on;
        m_edit.End(false);
        m_scroll.ScrollTo(POINT{0, 0});
        Relayout();
        return 1;
    }
    case LVM_ISGROUPVIEWENABLED: return m_groupView;
    case LVM_INSERTGROUP:
        return lParam ? InsertGroup(static_cast<int>(static_cast<INT_PTR>(wParam)),
                                    *reinterpret_cast<const LVGROUP*>(lParam))
                      : -1;
    case LVM_SETGROUPINFO:
        return lParam && SetGroup(static_cast<int>(wParam), *reinterpret_cast<const LVGROUP*>(lParam))
                   ? static_cast<int>(wParam)
                   : -1;
    case LVM_GETGROUPINFO:
        return lParam && GetGroup(static_cast<int>(wParam), *reinterpret_cast<LVGROUP*>(lParam))
                   ? static_cast<int>(wParam)
                   : -1;
    case LVM_REMOVEGROUP: return RemoveGroup(static_cast<int>(wParam));
    case LVM_REMOVEALLGROUPS:
        m_groups.clear();
        Relayout();
        return 0;
    case LVM_HASGROUP: return GroupIndex(static_cast<int>(wParam)) >= 0;
    case LVM_GETGROUPCOUNT: return static_cast<LRESULT>(m_groups.size());
    case LVM_GETGROUPSTATE: {
        int g = GroupIndex(static_cast<int>(wParam));
        return g < 0 ? 0 : static_cast<LRESULT>(m_groups[static_cast<size_t>(g)].state & static_cast<UINT>(lParam));
    }
    case LVM_GETGROUPRECT: return lParam && GroupRect(static_cast<int>(wParam), *reinterpret_cast<RECT*>(lParam));

    // Work areas
    case LVM_SETWORKAREAS:
        SetWorkAreas(lParam ? static_cast<size_t>(wParam) : 0, reinterpret_cast<const RECT*>(lParam));
        return 0;
    case LVM_GETWORKAREAS: {
        auto* out = reinterpret_cast<RECT*>(lParam);
        // Copies no more than the caller has room for and no more areas than there are.
        if (out) std::copy_n(m_workAreas.begin(), std::min(static_cast<size_t>(wParam), m_workAreas.size()), out);
        return 0;
    }
    case LVM_GETNUMBEROFWORKAREAS:
        if (lParam) *reinterpret_cast<UINT*>(lParam) = static_cast<UINT>(m_workAreas.size());
        return 0;

    // Looks
    case LVM_SETIMAGELIST: {
        int which = static_cast<int>(wParam);
        // The index goes straight into m_images, so a kind of list the view does not keep is
        // turned down here.
        if (which < LVSIL_NORMAL || which > LVSIL_STATE) return 0;
        HIMAGELIST old = m_images[which];
        m_images[which] = reinterpret_cast<HIMAGELIST>(lParam);
        // The header draws the column images from the same small image list, so it has to be told
        // of each change.
        if (which == LVSIL_SMALL && m_header) SendMessageW(m_header, HDM_SETIMAGELIST, 0, lParam);
        Relayout();
        return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETIMAGELIST:
        return static_cast<int>(wParam) >= LVSIL_NORMAL && static_cast<int>(wParam) <= LVSIL_STATE
                   ? reinterpret_cast<LRESULT>(m_images[wParam])
                   : 0;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        DWORD old = m_exStyle;
        // A mask of 0 stands for all bits, so the whole extended style is replaced. With mask
        // LVS_EX_GRIDLINES and lParam 0, just the grid lines are switched off.
        DWORD mask = wParam ? static_cast<DWORD>(wParam) : ~0u;
        m_exStyle = (m_exStyle & ~mask) | (static_cast<DWORD>(lParam) & mask);
        // Check boxes give every item the unchecked state image.
        if ((m_exStyle & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES))
            for (Item& item : m_items)
                if (!(item.state & LVIS_STATEIMAGEMASK)) item.state |= INDEXTOSTATEIMAGEMASK(1);
        // Header dragging is among these bits and has to reach the header's own style.
        SyncHeaderStyle();
        Relayout();
        return static_cast<LRESULT>(old);
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return static_cast<LRESULT>(m_exStyle);
    case LVM_SETBKCOLOR:
        m_bkColor = static_cast<COLORREF>(lParam);
        InvalidateRect(m_wnd, nullptr, TRUE);
        return TRUE;
    case LVM_GETBKCOLOR: return static_cast<LRESULT>(m_bkColor);
    case LVM_SETTEXTCOLOR:
        m_textColor = static_cast<COLORREF>(lParam);
        InvalidateRect(m_wnd, nullptr, TRUE);
        return TRUE;
    case LVM_GETTEXTCOLOR: return static_cast<LRESULT>(m_textColor);
    case LVM_SETTEXTBKCOLOR:
        m_textBkColor = static_cast<COLORREF>(lParam);
        InvalidateRect(m_wnd, nullptr, TRUE);
        return TRUE;
    case LVM_GETTEXTBKCOLOR: return static_cast<LRESULT>(m_textBkColor);
    case LVM_SETHOVERTIME: {
        DWORD old = m_hoverTime;
        m_hoverTime = static_cast<DWORD>(lParam);
        return static_cast<LRESULT>(old);
    }
    case LVM_GETHOVERTIME: return static_cast<LRESULT>(m_hoverTime);

    // Label editing
    case LVM_EDITLABELW:
        BeginEdit(static_cast<int>(static_cast<INT_PTR>(wParam)));
        // Answers the editor's window, so a program can limit or select its text right after
        // starting the edit.
        return reinterpret_cast<LRESULT>(m_edit.Editor());
    case LVM_GETEDITCONTROL: return reinterpret_cast<LRESULT>(m_edit.Editor());
    case LVM_CANCELEDITLABEL: m_edit.End(false); return 0;
    default: break;
    }
    return DefWindowProcW(m_wnd, msg, wParam, lParam);
}

} // namespace

LRESULT ListViewProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return EngineProc<ListView>(wnd, msg, wParam, lParam);
}

} // namespace comctl
