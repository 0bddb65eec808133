// The tree view: items in a hierarchy, each with a label, an image, a
// selected image, a state image (check boxes) and the caller's data; items
// expand and collapse, one of them is the selection (the caret). Buttons and
// lines show the hierarchy; hit tests, item rectangles, sorting, label
// editing, custom draw and the TVN_ notifications are as callers of the
// system class expect. Rows are laid out in pixels and scrolled by pixels.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include "ItemView.h"
#include "base/WString.h"

// One item. Its handle is its address; the control keeps the set of living
// items and refuses any other handle.
struct TREEITEM {
    TREEITEM* parent = nullptr; // the hidden root for top-level items
    // Owns the children, in display order. Every other TREEITEM pointer in the control is a plain
    // one, so removing an element here frees that item and its whole subtree.
    std::vector<std::unique_ptr<TREEITEM>> kids;
    std::u16string text;
    bool callback = false; // the parent gives the text (TVN_GETDISPINFO)
    // Indexes into the normal image list; PaintItem takes the second one while the item has
    // TVIS_SELECTED.
    int image = 0, selectedImage = 0;
    int children = -2; // TVIF_CHILDREN as given; -2: the item's own kids tell
    // TVIS_ bits. Bits 12 to 15 hold the state image index, so a state of 0x2000 means state image
    // 2, the checked box.
    UINT state = 0;
    LPARAM lParam = 0;
    int row = -1;        // index among the shown rows, -1 when hidden
    int labelWidth = -1; // of the shown text; measured by the next layout
};

namespace comctl {
namespace {

// Size in characters, terminator included, of the buffer lent to the parent for a callback text.
constexpr int kMaxText = 260;
constexpr int kLabelMargin = 2; // around a label's text
constexpr int kDefaultIndent = 19;
constexpr int kCheckSize = 16; // the drawn check box without a state image list
constexpr int kButtonSize = 9;
// The same value as the default of TREEITEM::children. It must differ from I_CHILDRENCALLBACK
// (-1), which means that the parent is asked.
constexpr int kAutoChildren = -2;
constexpr UINT_PTR kEditTimer = 42;
// The function key codes are consecutive, so this is the code of F2.
constexpr WPARAM kKeyF2 = VK_F1 + 1;

// Where things are in one row, in content coordinates.
struct Parts {
    // The last four lie side by side from left to right, each starting where the one before ends;
    // row spans them all. A part that isn't shown has zero width, which lets hit testing and
    // painting go through them without special cases.
    RECT row, button, state, icon, label;
};

// The control owns its items through m_root and refers to them elsewhere by plain pointers checked
// against m_live. A notification runs the parent's code, which may delete items before it returns,
// so a pointer held across one has to be checked with Live again before it is used.
class TreeView : public ViewWindow {
public:
    TreeView(HWND wnd, const CREATESTRUCTW& cs);
    ~TreeView();
    LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);

    // LabelEdit::Owner
    bool AllowLabelEdit(INT_PTR item) override;
    bool EndLabelEdit(INT_PTR item, const std::u16string* text) override;
    RECT LabelRect(INT_PTR item) override;

private:
    DWORD Style() const { return static_cast<DWORD>(GetWindowLongW(m_wnd, GWL_STYLE)); }
    // With several bits given, one of them being set is enough.
    bool Has(DWORD bit) const { return (Style() & bit) != 0; }
    HFONT Font() const { return m_font ? m_font : DefaultFont(); }
    // Looks up the address without reading through it, so it can be called with a stale handle or
    // any other value a caller passes in.
    bool Live(HTREEITEM item) const { return item && m_live.count(item) != 0; }
    static TREEITEM* Parent(TREEITEM* item);
    static int Level(const TREEITEM* item);
    static size_t IndexInParent(const TREEITEM* item);
    static TREEITEM* Sibling(TREEITEM* item, int step);

    // Notifications
    void FillItem(TVITEMW& out, TREEITEM* item) const;
    LRESULT NotifyTree(UINT code, UINT action, TREEITEM* oldItem, TREEITEM* newItem, POINT at = {});
    std::u16string DisplayText(TREEITEM* item);
    bool HasChildren(TREEITEM* item);

    // Items
    HTREEITEM Insert(const TVINSERTSTRUCTW& in);
    bool SetItem(const TVITEMW& in);
    bool GetItem(TVITEMW& out);
    bool Delete(HTREEITEM item);
    void DeleteKids(TREEITEM* item);
    void Unlink(TREEITEM* item);
    void NotifyDeleted(TREEITEM* item);
    HTREEITEM Next(HTREEITEM item, UINT code) const;
    bool Sort(HTREEITEM parent, bool recurse, PFNTVCOMPARE compare, LPARAM data);

    // Selection and expansion
    bool Select(TREEITEM* item, UINT action);
    bool SetDropTarget(TREEITEM* item);
    bool Expand(TREEITEM* item, UINT code, bool byUser);
    bool EnsureVisible(TREEITEM* item);
    bool ToggleCheck(TREEITEM* item);

    // Layout
    int ImageWidth(int which) const;
    int ImageHeight(int which) const;
    int StateWidth() const;
    int DefaultItemHeight() const;
    // A height set by the program wins; otherwise the height is worked out anew on each call, so
    // it follows font, image lists and style. Row positions are multiples of it, so a change needs
    // a Relayout.
    int RowHeight() const { return m_itemHeight > 0 ? m_itemHeight : DefaultItemHeight(); }
    int TextWidth(const std::u16string& text) const;
    int Columns(const TREEITEM* item) const;
    Parts ItemParts(const TREEITEM* item) const;
    void CollectRows(TREEITEM* item);
    void Layout() override;
    void HitTest(TVHITTESTINFO& info) const;
    TREEITEM* RowItem(int row) const
    {
        return row >= 0 && row < static_cast<int>(m_rows.size()) ? m_rows[static_cast<size_t>(row)] : nullptr;
    }
    // Counts the rows that fit completely, but at least one: a view 100 pixels high with rows of
    // 18 gives 5.
    int VisibleCount() const { return std::max(1, Height(m_scroll.View()) / RowHeight()); }

    // Input
    void ButtonDown(POINT p, bool dbl);
    void MouseMove(POINT p, WPARAM keys);
    void ButtonUp(POINT p);
    void RightClick();
    void KeyDown(WPARAM key);
    void BeginEdit(TREEITEM* item);

    // Painting
    void Paint(HDC dc, const RECT& update) override;
    UINT DrawState(const TREEITEM* item) const;
    void PaintLines(HDC dc, const TREEITEM* item, const Parts& parts);
    void PaintButton(HDC dc, const RECT& cell, bool expanded);
    void PaintItem(HDC dc, TREEITEM* item, const NMTVCUSTOMDRAW& rec);

    // The hidden parent of the top-level items. It isn't in m_live, so code that accepts TVI_ROOT
    // has to map it here before it tests a handle.
    TREEITEM m_root;
    // Insert adds to it and Unlink takes away, in step with the tree; its size is the answer to
    // TVM_GETCOUNT.
    std::unordered_set<const TREEITEM*> m_live;
    // The shown items from top to bottom, rebuilt by Layout. An item at index i has row == i.
    std::vector<TREEITEM*> m_rows;
    // Doesn't own the item. Select keeps it in step with the TVIS_SELECTED bit, and Unlink clears
    // it when the item goes.
    TREEITEM* m_caret = nullptr;
    TREEITEM* m_dropTarget = nullptr;
    HIMAGELIST m_images[3] = {}; // normal, (unused), state
    int m_indent = kDefaultIndent;
    int m_itemHeight = -1; // set by the program; -1 = from the font and images
    // CLR_DEFAULT stands for a system colour that is looked up at paint time, so a change of the
    // system colours shows at the next paint.
    COLORREF m_bkColor = CLR_DEFAULT, m_textColor = CLR_DEFAULT, m_lineColor = CLR_DEFAULT;
    PixelScroll m_scroll;
    LabelEdit m_edit;
    bool m_focused = false;
    // Set before the items are deleted at WM_DESTROY, so that Delete doesn't move the selection
    // from item to item on the way.
    bool m_destroying = false;
    // A press on an item waits to become a click, a drag or a label edit.
    TREEITEM* m_pressed = nullptr;
    POINT m_pressAt{};
    // Taken before the press changes the selection; afterwards the pressed item would look as if
    // it had been selected all along.
    bool m_pressWasCaret = false;
    bool m_pressOnLabel = false;
    // The item whose edit starts when kEditTimer fires; another press cancels it.
    TREEITEM* m_editPending = nullptr;
};

TreeView::TreeView(HWND wnd, const CREATESTRUCTW&) : ViewWindow(wnd), m_scroll(wnd), m_edit(wnd, *this)
{
    // Scrolling moves the rows under an open label editor, so the editor has to be placed again.
    m_scroll.moved = [this](POINT) { m_edit.Place(); };
}

// The image lists stay the caller's, as the system class leaves them.
TreeView::~TreeView() = default;

// Gives null for a top-level item: its parent is the hidden root, which has no parent itself. This
// keeps the root from reaching callers and ends the walks up the tree.
TREEITEM* TreeView::Parent(TREEITEM* item)
{
    return item->parent && item->parent->parent ? item->parent : nullptr;
}

int TreeView::Level(const TREEITEM* item)
{
    // Starts at -1 because the loop also counts the hidden root: a top-level item gets 0, its
    // child 1.
    int level = -1;
    for (const TREEITEM* p = item->parent; p; p = p->parent) ++level;
    return level;
}

size_t TreeView::IndexInParent(const TREEITEM* item)
{
    // A linear search, so its cost grows with the number of siblings. The item must be in its
    // parent's list; otherwise the result is the list's size.
    const auto& kids = item->parent->kids;
    return static_cast<size_t>(
        std::find_if(kids.begin(), kids.end(), [item](const auto& k) { return k.get() == item; }) - kids.begin());
}

TREEITEM* TreeView::Sibling(TREEITEM* item, int step)
{
    auto& kids = item->parent->kids;
    // Signed, so that the step before the first child gives -1 and can be tested. Index 0 with
    // step -1 yields null, as does a step past the last child.
    auto at = static_cast<long>(IndexInParent(item)) + step;
    return at >= 0 && at < static_cast<long>(kids.size()) ? kids[static_cast<size_t>(at)].get() : nullptr;
}

// ---- Notifications ----

void TreeView::FillItem(TVITEMW& out, TREEITEM* item) const
{
    // The text is left out of the mask; callers that supply one add TVIF_TEXT themselves.
    out.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
    out.hItem = item;
    // A missing item, such as the old one when nothing was selected, is reported as a null handle
    // with zero state and data.
    out.state = item ? item->state : 0;
    out.stateMask = ~0u;
    out.lParam = item ? item->lParam : 0;
}

// Returns the parent's answer. For TVN_SELCHANGING and TVN_ITEMEXPANDING the callers take a
// nonzero answer as a refusal.
LRESULT TreeView::NotifyTree(UINT code, UINT action, TREEITEM* oldItem, TREEITEM* newItem, POINT at)
{
    NMTREEVIEWW nm;
    nm.action = action;
    FillItem(nm.itemOld, oldItem);
    FillItem(nm.itemNew, newItem);
    nm.ptDrag = at;
    return SendNotify(m_wnd, nm.hdr, code);
}

// A callback text is asked of the parent, which may answer in the buffer or
// with a pointer of its own.
std::u16string TreeView::DisplayText(TREEITEM* item)
{
    if (!item->callback) return item->text;
    // Zeroed, so a parent that doesn't answer gives an empty text.
    char16_t buffer[kMaxText] = {};
    NMTVDISPINFOW di;
    di.item.mask = TVIF_TEXT;
    di.item.hItem = item;
    di.item.pszText = buffer;
    di.item.cchTextMax = kMaxText;
    di.item.lParam = item->lParam;
    di.item.state = item->state;
    SendNotify(m_wnd, di.hdr, TVN_GETDISPINFOW);
    // The parent may have deleted the item while it was asked. The callback marker is a special
    // value and no address, so it must not be read as a string either.
    if (!Live(item) || !di.item.pszText || di.item.pszText == LPSTR_TEXTCALLBACKW) return {};
    // Copied at once, since the text may lie in the local buffer, which ends with this call.
    return std::u16string(base::View(di.item.pszText));
}

bool TreeView::HasChildren(TREEITEM* item)
{
    // Real children decide first. Without any, the count given by the caller holds: 1 shows a
    // button on an item that is still empty, the default -2 shows none, and I_CHILDRENCALLBACK
    // asks the parent each time.
    if (!item->kids.empty()) return true;
    if (item->children != I_CHILDRENCALLBACK) return item->children > 0;
    NMTVDISPINFOW di;
    di.item.mask = TVIF_CHILDREN;
    di.item.hItem = item;
    di.item.lParam = item->lParam;
    SendNotify(m_wnd, di.hdr, TVN_GETDISPINFOW);
    return di.item.cChildren > 0;
}

// ---- Items ----

HTREEITEM TreeView::Insert(const TVINSERTSTRUCTW& in)
{
    // TVI_ROOT is a marker and not an item's address, so it is sorted out before the Live test,
    // which would refuse it.
    TREEITEM* parent = (in.hParent == nullptr || in.hParent == TVI_ROOT) ? &m_root : in.hParent;
    if (parent != &m_root && !Live(parent)) return nullptr;
    auto made = std::make_unique<TREEITEM>();
    const TVITEMW& it = in.item;
    if ((it.mask & TVIF_TEXT) && it.pszText) {
        // The marker is compared and not read; such an item keeps an empty text and DisplayText
        // asks for it later.
        made->callback = it.pszText == LPSTR_TEXTCALLBACKW;
        if (!made->callback) made->text = std::u16string(base::View(it.pszText));
    }
    if (it.mask & TVIF_IMAGE) made->image = it.iImage;
    if (it.mask & TVIF_SELECTEDIMAGE) made->selectedImage = it.iSelectedImage;
    if (it.mask & TVIF_PARAM) made->lParam = it.lParam;
    if (it.mask & TVIF_CHILDREN) made->children = it.cChildren;
    // The selection is changed through Select alone, so that bit is dropped here. Without
    // TVIS_EXPANDEDONCE the first later expansion is still announced to the parent.
    if (it.mask & TVIF_STATE) made->state = it.state & it.stateMask & ~(TVIS_SELECTED | TVIS_EXPANDEDONCE);
    // Check boxes give every item the unchecked state image.
    if (Has(TVS_CHECKBOXES) && !(made->state & TVIS_STATEIMAGEMASK)) made->state |= INDEXTOSTATEIMAGEMASK(1);
    made->parent = parent;

    auto& kids = parent->kids;
    // The end of the list is the default place, and it stays so for TVI_LAST, null, an unknown
    // handle or an item with another parent.
    size_t at = kids.size();
    HTREEITEM after = in.hInsertAfter;
    if (after == TVI_FIRST) {
        at = 0;
    } else if (after == TVI_SORT) {
        // A binary search, which relies on the siblings being in order already. An equal text goes
        // after those present: "b" into "a", "b", "c" lands at index 2. Callback items take part
        // with their empty stored text.
        at = static_cast<size_t>(std::upper_bound(kids.begin(), kids.end(), made->text,
                                                  [](const std::u16string& t, const auto& k) {
                                                      return base::WStrICmp(t.c_str(), k->text.c_str()) < 0;
                                                  }) -
                                 kids.begin());
    } else if (after != TVI_LAST && after != nullptr && Live(after) && after->parent == parent) {
        at = IndexInParent(after) + 1;
    }
    // A child makes its parent one that has children, whatever it said before.
    if (parent->children == 0) parent->children = kAutoChildren;
    // The raw pointer is taken first, because the move in the next step leaves made empty.
    TREEITEM* item = made.get();
    kids.insert(kids.begin() + static_cast<long>(at), std::move(made));
    // From here on the handle is accepted by the other methods.
    m_live.insert(item);
    Relayout();
    return item;
}

// Changes the fields named in the mask and no others. An unknown handle fails without touching
// anything.
bool TreeView::SetItem(const TVITEMW& in)
{
    TREEITEM* item = in.hItem;
    if (!Live(item)) return false;
    // A null text pointer leaves the label as it is, even with TVIF_TEXT set.
    if ((in.mask & TVIF_TEXT) && in.pszText) {
        item->callback = in.pszText == LPSTR_TEXTCALLBACKW;
        item->text = item->callback ? std::u16string() : std::u16string(base::View(in.pszText));
        // Marks the width as unknown, so that the next Layout measures the new text.
        item->labelWidth = -1;
    }
    if (in.mask & TVIF_IMAGE) item->image = in.iImage;
    if (in.mask & TVIF_SELECTEDIMAGE) item->selectedImage = in.iSelectedImage;
    if (in.mask & TVIF_PARAM) item->lParam = in.lParam;
    if (in.mask & TVIF_CHILDREN) item->children = in.cChildren;
    if (in.mask & TVIF_STATE) {
        // The selection belongs to TVM_SELECTITEM; the other bits are the caller's.
        UINT mask = in.stateMask & ~TVIS_SELECTED;
        // Replaces the masked bits and keeps the rest: state 0x1020 with mask 0xF000 and new state
        // 0x2000 becomes 0x2020. Setting TVIS_EXPANDED this way shows or hides the children
        // through the Relayout below, without the notifications that Expand sends.
        item->state = (item->state & ~mask) | (in.state & mask);
        if (mask & TVIS_BOLD) item->labelWidth = -1;
    }
    Relayout();
    return true;
}

bool TreeView::GetItem(TVITEMW& out)
{
    TREEITEM* item = out.hItem;
    if (!Live(item)) return false;
    if ((out.mask & TVIF_TEXT) && out.pszText && out.cchTextMax > 0) {
        std::u16string text = DisplayText(item);
        // DisplayText may have asked the parent, which may have deleted the item; the fields below
        // must not be read then.
        if (!Live(item)) return false;
        // Leaves room for the terminator: with cchTextMax 5, "Folder" is cut to "Fold" and a zero.
        size_t n = std::min(text.size(), static_cast<size_t>(out.cchTextMax - 1));
        std::copy_n(text.begin(), n, out.pszText);
        out.pszText[n] = 0;
    }
    if (out.mask & TVIF_IMAGE) out.iImage = item->image;
    if (out.mask & TVIF_SELECTEDIMAGE) out.iSelectedImage = item->selectedImage;
    if (out.mask & TVIF_PARAM) out.lParam = item->lParam;
    if (out.mask & TVIF_STATE) out.state = item->state & out.stateMask;
    // In automatic mode the real children give 0 or 1. A value given by the caller is returned as
    // it was given, I_CHILDRENCALLBACK included, without asking the parent.
    if (out.mask & TVIF_CHILDREN)
        out.cChildren = item->children == kAutoChildren ? (item->kids.empty() ? 0 : 1) : item->children;
    return true;
}

// The parent hears of every item that goes, the children before their parent.
void TreeView::NotifyDeleted(TREEITEM* item)
{
    // Works through the subtree depth first. The items are still live and linked at this point, so
    // the parent can query them while it is told.
    for (auto& kid : item->kids) NotifyDeleted(kid.get());
    NotifyTree(TVN_DELETEITEMW, 0, item, nullptr);
}

// Forgets an item and its descendants (their handles stop being valid) and
// takes it out of its parent.
void TreeView::Unlink(TREEITEM* item)
{
    // An explicit stack visits the item and all its descendants, so every plain pointer to one of
    // them is cleared before the memory goes.
    std::vector<TREEITEM*> stack{item};
    while (!stack.empty()) {
        TREEITEM* t = stack.back();
        stack.pop_back();
        // An edit of the item ends as cancelled, told while the item still lives.
        if (m_edit.Active() && m_edit.Item() == reinterpret_cast<INT_PTR>(t)) m_edit.End(false);
        m_live.erase(t);
        if (t == m_caret) m_caret = nullptr;
        if (t == m_dropTarget) m_dropTarget = nullptr;
        if (t == m_pressed) m_pressed = nullptr;
        if (t == m_editPending) m_editPending = nullptr;
        for (auto& kid : t->kids) stack.push_back(kid.get());
    }
    auto& kids = item->parent->kids;
    // Destroys the item and, through its kids, the whole subtree. It has to come last: the index
    // search above still reads the item, and the pointer is invalid afterwards.
    kids.erase(kids.begin() + static_cast<long>(IndexInParent(item)));
}

// Goes in a fixed order: move the selection away, tell the parent, unlink, lay out. The first two
// steps run the parent's code and are each followed by a Live test.
bool TreeView::Delete(HTREEITEM item)
{
    if (item == nullptr || item == TVI_ROOT) {
        DeleteKids(&m_root);
        return true;
    }
    if (!Live(item)) return false;
    // The selection moves on before its item goes: to the next sibling, the
    // previous one or the parent.
    bool caretInside = false;
    // Climbs from the selection towards the root, so it finds the item both when it is selected
    // itself and when it is an ancestor of the selected one.
    for (TREEITEM* c = m_caret; c; c = c->parent) caretInside = caretInside || c == item;
    if (caretInside && !m_destroying) {
        TREEITEM* next = Sibling(item, 1);
        if (!next) next = Sibling(item, -1);
        // Parent gives null for a top-level item, so deleting the last of them clears the
        // selection.
        if (!next) next = Parent(item);
        Select(next, TVC_UNKNOWN);
        // The parent deleted the item during the selection change. What was asked for is done,
        // hence TRUE.
        if (!Live(item)) return true;
        // A refused change leaves no selection rather than a dangling one.
        for (TREEITEM* c = m_caret; c; c = c->parent)
            if (c == item) m_caret = nullptr;
    }
    NotifyDeleted(item);
    if (!Live(item)) return true; // the parent deleted it while it was told
    Unlink(item);
    Relayout();
    return true;
}

void TreeView::DeleteKids(TREEITEM* item)
{
    // Reads the list anew in each round, because the notifications inside Delete may change it.
    // Going from the back spares the vector from shifting the remaining children.
    while (!item->kids.empty()) {
        TREEITEM* kid = item->kids.back().get();
        // Without this a child that can't be deleted would keep the loop running for ever.
        if (!Delete(kid)) break;
    }
}

HTREEITEM TreeView::Next(HTREEITEM item, UINT code) const
{
    auto first = [](const TREEITEM* t) -> TREEITEM* { return t->kids.empty() ? nullptr : t->kids.front().get(); };
    // These codes don't depend on the item passed in, so they are answered before the handle is
    // tested; callers may pass null with them.
    switch (code) {
    case TVGN_ROOT: return first(&m_root);
    case TVGN_CARET: return m_caret;
    case TVGN_DROPHILITE: return m_dropTarget;
    // The row cut by the upper edge counts: a scroll position of 45 with rows of 20 gives row 2.
    case TVGN_FIRSTVISIBLE: return RowItem(m_scroll.Origin().y / RowHeight());
    // The last row of the expanded tree, whether or not it is scrolled into the window.
    case TVGN_LASTVISIBLE: return m_rows.empty() ? nullptr : m_rows.back();
    default: break;
    }
    if (!Live(item)) return nullptr;
    switch (code) {
    case TVGN_NEXT: return Sibling(item, 1);
    case TVGN_PREVIOUS: return Sibling(item, -1);
    case TVGN_PARENT: return Parent(item);
    case TVGN_CHILD: return first(item);
    // A hidden item has row -1; without this test, the step to the next one would wrongly give row
    // 0.
    case TVGN_NEXTVISIBLE: return item->row >= 0 ? RowItem(item->row + 1) : nullptr;
    case TVGN_PREVIOUSVISIBLE: return item->row >= 0 ? RowItem(item->row - 1) : nullptr;
    default: return nullptr;
    }
}

bool TreeView::Sort(HTREEITEM parentIn, bool recurse, PFNTVCOMPARE compare, LPARAM data)
{
    TREEITEM* parent = (parentIn == nullptr || parentIn == TVI_ROOT) ? &m_root : parentIn;
    if (parent != &m_root && !Live(parent)) return false;
    // Stable, so children that compare equal keep their order. The callback gets the items' lParam
    // values and not their handles. Without a callback the stored texts are compared regardless of
    // case, and items with a callback text count as empty.
    std::stable_sort(parent->kids.begin(), parent->kids.end(), [&](const auto& a, const auto& b) {
        return compare ? compare(a->lParam, b->lParam, data) < 0 : base::WStrICmp(a->text.c_str(), b->text.c_str()) < 0;
    });
    if (recurse)
        for (auto& kid : parent->kids) Sort(kid.get(), true, compare, data);
    // Sorting changes the order of the children only; m_rows and the row numbers keep the old
    // order until the next layout.
    Relayout();
    return true;
}

// ---- Selection and expansion ----

bool TreeView::Select(TREEITEM* item, UINT action)
{
    if (item && !Live(item)) return false;
    // Selecting the current item again sends no notifications and just scrolls it into view.
    if (item == m_caret) {
        if (item) EnsureVisible(item);
        return true;
    }
    // The parent may refuse the change, or delete items while it is asked.
    if (NotifyTree(TVN_SELCHANGINGW, action, m_caret, item)) return false;
    // Checked after the question to the parent and before either item's state is written.
    if ((item && !Live(item)) || (m_caret && !Live(m_caret))) return false;
    TREEITEM* old = m_caret;
    // The bit moves together with m_caret, so one item at most carries it on the strength of this
    // method.
    if (old) old->state &= ~TVIS_SELECTED;
    m_caret = item;
    if (item) {
        item->state |= TVIS_SELECTED;
        EnsureVisible(item);
    }
    InvalidateRect(m_wnd, nullptr, TRUE);
    // EnsureVisible may have expanded ancestors and so run the parent's code again. Items that are
    // gone by now are reported as null; testing old is possible because Live doesn't read through
    // the pointer.
    NotifyTree(TVN_SELCHANGEDW, action, Live(old) ? old : nullptr, Live(item) ? item : nullptr);
    return true;
}

// Unlike Select, this asks nobody and sends no notification. Null takes the highlight away.
bool TreeView::SetDropTarget(TREEITEM* item)
{
    if (item && !Live(item)) return false;
    if (m_dropTarget) m_dropTarget->state &= ~TVIS_DROPHILITED;
    m_dropTarget = item;
    if (item) item->state |= TVIS_DROPHILITED;
    InvalidateRect(m_wnd, nullptr, TRUE);
    return true;
}

// Expands, collapses or toggles an item. The parent hears of it before
// (TVN_ITEMEXPANDING, which it may refuse) and after; a program's request
// for an item that was expanded once already passes without a word, as the
// system does.
bool TreeView::Expand(TREEITEM* item, UINT code, bool byUser)
{
    if (!Live(item)) return false;
    // TVE_TOGGLE (3) is TVE_COLLAPSE (1) and TVE_EXPAND (2) together, so it also serves as the
    // mask that removes flags: TVE_COLLAPSE with TVE_COLLAPSERESET, 0x8001, gives 1.
    UINT what = code & TVE_TOGGLE;
    bool expanded = item->state & TVIS_EXPANDED;
    if (what == TVE_TOGGLE) what = expanded ? TVE_COLLAPSE : TVE_EXPAND;
    if (what == 0) return false;
    bool expand = what == TVE_EXPAND;
    if (expand && !HasChildren(item)) return false;
    // A user's action is announced each time, a program's request only until the item has been
    // expanded once. Collapse with reset clears that mark again.
    bool tell = byUser || !(item->state & TVIS_EXPANDEDONCE);
    // The item is already as wanted. A reset goes on all the same, because it also has to remove
    // the children of a collapsed item.
    if (expand == expanded && !(code & TVE_COLLAPSERESET)) return true;
    if (tell && (NotifyTree(TVN_ITEMEXPANDINGW, what, nullptr, item) || !Live(item))) return false;
    if (expand) {
        item->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
    } else {
        item->state &= ~TVIS_EXPANDED;
        // A collapsed item takes the selection of its hidden descendants.
        for (TREEITEM* c = m_caret ? m_caret->parent : nullptr; c; c = c->parent)
            if (c == item) {
                // Select notifies the parent, so the item is tested again before the code below
                // goes on with it.
                Select(item, TVC_UNKNOWN);
                break;
            }
        if (!Live(item)) return false;
        if (code & TVE_COLLAPSERESET) {
            // A reset throws the children away and forgets that the item was expanded, so the next
            // expansion tells the parent again, which can then fill in new children.
            DeleteKids(item);
            if (!Live(item)) return false;
            item->state &= ~TVIS_EXPANDEDONCE;
        }
    }
    Relayout();
    // Sent after the new state is in place, so a parent that queries the item sees the result.
    if (tell) NotifyTree(TVN_ITEMEXPANDEDW, what, nullptr, item);
    return true;
}

// The result tells whether an ancestor had to be expanded, not whether the item can be seen: an
// item that was merely scrolled into view gives false.
bool TreeView::EnsureVisible(TREEITEM* item)
{
    if (!Live(item)) return false;
    bool expandedAny = false;
    for (TREEITEM* p = Parent(item); p; p = Parent(p))
        if (!(p->state & TVIS_EXPANDED)) {
            Expand(p, TVE_EXPAND, false);
            expandedAny = true;
        }
    // Expanding may have deleted the item, or the parent may have refused it. A hidden item has no
    // row to scroll to.
    if (!Live(item) || item->row < 0) return false;
    RECT row = ItemParts(item).row;
    row.right = row.left + 1; // scroll rows only; the horizontal position stays
    m_scroll.EnsureVisible(row, false);
    return expandedAny;
}

// A click on a check box (or the space bar) turns the state image between
// unchecked (1) and checked (2), as the system does for TVS_CHECKBOXES.
bool TreeView::ToggleCheck(TREEITEM* item)
{
    if (!Live(item) || !Has(TVS_CHECKBOXES)) return false;
    // The state image sits in bits 12 to 15: 0x2000 gives 2 and turns into 1, 0x1000 gives 1 and
    // turns into 2. An index other than 2 becomes 2, so an item without a box is checked by the
    // first toggle.
    UINT image = (item->state & TVIS_STATEIMAGEMASK) >> 12;
    item->state = (item->state & ~TVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(image == 2 ? 1 : 2);
    RECT r = m_scroll.ToClient(ItemParts(item).row);
    InvalidateRect(m_wnd, &r, TRUE);
    return true;
}

// ---- Layout ----

int TreeView::ImageWidth(int which) const
{
    int cx = 0, cy = 0;
    // Without an image list the width is 0, so the icon column vanishes from the layout.
    return m_images[which] && ImageList_GetIconSize(m_images[which], &cx, &cy) ? cx : 0;
}

int TreeView::ImageHeight(int which) const
{
    int cx = 0, cy = 0;
    return m_images[which] && ImageList_GetIconSize(m_images[which], &cx, &cy) ? cy : 0;
}

int TreeView::StateWidth() const
{
    // A state image list takes precedence over the drawn check boxes, also when the style asks for
    // them.
    if (m_images[TVSIL_STATE]) return ImageWidth(TVSIL_STATE);
    return Has(TVS_CHECKBOXES) ? kCheckSize : 0;
}

int TreeView::DefaultItemHeight() const
{
    // The tallest of text and images decides, with a little space added so that neighbouring rows
    // don't touch.
    int h = std::max({FontLineHeight(m_font) + 3, ImageHeight(TVSIL_NORMAL) + 1, ImageHeight(TVSIL_STATE) + 1,
                      Has(TVS_CHECKBOXES) ? kCheckSize + 1 : 0});
    // Rounds up to an even number: 17 becomes 18, and 18 stays 18.
    return Has(TVS_NONEVENHEIGHT) ? h : (h + 1) & ~1;
}

int TreeView::TextWidth(const std::u16string& text) const
{
    HDC dc = GetDC(m_wnd);
    HGDIOBJ old = SelectObject(dc, Font());
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    // The DC's own font goes back in before the DC is released.
    SelectObject(dc, old);
    ReleaseDC(m_wnd, dc);
    return size.cx;
}

// Indent columns left of an item's images: one per level, and one more for
// the top level's buttons and lines when the style puts them at the root.
int TreeView::Columns(const TREEITEM* item) const
{
    // TVS_LINESATROOT counts only together with lines or buttons. An item at level 1 then has 2
    // columns, which at the default indent of 19 puts its images at x = 38.
    bool rootColumn = Has(TVS_LINESATROOT) && Has(TVS_HASLINES | TVS_HASBUTTONS);
    return Level(item) + (rootColumn ? 1 : 0);
}

// Needs a shown item, since top is computed from its row. With row 3, height 18, indent 19, one
// column, icons 16 wide and a text of 40, the button is at 0 to 19, the icon at 19 to 35 and the
// label at 35 to 79, all of them between y = 54 and 72.
Parts TreeView::ItemParts(const TREEITEM* item) const
{
    Parts p;
    int h = RowHeight();
    int top = item->row * h, bottom = top + h;
    int x = Columns(item) * m_indent;
    // A row spans the content and the client area, as the system's item rectangle does.
    p.row = RECT{0, top,
                 std::max({x, static_cast<int>(m_scroll.Content().cx),
                           Width(m_scroll.View()) + static_cast<int>(m_scroll.Origin().x)}),
                 bottom};
    // The button uses the last indent column. An item without one gets a zero-width button, which
    // painting and hit testing take as no button.
    p.button = x > 0 ? RECT{x - m_indent, top, x, bottom} : RECT{x, top, x, bottom};
    // An item without a state image keeps no space for one, so its icon moves left compared with
    // siblings that have one.
    bool stateShown = StateWidth() > 0 && (item->state & TVIS_STATEIMAGEMASK);
    int stateW = stateShown ? StateWidth() : 0;
    p.state = RECT{x, top, x + stateW, bottom};
    x += stateW;
    int iconW = ImageWidth(TVSIL_NORMAL);
    p.icon = RECT{x, top, x + iconW, bottom};
    x += iconW;
    // A width not measured yet is -1 and counts as 0 here; the margin is added on both sides.
    p.label = RECT{x, top, x + std::max(0, item->labelWidth) + 2 * kLabelMargin, bottom};
    return p;
}

void TreeView::CollectRows(TREEITEM* item)
{
    // Depth first, each item before its children, which is the order on the screen. The row number
    // is the list's size before the item is added.
    for (auto& kid : item->kids) {
        kid->row = static_cast<int>(m_rows.size());
        m_rows.push_back(kid.get());
        if (kid->state & TVIS_EXPANDED)
            CollectRows(kid.get());
        else
            for (auto& hidden : kid->kids) {
                // Below a collapsed item all descendants lose their row, at any depth and even if
                // they are marked as expanded themselves. Otherwise old row numbers would make
                // them look shown.
                std::vector<TREEITEM*> stack{hidden.get()};
                while (!stack.empty()) {
                    TREEITEM* t = stack.back();
                    stack.pop_back();
                    t->row = -1;
                    for (auto& k : t->kids) stack.push_back(k.get());
                }
            }
    }
}

void TreeView::Layout()
{
    m_rows.clear();
    CollectRows(&m_root);
    int width = 0;
    for (TREEITEM* item : m_rows) {
        // Only shown items are measured, and only when their width was reset, so the parent isn't
        // asked for hidden callback texts here. The width must be known before ItemParts is used
        // for the content width.
        if (item->labelWidth < 0) item->labelWidth = TextWidth(DisplayText(item));
        width = std::max<int>(width, ItemParts(item).label.right);
    }
    RECT client;
    GetClientRect(m_wnd, &client);
    // With TVS_NOHSCROLL the content is given as 0 wide, so there is nothing to scroll sideways.
    m_scroll.Arrange(client, SIZE{m_indent, RowHeight()},
                     SIZE{Has(TVS_NOHSCROLL) ? 0 : width, static_cast<LONG>(m_rows.size()) * RowHeight()});
    m_edit.Place();
}

void TreeView::HitTest(TVHITTESTINFO& info) const
{
    // The output fields are reset first, since the caller's structure may hold anything. A point
    // outside the client area gets direction flags, two of them at a corner, and no item.
    info.flags = 0;
    info.hItem = nullptr;
    RECT client;
    GetClientRect(m_wnd, &client);
    POINT p = info.pt;
    if (p.y < client.top)
        info.flags |= TVHT_ABOVE;
    else if (p.y >= client.bottom)
        info.flags |= TVHT_BELOW;
    if (p.x < client.left)
        info.flags |= TVHT_TOLEFT;
    else if (p.x >= client.right)
        info.flags |= TVHT_TORIGHT;
    if (info.flags) return;
    POINT c = m_scroll.ToContent(p);
    // Content coordinates include the scroll position: y = 45 with rows of 18 is row 2. Below the
    // last row RowItem gives null.
    TREEITEM* item = c.y >= 0 ? RowItem(c.y / RowHeight()) : nullptr;
    if (!item) {
        info.flags = TVHT_NOWHERE;
        return;
    }
    info.hItem = item;
    Parts parts = ItemParts(item);
    // Judges from what is stored and doesn't ask the parent, so an item with I_CHILDRENCALLBACK
    // counts as having a button.
    bool hasButton = Has(TVS_HASBUTTONS) && Width(parts.button) > 0 &&
                     (!item->kids.empty() || item->children > 0 || item->children == I_CHILDRENCALLBACK);
    // The tests go from left to right, and each relies on the one before having failed. A part of
    // zero width is passed over because its right edge equals its left one.
    if (c.x < parts.state.left) {
        int mid = (parts.button.left + parts.button.right) / 2;
        // Accepts 6 pixels on either side of the centre (9 / 2 + 2), a little more than the drawn
        // box. In a cell from 0 to 19 the centre is 9, so x = 3 to 15 hits the button.
        bool onButton = hasButton && c.x >= parts.button.left && std::abs(c.x - mid) <= kButtonSize / 2 + 2;
        info.flags = onButton ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
    } else if (c.x < parts.state.right) {
        info.flags = TVHT_ONITEMSTATEICON;
    } else if (c.x < parts.icon.right) {
        info.flags = TVHT_ONITEMICON;
    } else if (c.x < parts.label.right) {
        info.flags = TVHT_ONITEMLABEL;
    } else {
        info.flags = TVHT_ONITEMRIGHT;
    }
}

// ---- Input ----

void TreeView::ButtonDown(POINT p, bool dbl)
{
    if (GetFocus() != m_wnd) SetFocus(m_wnd);
    // A press cancels a waiting edit; this is what keeps a double click on a label from opening
    // the editor.
    KillTimer(m_wnd, kEditTimer);
    m_editPending = nullptr;
    TVHITTESTINFO hit;
    hit.pt = p;
    HitTest(hit);
    TREEITEM* item = hit.hItem;
    if (!item) return;
    // A click on the button expands or collapses without selecting the item.
    if (hit.flags & TVHT_ONITEMBUTTON) {
        Expand(item, TVE_TOGGLE, true);
        return;
    }
    // Without TVS_CHECKBOXES ToggleCheck returns false, and the click on the state image goes on
    // to select the item.
    if ((hit.flags & TVHT_ONITEMSTATEICON) && ToggleCheck(item)) return;
    if (dbl) {
        NMHDR hdr;
        // A double click toggles the item unless the parent handled it.
        if (!SendNotify(m_wnd, hdr, NM_DBLCLK) && Live(item) && (hit.flags & TVHT_ONITEM))
            Expand(item, TVE_TOGGLE, true);
        return;
    }
    // TVHT_ONITEM covers icon, label and state image. Full-row selection adds the indent and the
    // space right of the label.
    if (!(hit.flags & (TVHT_ONITEM | (Has(TVS_FULLROWSELECT) ? TVHT_ONITEMRIGHT | TVHT_ONITEMINDENT : 0u)))) return;
    m_pressWasCaret = item == m_caret;
    m_pressOnLabel = (hit.flags & TVHT_ONITEMLABEL) != 0;
    Select(item, TVC_BYMOUSE);
    if (!Live(item)) return;
    // Remembered after Select, whose notifications may have deleted the item.
    m_pressed = item;
    m_pressAt = p;
    // With the capture, moves and the release arrive here even when the mouse leaves the window.
    SetCapture(m_wnd);
}

void TreeView::MouseMove(POINT p, WPARAM keys)
{
    if (GetCapture() != m_wnd || !(keys & MK_LBUTTON) || !m_pressed) return;
    // While the mouse stays within the system's drag distance on both axes, the press can still
    // become a click.
    if (std::abs(p.x - m_pressAt.x) <= GetSystemMetrics(SM_CXDRAG) &&
        std::abs(p.y - m_pressAt.y) <= GetSystemMetrics(SM_CYDRAG))
        return;
    // Kept in a local and cleared first, because releasing the capture sends WM_CAPTURECHANGED,
    // whose handler ends the press.
    TREEITEM* item = m_pressed;
    m_pressed = nullptr;
    ReleaseCapture();
    // Reports the point where the press began and not the current one, so the parent can work out
    // the offset within the item.
    if (Live(item) && !Has(TVS_DISABLEDRAGDROP)) NotifyTree(TVN_BEGINDRAGW, 0, nullptr, item, m_pressAt);
}

void TreeView::ButtonUp(POINT p)
{
    // No capture means that no item was pressed or that the press has already become a drag; no
    // click is reported then.
    if (GetCapture() != m_wnd) return;
    // Read before ReleaseCapture, since WM_CAPTURECHANGED clears m_pressed.
    TREEITEM* item = m_pressed;
    m_pressed = nullptr;
    ReleaseCapture();
    TVHITTESTINFO hit;
    hit.pt = p;
    HitTest(hit);
    NMHDR hdr;
    SendNotify(m_wnd, hdr, NM_CLICK);
    // A second click on the label of the selected item edits it, once the
    // double-click time has passed without a second click.
    if (Live(item) && hit.hItem == item && m_pressWasCaret && m_pressOnLabel && Has(TVS_EDITLABELS)) {
        m_editPending = item;
        SetTimer(m_wnd, kEditTimer, GetDoubleClickTime(), nullptr);
    }
}

void TreeView::RightClick()
{
    if (GetFocus() != m_wnd) SetFocus(m_wnd);
    NMHDR hdr;
    SendNotify(m_wnd, hdr, NM_RCLICK);
}

void TreeView::KeyDown(WPARAM key)
{
    NMTVKEYDOWN nm;
    nm.wVKey = static_cast<WORD>(key);
    // The parent hears of the key before it acts. The selection is read afterwards, because the
    // parent may have changed it.
    SendNotify(m_wnd, nm.hdr, TVN_KEYDOWN);
    TREEITEM* at = Live(m_caret) ? m_caret : nullptr;
    // Null is ignored, so the arrow keys do nothing at either end of the list.
    auto move = [this](TREEITEM* to) {
        if (to) Select(to, TVC_BYKEYBOARD);
    };
    if (!at) {
        // Without a selection a key selects the first row instead of doing its own work; the space
        // bar and Enter are left out.
        if (!m_rows.empty() && key != VK_SPACE && key != VK_RETURN) move(m_rows.front());
        return;
    }
    // One row less than fits, so a row of the old page stays in sight: with 10 rows visible a page
    // is 9.
    int page = std::max(1, VisibleCount() - 1);
    switch (key) {
    case VK_UP: move(RowItem(at->row - 1)); break;
    case VK_DOWN: move(RowItem(at->row + 1)); break;
    case VK_HOME: move(RowItem(0)); break;
    case VK_END: move(m_rows.empty() ? nullptr : m_rows.back()); break;
    case VK_PRIOR: move(RowItem(std::max(0, at->row - page))); break;
    // Limited to the last row: from row 15 of 20 a page of 9 goes to row 19 and not to 24.
    case VK_NEXT: move(RowItem(std::min(static_cast<int>(m_rows.size()) - 1, at->row + page))); break;
    case VK_LEFT:
        // The first press closes an expanded item, the next one goes up to its parent.
        if (at->state & TVIS_EXPANDED)
            Expand(at, TVE_COLLAPSE, true);
        else
            move(Parent(at));
        break;
    case VK_RIGHT:
        // The reverse of the left key: expand first, then step to the first child.
        if (!(at->state & TVIS_EXPANDED))
            Expand(at, TVE_EXPAND, true);
        else if (!at->kids.empty())
            move(at->kids.front().get());
        break;
    case VK_ADD: Expand(at, TVE_EXPAND, true); break;
    case VK_SUBTRACT: Expand(at, TVE_COLLAPSE, true); break;
    case VK_SPACE: ToggleCheck(at); break;
    case VK_RETURN: {
        NMHDR hdr;
        SendNotify(m_wnd, hdr, NM_RETURN);
        break;
    }
    case kKeyF2:
        if (Has(TVS_EDITLABELS)) BeginEdit(at);
        break;
    default: break;
    }
}

void TreeView::BeginEdit(TREEITEM* item)
{
    KillTimer(m_wnd, kEditTimer);
    m_editPending = nullptr;
    // A null or unknown handle ends a running edit as cancelled instead of starting one.
    if (!Live(item)) {
        m_edit.End(false);
        return;
    }
    if (GetFocus() != m_wnd) SetFocus(m_wnd);
    EnsureVisible(item);
    // Tested again because focus change and scrolling may have run the parent's code; a hidden
    // item has no place for an editor.
    if (Live(item) && item->row >= 0) m_edit.Begin(reinterpret_cast<INT_PTR>(item), DisplayText(item), m_font);
}

bool TreeView::AllowLabelEdit(INT_PTR handle)
{
    auto* item = reinterpret_cast<TREEITEM*>(handle);
    // The copy has to live until the notification returns, because the parent gets a pointer to
    // it.
    std::u16string text = DisplayText(item);
    NMTVDISPINFOW di;
    FillItem(di.item, item);
    di.item.mask |= TVIF_TEXT;
    di.item.pszText = text.data();
    di.item.cchTextMax = static_cast<int>(text.size()) + 1;
    // A nonzero answer forbids the edit; an item deleted meanwhile forbids it as well.
    return !SendNotify(m_wnd, di.hdr, TVN_BEGINLABELEDITW) && Live(item);
}

bool TreeView::EndLabelEdit(INT_PTR handle, const std::u16string* text)
{
    auto* item = reinterpret_cast<TREEITEM*>(handle);
    if (!Live(item)) return false;
    // A null text means that the edit was cancelled. It is passed on as a null pszText, so the
    // parent can tell a cancelled edit from an empty label.
    std::u16string copy = text ? *text : std::u16string();
    NMTVDISPINFOW di;
    FillItem(di.item, item);
    di.item.mask |= TVIF_TEXT;
    di.item.pszText = text ? copy.data() : nullptr;
    di.item.cchTextMax = text ? static_cast<int>(copy.size()) + 1 : 0;
    // The parent accepts the new label by answering TRUE.
    bool accepted = SendNotify(m_wnd, di.hdr, TVN_ENDLABELEDITW) != 0;
    // The text of a callback item isn't stored, even if accepted: the parent owns it and is asked
    // again at the next paint.
    if (accepted && text && Live(item) && !item->callback) {
        item->text = copy;
        item->labelWidth = -1;
        Relayout();
    }
    InvalidateRect(m_wnd, nullptr, TRUE);
    return accepted;
}

RECT TreeView::LabelRect(INT_PTR handle)
{
    auto* item = reinterpret_cast<TREEITEM*>(handle);
    // An item that is gone or hidden gives an empty rectangle.
    if (!Live(item) || item->row < 0) return RECT{};
    return m_scroll.ToClient(ItemParts(item).label);
}

// ---- Painting ----

UINT TreeView::DrawState(const TREEITEM* item) const
{
    UINT cd = 0;
    // Without focus the selection is hidden unless TVS_SHOWSELALWAYS is set.
    if ((item->state & TVIS_SELECTED) && (m_focused || Has(TVS_SHOWSELALWAYS))) cd |= CDIS_SELECTED;
    if (item == m_caret && m_focused) cd |= CDIS_FOCUS;
    if (item->state & TVIS_DROPHILITED) cd |= CDIS_DROPHILITED;
    if (!IsWindowEnabled(m_wnd)) cd |= CDIS_DISABLED;
    return cd;
}

// The lines from an item to its parent and siblings: through every indent
// column where an ancestor has a later sibling, and the item's own elbow.
void TreeView::PaintLines(HDC dc, const TREEITEM* item, const Parts& parts)
{
    // Without an indent column of its own the item has no room for lines.
    if (!Has(TVS_HASLINES) || Width(parts.button) == 0) return;
    RECT row = m_scroll.ToClient(parts.row), cell = m_scroll.ToClient(parts.button);
    int mid = (cell.left + cell.right) / 2, cy = (row.top + row.bottom) / 2;
    // Sibling and Parent take a non-const pointer; nothing is changed through it.
    auto* self = const_cast<TREEITEM*>(item);
    // Nothing lies above the very first top-level item, so its line starts at the middle of the
    // row and not at the top.
    bool first = Sibling(self, -1) == nullptr && !Parent(self);
    MoveToEx(dc, mid, first ? cy : row.top, nullptr);
    // The last sibling's line stops at the middle, where the elbow turns right. The 1 is added
    // because LineTo leaves out its end point.
    LineTo(dc, mid, Sibling(self, 1) ? row.bottom : cy + 1);
    MoveToEx(dc, mid, cy, nullptr);
    LineTo(dc, cell.right, cy);
    int x = mid;
    for (TREEITEM* a = Parent(self); a; a = Parent(a)) {
        // Each ancestor's column lies one indent further left. Its line passes through this row
        // only if a later sibling follows below.
        x -= m_indent;
        if (Sibling(a, 1) && x >= row.left - m_indent) {
            MoveToEx(dc, x, row.top, nullptr);
            LineTo(dc, x, row.bottom);
        }
    }
}

void TreeView::PaintButton(HDC dc, const RECT& cell, bool expanded)
{
    int cx = (cell.left + cell.right) / 2, cy = (cell.top + cell.bottom) / 2, half = kButtonSize / 2;
    // With half = 4 the box reaches from cx - 4 to cx + 5, the right edge excluded, which makes 9
    // pixels with the centre in the middle.
    RECT box{cx - half, cy - half, cx + half + 1, cy + half + 1};
    FillRect(dc, &box, GetSysColorBrush(COLOR_WINDOW));
    FrameRect(dc, &box, GetSysColorBrush(COLOR_BTNSHADOW));
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT));
    HGDIOBJ old = SelectObject(dc, pen);
    // Draws from cx - 2 to cx + 2, since the end point cx + 3 is left out. The vertical stroke
    // below turns the minus into a plus.
    MoveToEx(dc, cx - half + 2, cy, nullptr);
    LineTo(dc, cx + half - 1, cy);
    if (!expanded) {
        MoveToEx(dc, cx, cy - half + 2, nullptr);
        LineTo(dc, cx, cy + half - 1);
    }
    // The pen has to leave the DC before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(pen);
}

void TreeView::PaintItem(HDC dc, TREEITEM* item, const NMTVCUSTOMDRAW& rec)
{
    Parts parts = ItemParts(item);
    HPEN linePen = CreatePen(PS_SOLID, 1, m_lineColor == CLR_DEFAULT ? GetSysColor(COLOR_BTNSHADOW) : m_lineColor);
    HGDIOBJ oldPen = SelectObject(dc, linePen);
    PaintLines(dc, item, parts);
    SelectObject(dc, oldPen);
    DeleteObject(linePen);
    // HasChildren may ask the parent, so the item is tested again before its state is read.
    if (Has(TVS_HASBUTTONS) && Width(parts.button) > 0 && HasChildren(item) && Live(item))
        PaintButton(dc, m_scroll.ToClient(parts.button), item->state & TVIS_EXPANDED);

    UINT stateImage = (item->state & TVIS_STATEIMAGEMASK) >> 12;
    RECT state = m_scroll.ToClient(parts.state);
    if (stateImage > 0 && m_images[TVSIL_STATE]) {
        ImageList_Draw(m_images[TVSIL_STATE], static_cast<int>(stateImage), dc, state.left,
                       (state.top + state.bottom - ImageHeight(TVSIL_STATE)) / 2, ILD_NORMAL);
    } else if (stateImage > 0 && Has(TVS_CHECKBOXES)) {
        int top = (state.top + state.bottom - kCheckSize) / 2;
        // Two pixels are left free on each side, so the box itself is 12 by 12 within the 16
        // reserved.
        RECT box{state.left + 2, top + 2, state.left + kCheckSize - 2, top + kCheckSize - 2};
        DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_FLAT | (stateImage == 2 ? DFCS_CHECKED : 0));
    }
    bool selected = rec.nmcd.uItemState & (CDIS_SELECTED | CDIS_DROPHILITED);
    if (m_images[TVSIL_NORMAL]) {
        RECT icon = m_scroll.ToClient(parts.icon);
        // Goes by the item's own state and not by the draw state, so the selected image stays even
        // when the highlight is hidden for lack of focus.
        int image = (item->state & TVIS_SELECTED) ? item->selectedImage : item->image;
        ImageList_Draw(m_images[TVSIL_NORMAL], image, dc, icon.left,
                       (icon.top + icon.bottom - ImageHeight(TVSIL_NORMAL)) / 2,
                       (item->state & TVIS_OVERLAYMASK) | ((item->state & TVIS_CUT) ? ILD_SELECTED : ILD_NORMAL));
    }
    // The editor stands in place of the label, so the text and highlight under it aren't drawn.
    if (m_edit.Active() && m_edit.Item() == reinterpret_cast<INT_PTR>(item)) return;
    RECT label = m_scroll.ToClient(parts.label);
    if (Has(TVS_FULLROWSELECT)) label.right = std::max(label.right, m_scroll.ToClient(parts.row).right);
    RECT text = label;
    InflateRect(&text, 0, -1);
    if (selected) {
        // The highlight is grey without focus, but a drop target keeps the active colour, as the
        // focus is often elsewhere during a drag.
        bool active = m_focused || (rec.nmcd.uItemState & CDIS_DROPHILITED);
        FillRect(dc, &text, GetSysColorBrush(active ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
        SetTextColor(dc, GetSysColor(active ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT));
    } else {
        // The parent may have changed these colours at the pre-paint step. They apply to items
        // that aren't highlighted; the highlight uses system colours.
        if (rec.clrTextBk != CLR_NONE && rec.clrTextBk != CLR_DEFAULT) {
            HBRUSH brush = CreateSolidBrush(rec.clrTextBk);
            FillRect(dc, &text, brush);
            DeleteObject(brush);
        }
        SetTextColor(dc, rec.clrText == CLR_DEFAULT ? GetSysColor(COLOR_WINDOWTEXT) : rec.clrText);
    }
    std::u16string shown = DisplayText(item);
    RECT t = label;
    InflateRect(&t, -kLabelMargin, 0);
    DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (rec.nmcd.uItemState & CDIS_FOCUS) DrawFocusRect(dc, &text);
}

void TreeView::Paint(HDC dc, const RECT& update)
{
    RECT client;
    GetClientRect(m_wnd, &client);
    COLORREF back = m_bkColor == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : m_bkColor;
    HBRUSH brush = CreateSolidBrush(back);
    FillRect(dc, &update, brush);
    DeleteObject(brush);
    // Restored at the end, so font and background mode don't leak into the caller's DC.
    int saved = SaveDC(dc);
    SelectObject(dc, Font());
    SetBkMode(dc, TRANSPARENT);
    CustomDrawPass<NMTVCUSTOMDRAW> pass(m_wnd, dc, client);
    if (pass.Begin()) {
        int h = RowHeight();
        // Limits the work to the rows in the update area: scrolled by 30 with update.top 10 and
        // rows of 20, it starts at row 2.
        int firstRow = std::max(0, static_cast<int>(m_scroll.Origin().y + update.top) / h);
        int lastRow = static_cast<int>(m_scroll.Origin().y + update.bottom) / h;
        // The parent may change the tree while it draws: rows are looked up again each time.
        for (int row = firstRow; row <= lastRow; ++row) {
            TREEITEM* item = RowItem(row);
            if (!item) break;
            // One record serves all rows, so its fields are set anew for each; otherwise colours
            // the parent chose for one item would carry over to the next.
            NMTVCUSTOMDRAW& rec = pass.Rec();
            rec.nmcd.dwItemSpec = reinterpret_cast<DWORD_PTR>(item);
            rec.nmcd.uItemState = DrawState(item);
            rec.nmcd.lItemlParam = item->lParam;
            rec.nmcd.rc = m_scroll.ToClient(ItemParts(item).row);
            rec.nmcd.rc.right = std::max(rec.nmcd.rc.right, client.right);
            rec.clrText = m_textColor;
            rec.clrTextBk = m_bkColor;
            rec.iLevel = Level(item);
            int itemSaved = SaveDC(dc);
            LRESULT answer = pass.ItemPrePaint();
            // The parent may have deleted the item or moved it to another row during the pre-paint
            // call; drawing is skipped then.
            if (!(answer & CDRF_SKIPDEFAULT) && Live(item) && item->row == row) {
                // With CDRF_NEWFONT the parent has selected a font of its own into the DC, which
                // must stay there.
                if (!(answer & CDRF_NEWFONT)) SelectObject(dc, Font());
                PaintItem(dc, item, rec);
            }
            pass.ItemPostPaint(answer);
            RestoreDC(dc, itemSaved);
        }
    }
    // The closing call concerns the whole control again, so the last item's rectangle is replaced.
    pass.Rec().nmcd.rc = client;
    pass.End();
    RestoreDC(dc, saved);
}

LRESULT TreeView::Handle(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // A message that the base class deals with ends here and doesn't reach the cases below.
    if (LRESULT common = 0; CommonMessage(msg, wParam, &common)) return common;
    switch (msg) {
    case WM_CREATE: Layout(); return 0;
    case WM_SIZE: Layout(); break;
    case WM_DESTROY:
        KillTimer(m_wnd, kEditTimer);
        // The edit is ended while its item still exists. Then the items are deleted one by one, so
        // the parent gets TVN_DELETEITEM for each and can free its data.
        m_edit.End(false);
        m_destroying = true;
        DeleteKids(&m_root);
        break;
    case WM_STYLECHANGED:
        if (wParam == static_cast<WPARAM>(GWL_STYLE)) {
            // Check boxes turned on give every item the unchecked state image.
            if (Has(TVS_CHECKBOXES))
                for (const TREEITEM* item : m_live) {
                    // The set holds const pointers; the items themselves aren't const. Changing
                    // their state doesn't disturb the set, which goes by address.
                    auto* t = const_cast<TREEITEM*>(item);
                    if (!(t->state & TVIS_STATEIMAGEMASK)) t->state |= INDEXTOSTATEIMAGEMASK(1);
                }
            Relayout();
        }
        return 0;
    case WM_SETFONT:
        m_font = reinterpret_cast<HFONT>(wParam);
        // Widths measured in the old font are of no use, including those of hidden items that may
        // be shown later.
        for (const TREEITEM* item : m_live) const_cast<TREEITEM*>(item)->labelWidth = -1;
        Relayout();
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        m_focused = msg == WM_SETFOCUS;
        InvalidateRect(m_wnd, nullptr, TRUE);
        NMHDR hdr;
        SendNotify(m_wnd, hdr, m_focused ? NM_SETFOCUS : NM_KILLFOCUS);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: ButtonDown(MAKEPOINT(lParam), msg == WM_LBUTTONDBLCLK); return 0;
    case WM_MOUSEMOVE: MouseMove(MAKEPOINT(lParam), wParam); return 0;
    case WM_LBUTTONUP: ButtonUp(MAKEPOINT(lParam)); return 0;
    case WM_RBUTTONDOWN: RightClick(); return 0;
    // Losing the capture gives up the press, so that a later move can't start a drag.
    case WM_CAPTURECHANGED: m_pressed = nullptr; return 0;
    case WM_TIMER:
        if (wParam == kEditTimer) {
            // A window timer repeats until it is killed, and this one should fire once.
            KillTimer(m_wnd, kEditTimer);
            if (Live(m_editPending)) BeginEdit(m_editPending);
            return 0;
        }
        break;
    case WM_KEYDOWN: KeyDown(wParam); return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_MOUSEWHEEL: m_scroll.OnScrollMessage(msg, wParam, false); return 0;
    case WM_COMMAND:
        return 0; // the label editor's EN_ notifications

    // Items
    case TVM_INSERTITEMW:
        return lParam ? reinterpret_cast<LRESULT>(Insert(*reinterpret_cast<const TVINSERTSTRUCTW*>(lParam))) : 0;
    // A null handle or TVI_ROOT deletes all items.
    case TVM_DELETEITEM: return Delete(reinterpret_cast<HTREEITEM>(lParam));
    case TVM_SETITEMW: return lParam && SetItem(*reinterpret_cast<const TVITEMW*>(lParam));
    case TVM_GETITEMW: return lParam && GetItem(*reinterpret_cast<TVITEMW*>(lParam));
    case TVM_GETITEMSTATE: {
        auto* item = reinterpret_cast<HTREEITEM>(wParam);
        return Live(item) ? item->state & static_cast<UINT>(lParam) : 0;
    }
    case TVM_GETCOUNT: return static_cast<LRESULT>(m_live.size());
    case TVM_GETNEXTITEM:
        return reinterpret_cast<LRESULT>(Next(reinterpret_cast<HTREEITEM>(lParam), static_cast<UINT>(wParam)));
    case TVM_SORTCHILDREN: return Sort(reinterpret_cast<HTREEITEM>(lParam), wParam != 0, nullptr, 0);
    case TVM_SORTCHILDRENCB: {
        auto* sort = reinterpret_cast<const TVSORTCB*>(lParam);
        return sort && Sort(sort->hParent, wParam != 0, sort->lpfnCompare, sort->lParam);
    }

    // Selection and expansion
    case TVM_SELECTITEM: {
        auto* item = reinterpret_cast<HTREEITEM>(lParam);
        if (item && !Live(item)) return FALSE;
        // The low byte holds the TVGN_ code; flags above it are ignored.
        switch (wParam & 0xFF) {
        case TVGN_CARET: return Select(item, TVC_UNKNOWN);
        case TVGN_DROPHILITE: return SetDropTarget(item);
        case TVGN_FIRSTVISIBLE:
            // Expands collapsed ancestors first, so that the item has a row to scroll to.
            EnsureVisible(item);
            if (!Live(item) || item->row < 0) return FALSE;
            m_scroll.ScrollTo(POINT{m_scroll.Origin().x, item->row * RowHeight()});
            return TRUE;
        default: return FALSE;
        }
    }
    case TVM_EXPAND: return Expand(reinterpret_cast<HTREEITEM>(lParam), static_cast<UINT>(wParam), false);
    case TVM_ENSUREVISIBLE: return EnsureVisible(reinterpret_cast<HTREEITEM>(lParam));

    // Geometry
    case TVM_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r) return FALSE;
        HTREEITEM item;
        // The caller passes the handle in the first bytes of the rectangle that receives the
        // answer. It has to be read before the rectangle is written; memcpy does so without
        // treating a RECT as a pointer.
        std::memcpy(&item, r, sizeof item);
        if (!Live(item) || item->row < 0) return FALSE;
        Parts parts = ItemParts(item);
        *r = m_scroll.ToClient(wParam ? parts.label : parts.row);
        return TRUE;
    }
    case TVM_HITTEST: {
        if (!lParam) return 0;
        auto& info = *reinterpret_cast<TVHITTESTINFO*>(lParam);
        HitTest(info);
        return reinterpret_cast<LRESULT>(info.hItem);
    }
    case TVM_GETVISIBLECOUNT: return VisibleCount();
    case TVM_GETINDENT: return m_indent;
    case TVM_SETINDENT:
        // At least 1, so that an indent column keeps some width.
        m_indent = std::max(static_cast<int>(wParam), 1);
        Relayout();
        return 0;
    case TVM_GETITEMHEIGHT: return RowHeight();
    case TVM_SETITEMHEIGHT: {
        // Read before the change, since the message answers with the previous height.
        int old = RowHeight();
        // 21 becomes 20 without TVS_NONEVENHEIGHT, 1 is kept as it is, and 0 or a negative height
        // restores the automatic one.
        int h = static_cast<int>(static_cast<INT_PTR>(wParam));
        // -1 gives the height back to the font and images; an odd height is
        // made even unless the style allows it.
        m_itemHeight = h <= 0 ? -1 : (Has(TVS_NONEVENHEIGHT) || h == 1 ? h : h & ~1);
        Relayout();
        return old;
    }

    // Looks
    case TVM_SETIMAGELIST: {
        int which = static_cast<int>(wParam);
        if (which != TVSIL_NORMAL && which != TVSIL_STATE) return 0;
        // The previous list goes back to the caller, who still owns it; nothing is destroyed here.
        HIMAGELIST old = m_images[which];
        m_images[which] = reinterpret_cast<HIMAGELIST>(lParam);
        Relayout();
        return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETIMAGELIST:
        return wParam == TVSIL_NORMAL || wParam == TVSIL_STATE ? reinterpret_cast<LRESULT>(m_images[wParam]) : 0;
    case TVM_SETBKCOLOR:
    case TVM_SETTEXTCOLOR:
    case TVM_SETLINECOLOR: {
        // A reference to the chosen field lets the three messages share the code that swaps and
        // repaints.
        COLORREF& colour = msg == TVM_SETBKCOLOR ? m_bkColor : msg == TVM_SETTEXTCOLOR ? m_textColor : m_lineColor;
        COLORREF old = colour;
        colour = static_cast<COLORREF>(lParam);
        InvalidateRect(m_wnd, nullptr, TRUE);
        return static_cast<LRESULT>(old == CLR_DEFAULT ? static_cast<COLORREF>(-1) : old);
    }
    case TVM_GETBKCOLOR: return static_cast<LRESULT>(m_bkColor == CLR_DEFAULT ? static_cast<COLORREF>(-1) : m_bkColor);
    case TVM_GETTEXTCOLOR:
        return static_cast<LRESULT>(m_textColor == CLR_DEFAULT ? static_cast<COLORREF>(-1) : m_textColor);
    case TVM_GETLINECOLOR: return static_cast<LRESULT>(m_lineColor);

    // Label editing
    case TVM_EDITLABELW:
        BeginEdit(reinterpret_cast<HTREEITEM>(lParam));
        return reinterpret_cast<LRESULT>(m_edit.Editor());
    case TVM_GETEDITCONTROL: return reinterpret_cast<LRESULT>(m_edit.Editor());
    // A zero wParam keeps the typed text, a nonzero one cancels.
    case TVM_ENDEDITLABELNOW: m_edit.End(wParam == 0); return TRUE;
    default: break;
    }
    return DefWindowProcW(m_wnd, msg, wParam, lParam);
}

} // namespace

LRESULT TreeViewProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return EngineProc<TreeView>(wnd, msg, wParam, lParam);
}

} // namespace comctl
