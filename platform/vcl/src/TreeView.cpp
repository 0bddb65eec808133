// TTreeView: a thin control over the tree view window of comctl. Nodes are
// objects of their own that the window points to with its item data; they
// are the model, sent to the window as they change and again when the window
// is made anew, with their expansion and selection kept across. The
// reflected notifications (CN_NOTIFY) become the events, custom draw included.
#include "vcl/ComCtrls.h"

#include <algorithm>
#include <cstring>

#include "base/WString.h"

#include "vcl/TypInfo.h"

#include "ControlsInternal.h"

namespace vcl {

namespace {

// Without a window the answer is 0, so callers can pass the result of Window() without a test of
// their own.
LRESULT Send(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return wnd ? SendMessageW(wnd, msg, wParam, lParam) : 0;
}

// The node a window item shows (its item data).
TTreeNode* NodeOfItem(HWND wnd, HTREEITEM item)
{
    if (!wnd || !item) return nullptr;
    TVITEMW it;
    it.mask = TVIF_PARAM;
    it.hItem = item;
    // The item data is the node pointer that TTreeNodes::Send stored when it inserted the item.
    return SendMessageW(wnd, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)) ? reinterpret_cast<TTreeNode*>(it.lParam)
                                                                             : nullptr;
}

} // namespace

// ---- TTreeNode ----

TClass& TTreeNode::Class()
{
    static TClass cls(u"TTreeNode", &TPersistent::Class());
    return cls;
}

TTreeNode::TTreeNode(TTreeNodes* owner) : m_owner(owner) {}

TTreeNode::~TTreeNode() = default;

TCustomTreeView* TTreeNode::TreeView() const
{
    return m_owner->Owner();
}

HWND TTreeNode::Window() const
{
    TCustomTreeView* view = TreeView();
    // Null unless the node has an item in an existing window. Callers take null to mean that the
    // node's own fields hold the state.
    return m_item && view->HandleAllocated() ? view->Handle() : nullptr;
}

std::vector<std::unique_ptr<TTreeNode>>& TTreeNode::Siblings() const
{
    // This list owns the nodes through unique_ptr, so erasing an entry destroys the node and all
    // below it.
    return m_parent ? m_parent->m_kids : m_owner->m_roots;
}

// Sends the fields of `mask` (TVIF_) to the window's item.
void TTreeNode::SendItem(UINT mask)
{
    HWND wnd = Window();
    if (!wnd) return;
    TVITEMW it;
    // The window reads just the fields named in the mask, so all of them can be filled in
    // whichever one has changed.
    it.mask = mask | TVIF_HANDLE;
    it.hItem = m_item;
    it.pszText = const_cast<LPWSTR>(m_text.c_str());
    it.iImage = m_imageIndex;
    it.iSelectedImage = m_selectedIndex;
    it.cChildren = HasChildren() ? 1 : 0;
    // State images are numbered from 1 and 0 means none, so -1 is sent as 0. The index sits in
    // bits 12 to 15: 2 becomes 0x2000.
    it.state = INDEXTOSTATEIMAGEMASK(std::max(0, m_stateIndex));
    it.stateMask = TVIS_STATEIMAGEMASK;
    SendMessageW(wnd, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
}

void TTreeNode::SetText(const String& s)
{
    // Stored before sending, because SendItem passes a pointer into m_text.
    m_text = s;
    SendItem(TVIF_TEXT);
}

void TTreeNode::SetImageIndex(TImageIndex i)
{
    m_imageIndex = i;
    SendItem(TVIF_IMAGE);
}

void TTreeNode::SetSelectedIndex(TImageIndex i)
{
    m_selectedIndex = i;
    SendItem(TVIF_SELECTEDIMAGE);
}

// A check box clicked in the window changes the state image there.
TImageIndex TTreeNode::StateIndex() const
{
    if (HWND wnd = Window()) {
        // Bits 12 to 15 hold the image: 0x2000 gives 2, and 0 is reported as -1. The stored index
        // may lag behind the window until KeepStates copies it.
        UINT image = (static_cast<UINT>(
                          SendMessageW(wnd, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(m_item), TVIS_STATEIMAGEMASK)) >>
                      12);
        return image == 0 ? -1 : static_cast<TImageIndex>(image);
    }
    return m_stateIndex;
}

void TTreeNode::SetStateIndex(TImageIndex i)
{
    m_stateIndex = i;
    SendItem(TVIF_STATE);
}

void TTreeNode::SetHasChildren(bool on)
{
    m_hasChildren = on;
    SendItem(TVIF_CHILDREN);
}

bool TTreeNode::Expanded() const
{
    // While the item exists the window's answer counts, since the user may have opened or closed
    // it; m_expanded holds what was last kept for a time without a window.
    if (HWND wnd = Window())
        return SendMessageW(wnd, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(m_item), TVIS_EXPANDED) != 0;
    return m_expanded;
}

void TTreeNode::SetExpanded(bool on)
{
    TreeView()->ExpandNode(this, on);
}

void TTreeNode::Expand(bool recurse)
{
    // The node is opened before its children are visited, so children that an OnExpanding handler
    // adds are expanded as well.
    TreeView()->ExpandNode(this, true);
    if (recurse)
        for (auto& kid : m_kids) kid->Expand(true);
}

void TTreeNode::Collapse(bool recurse)
{
    // Works from the bottom up, so the children are closed while their parent is still open.
    if (recurse)
        for (auto& kid : m_kids) kid->Collapse(true);
    TreeView()->ExpandNode(this, false);
}

TTreeNode* TTreeNode::Item(int index) const
{
    return index >= 0 && index < Count() ? m_kids[static_cast<size_t>(index)].get() : nullptr;
}

// Found by a search through the siblings, so the cost grows with their number; GetNextSibling and
// GetPrevSibling pay it on each step.
int TTreeNode::Index() const
{
    const auto& siblings = Siblings();
    auto it = std::find_if(siblings.begin(), siblings.end(), [this](const auto& n) { return n.get() == this; });
    return static_cast<int>(it - siblings.begin());
}

TTreeNode* TTreeNode::GetNextSibling() const
{
    const auto& siblings = Siblings();
    size_t next = static_cast<size_t>(Index()) + 1;
    return next < siblings.size() ? siblings[next].get() : nullptr;
}

TTreeNode* TTreeNode::GetPrevSibling() const
{
    int index = Index();
    return index > 0 ? Siblings()[static_cast<size_t>(index - 1)].get() : nullptr;
}

// Steps through the tree depth first, collapsed parts included. With roots A and B and children A1
// and A2 under A, the order is A, A1, A2, B: A2 has no next sibling, so the climb to A finds B.
TTreeNode* TTreeNode::GetNext() const
{
    if (!m_kids.empty()) return m_kids.front().get();
    for (const TTreeNode* n = this; n; n = n->m_parent)
        if (TTreeNode* sibling = n->GetNextSibling()) return sibling;
    return nullptr;
}

int TTreeNode::Level() const
{
    int level = 0;
    for (const TTreeNode* p = m_parent; p; p = p->m_parent) ++level;
    return level;
}

// The position in the order of GetNext over the whole tree, starting at 0; TTreeNodes::Item turns
// it back into the node.
int TTreeNode::AbsoluteIndex() const
{
    int index = 0;
    for (const TTreeNode* n = m_owner->GetFirstNode(); n && n != this; n = n->GetNext()) ++index;
    return index;
}

// True for an ancestor at any height, not just the direct parent; a node is not its own parent.
bool TTreeNode::HasAsParent(const TTreeNode* node) const
{
    for (const TTreeNode* p = m_parent; p; p = p->m_parent)
        if (p == node) return true;
    return false;
}

// A node cannot move into itself or below itself: such a request is ignored.
void TTreeNode::MoveTo(TTreeNode* destination, TNodeAttachMode mode)
{
    if (destination == this || (destination && destination->HasAsParent(this))) return;
    // Detach hands over ownership and Attach takes it. The destination's index is looked up after
    // the removal: inserting A at C in A, B, C gives B, A, C.
    m_owner->Attach(m_owner->Detach(this), destination, mode);
}

RECT TTreeNode::DisplayRect(bool textOnly) const
{
    RECT r{};
    HWND wnd = Window();
    if (!wnd) return r;
    HTREEITEM item = m_item;
    // TVM_GETITEMRECT expects the item's handle in the first bytes of the rectangle that it then
    // overwrites with the answer.
    std::memcpy(static_cast<void*>(&r), &item, sizeof item);
    // On failure r still holds the handle's bytes, so a fresh empty rectangle is returned.
    // IsVisible depends on that emptiness.
    if (!SendMessageW(wnd, TVM_GETITEMRECT, textOnly, reinterpret_cast<LPARAM>(&r))) return RECT{};
    return r;
}

bool TTreeNode::IsVisible() const
{
    RECT r = DisplayRect(false);
    return !IsRectEmpty(&r);
}

void TTreeNode::MakeVisible()
{
    Send(Window(), TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(m_item));
}

bool TTreeNode::Selected() const
{
    if (HWND wnd = Window())
        return SendMessageW(wnd, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(m_item), TVIS_SELECTED) != 0;
    return m_selected;
}

void TTreeNode::SetSelected(bool on)
{
    // Switching off clears the selection just when this node has it, so another node's selection
    // is left alone.
    if (on)
        TreeView()->SetSelected(this);
    else if (Selected())
        TreeView()->SetSelected(nullptr);
}

// Focus and selection are the same thing here: both mean the window's caret item.
bool TTreeNode::Focused() const
{
    return TreeView()->Selected() == this;
}

void TTreeNode::SetFocused(bool on)
{
    SetSelected(on);
}

bool TTreeNode::EditText()
{
    return Send(Window(), TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(m_item)) != 0;
}

void TTreeNode::EndEdit(bool cancel)
{
    Send(Window(), TVM_ENDEDITLABELNOW, cancel, 0);
}

void TTreeNode::Delete()
{
    m_owner->Delete(this);
}

void TTreeNode::DeleteChildren()
{
    while (!m_kids.empty()) m_owner->Delete(m_kids.back().get());
}

void TTreeNode::Assign(TPersistent* source)
{
    auto* node = dynamic_cast<TTreeNode*>(source);
    if (!node) {
        TPersistent::Assign(source);
        return;
    }
    // Copies the node's own fields but not its children, expansion or selection. Data is copied as
    // a bare pointer, so both nodes then refer to the same thing.
    m_text = node->m_text;
    Data = node->Data;
    m_imageIndex = node->m_imageIndex;
    m_selectedIndex = node->m_selectedIndex;
    m_stateIndex = node->m_stateIndex;
    m_hasChildren = node->m_hasChildren;
    SendItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE | TVIF_CHILDREN);
}

// ---- TTreeNodes ----

TTreeNodes::TTreeNodes(TCustomTreeView* owner) : m_view(owner) {}

TTreeNodes::~TTreeNodes() = default;

// Counts the nodes of all levels by walking the tree, so a loop that calls it on each pass grows
// costly with large trees.
int TTreeNodes::Count() const
{
    int count = 0;
    for (const TTreeNode* n = GetFirstNode(); n; n = n->GetNext()) ++count;
    return count;
}

// The index runs over the whole tree in the order of GetNext, not over the roots. A negative index
// or one past the end gives null.
TTreeNode* TTreeNodes::Item(int index) const
{
    if (index < 0) return nullptr;
    TTreeNode* n = GetFirstNode();
    while (n && index-- > 0) n = n->GetNext();
    return n;
}

TTreeNode* TTreeNodes::AddNode(TTreeNode* relative, const String& s, void* data, TNodeAttachMode mode)
{
    auto node = std::make_unique<TTreeNode>(this);
    node->m_text = s;
    node->Data = data;
    TTreeNode* made = node.get();
    Attach(std::move(node), relative, mode);
    return made;
}

void TTreeNodes::Attach(std::unique_ptr<TTreeNode> node, TTreeNode* relative, TNodeAttachMode mode)
{
    bool child = mode == naAddChild || mode == naAddChildFirst;
    // In the child modes `relative` is the parent itself; in the others the new node shares its
    // parent. Without a relative the node becomes a root in either case.
    TTreeNode* parent = child ? relative : (relative ? relative->m_parent : nullptr);
    auto& siblings = parent ? parent->m_kids : m_roots;
    // The end of the list is the default, which also serves naInsert without a relative. With one,
    // naInsert takes its index and so lands just before it.
    size_t at = siblings.size();
    if (mode == naAddFirst || mode == naAddChildFirst)
        at = 0;
    else if (mode == naInsert && relative)
        at = static_cast<size_t>(relative->Index());
    node->m_parent = parent;
    // The plain pointer is taken before the move empties `node`. The node must be in the list
    // before Send, which looks up its previous sibling there.
    TTreeNode* placed = node.get();
    siblings.insert(siblings.begin() + static_cast<long>(at), std::move(node));
    Send(placed);
}

// Takes a node with its children out of the tree (and the window), keeping
// what the window knew of them.
std::unique_ptr<TTreeNode> TTreeNodes::Detach(TTreeNode* node)
{
    if (node->Window()) {
        // The states must be read while the window still has the items, since Send restores them
        // from the fields when the node is attached again.
        KeepStates(node);
        // The node is moving and not going away, so CNNotify must not report a deletion or the
        // change of selection that comes with it.
        m_view->m_quiet = true;
        SendMessageW(m_view->Handle(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(node->m_item));
        m_view->m_quiet = false;
        Forget(node);
    }
    auto& siblings = node->Siblings();
    auto it = std::find_if(siblings.begin(), siblings.end(), [node](const auto& n) { return n.get() == node; });
    // Ownership is moved out before the erase, which would otherwise destroy the node and its
    // children.
    std::unique_ptr<TTreeNode> owned = std::move(*it);
    siblings.erase(it);
    owned->m_parent = nullptr;
    return owned;
}

// Puts a node and its children into the window after its previous sibling,
// with the expansion, check state and selection it had.
void TTreeNodes::Send(TTreeNode* node)
{
    // A node whose parent has no item yet is left out; it is sent when the parent is, by the
    // recursion below.
    if (!m_view->HandleAllocated() || (node->m_parent && !node->m_parent->m_item)) return;
    TTreeNode* previous = node->GetPrevSibling();
    TVINSERTSTRUCTW in;
    in.hParent = node->m_parent ? node->m_parent->m_item : TVI_ROOT;
    // Without a previous sibling the item goes first. If that sibling has no item to insert after,
    // the new one goes last.
    in.hInsertAfter = previous ? (previous->m_item ? previous->m_item : TVI_LAST) : TVI_FIRST;
    TVITEMW& it = in.item;
    it.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN | TVIF_STATE;
    it.pszText = const_cast<LPWSTR>(node->m_text.c_str());
    it.iImage = node->m_imageIndex;
    it.iSelectedImage = node->m_selectedIndex;
    // The window keeps this address for as long as the item lives. It stays valid when nodes are
    // added, since the lists hold pointers and the nodes themselves do not move.
    it.lParam = reinterpret_cast<LPARAM>(node);
    it.cChildren = node->m_hasChildren ? 1 : 0;
    // An expanded node with state image 2 gives 0x20 | 0x2000 = 0x2020.
    it.state = (node->m_expanded ? TVIS_EXPANDED : 0u) | INDEXTOSTATEIMAGEMASK(std::max(0, node->m_stateIndex));
    // Without a state image of its own the node keeps the window's (check boxes give one).
    it.stateMask = TVIS_EXPANDED | (node->m_stateIndex > 0 ? TVIS_STATEIMAGEMASK : 0u);
    // The handle is stored before the children are sent, because they need it as their parent.
    node->m_item = reinterpret_cast<HTREEITEM>(
        SendMessageW(m_view->Handle(), TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&in)));
    for (auto& kid : node->m_kids) Send(kid.get());
    // Comes after the children, when the whole branch is in place. It restores an earlier
    // selection, so OnChanging and OnChange stay silent.
    if (node->m_selected && node->m_item) {
        m_view->m_quiet = true;
        SendMessageW(m_view->Handle(), TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(node->m_item));
        m_view->m_quiet = false;
    }
}

void TTreeNodes::SendAll()
{
    // Drawing is held back while the items go in, and the control is repainted once at the end.
    BeginUpdate();
    for (auto& root : m_roots) Send(root.get());
    EndUpdate();
}

// Before the node leaves the window: what the window holds of it is kept.
void TTreeNodes::KeepStates(TTreeNode* node)
{
    if (HWND wnd = node->Window()) {
        // Asks for all state bits at once. 0x2022, for example, means expanded (0x20), selected
        // (0x2) and state image 2, from bits 12 to 15.
        UINT state = static_cast<UINT>(
            SendMessageW(wnd, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(node->m_item), ~0u));
        node->m_expanded = state & TVIS_EXPANDED;
        node->m_selected = state & TVIS_SELECTED;
        // With no state image in the window, the stored index is left as it was.
        if (state & TVIS_STATEIMAGEMASK) node->m_stateIndex = static_cast<TImageIndex>(state >> 12 & 0xF);
    }
    for (auto& kid : node->m_kids) KeepStates(kid.get());
}

// Drops the handles of a whole branch once its items are gone, so that Window() gives null and the
// nodes answer from their own fields.
void TTreeNodes::Forget(TTreeNode* node)
{
    node->m_item = nullptr;
    for (auto& kid : node->m_kids) Forget(kid.get());
}

// The window's deletion notifications fire OnDeletion while the nodes live;
// without a window the nodes tell it themselves, children first.
void TTreeNodes::Delete(TTreeNode* node)
{
    // Null and nodes of another tree are ignored.
    if (!node || node->m_owner != this) return;
    if (HWND wnd = node->Window()) {
        // Takes the items below out as well. Each one sends TVN_DELETEITEM, on which CNNotify
        // calls OnDeletion and clears the node's handle.
        SendMessageW(wnd, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(node->m_item));
    } else if (m_view->OnDeletion) {
        std::function<void(TTreeNode*)> tell = [&](TTreeNode* n) {
            for (auto& kid : n->m_kids) tell(kid.get());
            m_view->OnDeletion(m_view, n);
        };
        tell(node);
    }
    // Erasing comes last, since it destroys the node and its children, which the notifications
    // above still use.
    auto& siblings = node->Siblings();
    auto it = std::find_if(siblings.begin(), siblings.end(), [node](const auto& n) { return n.get() == node; });
    if (it != siblings.end()) siblings.erase(it);
}

void TTreeNodes::Clear()
{
    // Each Delete erases the last root, so the list shrinks until it is empty; the window does not
    // draw in between.
    BeginUpdate();
    while (!m_roots.empty()) Delete(m_roots.back().get());
    EndUpdate();
}

void TTreeNodes::BeginUpdate()
{
    // Calls may nest; just the first one switches drawing off.
    if (m_updateCount++ == 0 && m_view->HandleAllocated()) SendMessageW(m_view->Handle(), WM_SETREDRAW, FALSE, 0);
}

void TTreeNodes::EndUpdate()
{
    // An EndUpdate without a BeginUpdate does nothing. When the last one switches drawing on
    // again, the control must be invalidated, as the changes made meanwhile were not drawn.
    if (m_updateCount > 0 && --m_updateCount == 0 && m_view->HandleAllocated()) {
        SendMessageW(m_view->Handle(), WM_SETREDRAW, TRUE, 0);
        m_view->Invalidate();
    }
}

// ---- TCustomTreeView ----

TClass& TCustomTreeView::Class()
{
    // The record is filled once, on first use. FindProperty finds the names published here, and
    // Dispatch the message handlers registered below.
    static TClass cls = [] {
        TClass c(u"TCustomTreeView", &TWinControl::Class());
        Publisher<TCustomTreeView>(c)
            .Boolean(u"ShowButtons", &TCustomTreeView::ShowButtons, &TCustomTreeView::SetShowButtons)
            .Boolean(u"ShowLines", &TCustomTreeView::ShowLines, &TCustomTreeView::SetShowLines)
            .Boolean(u"ShowRoot", &TCustomTreeView::ShowRoot, &TCustomTreeView::SetShowRoot)
            .Boolean(u"ReadOnly", &TCustomTreeView::ReadOnly, &TCustomTreeView::SetReadOnly)
            .Boolean(u"HideSelection", &TCustomTreeView::HideSelection, &TCustomTreeView::SetHideSelection)
            .Boolean(u"RowSelect", &TCustomTreeView::RowSelect, &TCustomTreeView::SetRowSelect)
            .Integer(u"Indent", &TCustomTreeView::Indent, &TCustomTreeView::SetIndent)
            .Enum(u"BorderStyle", BorderStyleInfo, &TCustomTreeView::BorderStyle, &TCustomTreeView::SetBorderStyle)
            .Object(u"Images", &TCustomTreeView::Images, &TCustomTreeView::SetImages)
            .Object(u"StateImages", &TCustomTreeView::StateImages, &TCustomTreeView::SetStateImages)
            .Method(u"OnChange", &TCustomTreeView::OnChange)
            .Method(u"OnChanging", &TCustomTreeView::OnChanging)
            .Method(u"OnExpanding", &TCustomTreeView::OnExpanding)
            .Method(u"OnExpanded", &TCustomTreeView::OnExpanded)
            .Method(u"OnCollapsing", &TCustomTreeView::OnCollapsing)
            .Method(u"OnCollapsed", &TCustomTreeView::OnCollapsed)
            .Method(u"OnEditing", &TCustomTreeView::OnEditing)
            .Method(u"OnEdited", &TCustomTreeView::OnEdited)
            .Method(u"OnDeletion", &TCustomTreeView::OnDeletion)
            .Method(u"OnCustomDraw", &TCustomTreeView::OnCustomDraw)
            .Method(u"OnCustomDrawItem", &TCustomTreeView::OnCustomDrawItem);
        OnMessage(c, CN_NOTIFY, &TCustomTreeView::CNNotify);
        OnMessage(c, CM_FONTCHANGED, &TCustomTreeView::CMFontChanged);
        // Both painting messages go to WMPaint and from there straight to DefaultHandler, past any
        // handlers of the parent classes.
        OnMessage(c, WM_PAINT, &TCustomTreeView::WMPaint);
        OnMessage(c, WM_ERASEBKGND, &TCustomTreeView::WMPaint);
        return c;
    }();
    return cls;
}

TClass& TTreeView::Class()
{
    // The factory makes this class creatable through TClass::Create; TCustomTreeView has none, so
    // Create throws for it.
    static TClass cls(u"TTreeView", &TCustomTreeView::Class(), [](TComponent* owner) { return new TTreeView(owner); });
    return cls;
}

TCustomTreeView::TCustomTreeView(TComponent* owner)
    : TWinControl(owner), m_items(std::make_unique<TTreeNodes>(this)), m_canvas(std::make_unique<TCanvas>())
{
    InitCommonControls();
    // Clicks come from the window's notifications, and it captures the mouse itself.
    ControlStyle &= ~(csClickEvents | csCaptureMouse);
    SetTabStop(true);
    SetColor(clWindow);
    SetBounds(0, 0, 121, 97);
}

TCustomTreeView::~TCustomTreeView()
{
    // Tells DestroyWnd to keep no states and CNNotify to fire no OnDeletion. The window must go
    // here, because its notifications still reach the nodes, which are destroyed after this body.
    m_destroying = true;
    DestroyHandle();
}

void TCustomTreeView::CreateParams(TCreateParams& p)
{
    TWinControl::CreateParams(p);
    CreateSubClass(p, WC_TREEVIEWW);
    p.Style |= m_style | WS_CLIPCHILDREN;
    // The edge is set when the window is made, which is why SetBorderStyle makes the window anew.
    if (m_borderStyle == bsSingle) p.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomTreeView::CreateWnd()
{
    TWinControl::CreateWnd();
    // A new window starts with its own defaults, so font, colour, indent and images are sent each
    // time, and then the nodes as the last step.
    SendFont();
    SendMessageW(Handle(), TVM_SETBKCOLOR, 0, static_cast<LPARAM>(ColorToRGB(Color())));
    SendMessageW(Handle(), TVM_SETINDENT, static_cast<WPARAM>(m_indent), 0);
    for (int which : {TVSIL_NORMAL, TVSIL_STATE}) SendImages(which);
    m_items->SendAll();
}

void TCustomTreeView::DestroyWnd()
{
    if (HandleAllocated()) {
        // The states must be read before the window goes. In the destructor that is pointless, as
        // the nodes go too.
        if (!m_destroying)
            for (auto& root : m_items->m_roots) m_items->KeepStates(root.get());
        // A tree view does not destroy its image lists. Setting a null list returns the one it
        // had, which is destroyed here.
        for (int which : {TVSIL_NORMAL, TVSIL_STATE})
            ImageList_Destroy(
                reinterpret_cast<HIMAGELIST>(SendMessageW(Handle(), TVM_SETIMAGELIST, static_cast<WPARAM>(which), 0)));
    }
    // The window tells every item's going; the nodes stay with this control.
    m_windowGoing = true;
    TWinControl::DestroyWnd();
    m_windowGoing = false;
    // The old handles mean nothing to the next window. With them cleared, the nodes answer from
    // the states kept above until SendAll gives them new items.
    for (auto& root : m_items->m_roots) m_items->Forget(root.get());
}

void TCustomTreeView::SendFont()
{
    if (HandleAllocated()) SendViewFont(Handle(), Font(), TVM_SETTEXTCOLOR);
}

void TCustomTreeView::CMFontChanged(TMessage& m)
{
    SendFont();
    // Passing this class's own record makes the search start at its parent, so the inherited
    // handling follows after the window has its font.
    DispatchInherited(Class(), m);
}

// The window draws itself (asking for custom-drawn parts).
void TCustomTreeView::WMPaint(TMessage& m)
{
    DefaultHandler(m);
}

void TCustomTreeView::SendImages(int which)
{
    if (!HandleAllocated()) return;
    SendImageListCopy(Handle(), TVM_SETIMAGELIST, which, m_images[which]);
}

void TCustomTreeView::SetImageList(int which, TImageList* list)
{
    TImageList* old = m_images[which];
    m_images[which] = list;
    // One list may serve both as normal and as state images. The notice of its destruction is
    // given up just when neither place uses it any more.
    if (old && old != m_images[TVSIL_NORMAL] && old != m_images[TVSIL_STATE]) old->RemoveFreeNotification(this);
    if (list) list->FreeNotification(this);
    SendImages(which);
}

void TCustomTreeView::Notification(TComponent* component, TOperation operation)
{
    TWinControl::Notification(component, operation);
    if (operation != opRemove) return;
    // The component is about to be freed, so its pointer is dropped from both places, and the
    // window is updated for each.
    for (int which : {TVSIL_NORMAL, TVSIL_STATE})
        if (m_images[which] == component) {
            m_images[which] = nullptr;
            SendImages(which);
        }
}

void TCustomTreeView::SetStyle(DWORD bit, bool on)
{
    DWORD next = on ? (m_style | bit) : (m_style & ~bit);
    if (next == m_style) return;
    // The field is what CreateParams uses for the next window; the existing one is changed below.
    m_style = next;
    if (HandleAllocated()) {
        // Reads the window's present style and changes the one bit, so other bits that were set
        // since the window was made survive.
        auto s = static_cast<DWORD>(GetWindowLongW(Handle(), GWL_STYLE));
        SetWindowLongW(Handle(), GWL_STYLE, static_cast<LONG>(on ? (s | bit) : (s & ~bit)));
    }
}

int TCustomTreeView::Indent() const
{
    return m_indent;
}

void TCustomTreeView::SetIndent(int pixels)
{
    // An indent below 1 is raised to 1.
    m_indent = std::max(1, pixels);
    if (HandleAllocated()) SendMessageW(Handle(), TVM_SETINDENT, static_cast<WPARAM>(m_indent), 0);
}

void TCustomTreeView::SetBorderStyle(TBorderStyle style)
{
    if (style != m_borderStyle) {
        m_borderStyle = style;
        RecreateWnd();
    }
}

TTreeNode* TCustomTreeView::Selected() const
{
    if (HandleAllocated()) {
        HWND wnd = const_cast<TCustomTreeView*>(this)->Handle();
        // The caret item is the window's selected one; NodeOfItem gives null when there is none.
        return NodeOfItem(wnd, reinterpret_cast<HTREEITEM>(SendMessageW(wnd, TVM_GETNEXTITEM, TVGN_CARET, 0)));
    }
    // Without a window the kept flags decide, and the first node marked in tree order is taken.
    for (TTreeNode* n = m_items->GetFirstNode(); n; n = n->GetNext())
        if (n->m_selected) return n;
    return nullptr;
}

void TCustomTreeView::SetSelected(TTreeNode* node)
{
    // A node of another tree is ignored, while null clears the selection.
    if (node && node->m_owner != m_items.get()) return;
    if (HandleAllocated()) {
        // m_quiet is not set, so the window's notifications raise OnChanging, which may refuse,
        // and OnChange, just as for a user's click.
        SendMessageW(Handle(), TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(node ? node->m_item : nullptr));
        return;
    }
    // Marks the node and unmarks all others, so at most one is selected when the window is made.
    // No events fire on this path.
    for (TTreeNode* n = m_items->GetFirstNode(); n; n = n->GetNext()) n->m_selected = n == node;
}

TTreeNode* TCustomTreeView::TopItem() const
{
    if (!HandleAllocated()) return m_items->GetFirstNode();
    HWND wnd = const_cast<TCustomTreeView*>(this)->Handle();
    return NodeOfItem(wnd, reinterpret_cast<HTREEITEM>(SendMessageW(wnd, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0)));
}

TTreeNode* TCustomTreeView::GetNodeAt(int x, int y) const
{
    if (!HandleAllocated()) return nullptr;
    HWND wnd = const_cast<TCustomTreeView*>(this)->Handle();
    TVHITTESTINFO info;
    info.pt = POINT{x, y};
    return NodeOfItem(wnd,
                      reinterpret_cast<HTREEITEM>(SendMessageW(wnd, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info))));
}

THitTests TCustomTreeView::GetHitTestInfoAt(int x, int y) const
{
    // The result is a set with one bit for each THitTest value, hence the shift.
    if (!HandleAllocated()) return 1u << htNowhere;
    TVHITTESTINFO info;
    info.pt = POINT{x, y};
    SendMessageW(const_cast<TCustomTreeView*>(this)->Handle(), TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
    static constexpr std::pair<UINT, THitTest> kFlags[] = {
        {TVHT_ABOVE, htAbove},           {TVHT_BELOW, htBelow},         {TVHT_NOWHERE, htNowhere},
        {TVHT_ONITEMBUTTON, htOnButton}, {TVHT_ONITEMICON, htOnIcon},   {TVHT_ONITEMINDENT, htOnIndent},
        {TVHT_ONITEMLABEL, htOnLabel},   {TVHT_ONITEMRIGHT, htOnRight}, {TVHT_ONITEMSTATEICON, htOnStateIcon},
        {TVHT_TOLEFT, htToLeft},         {TVHT_TORIGHT, htToRight}};
    THitTests tests = 0;
    for (auto [flag, test] : kFlags)
        if (info.flags & flag) tests |= 1u << test;
    // TVHT_ONITEM combines the flags for icon, label and state icon, so a point on the label sets
    // both htOnLabel and htOnItem.
    if (info.flags & TVHT_ONITEM) tests |= 1u << htOnItem;
    return tests;
}

void TCustomTreeView::FullExpand()
{
    m_items->BeginUpdate();
    // Just the roots are visited here; Expand(true) takes care of the levels below.
    for (TTreeNode* n = m_items->GetFirstNode(); n; n = n->GetNextSibling()) n->Expand(true);
    m_items->EndUpdate();
}

void TCustomTreeView::FullCollapse()
{
    m_items->BeginUpdate();
    for (TTreeNode* n = m_items->GetFirstNode(); n; n = n->GetNextSibling()) n->Collapse(true);
    m_items->EndUpdate();
}

HWND TCustomTreeView::EditHandle() const
{
    return HandleAllocated() ? reinterpret_cast<HWND>(
                                   SendMessageW(const_cast<TCustomTreeView*>(this)->Handle(), TVM_GETEDITCONTROL, 0, 0))
                             : nullptr;
}

bool TCustomTreeView::IsEditing() const
{
    // The window has an edit control just while a label is being edited.
    return EditHandle() != nullptr;
}

bool TCustomTreeView::CanExpand(TTreeNode* node)
{
    // The handler may set allow to false; without a handler the answer is yes.
    bool allow = true;
    if (OnExpanding) OnExpanding(this, node, allow);
    return allow;
}

bool TCustomTreeView::CanCollapse(TTreeNode* node)
{
    bool allow = true;
    if (OnCollapsing) OnCollapsing(this, node, allow);
    return allow;
}

void TCustomTreeView::Expanded(TTreeNode* node)
{
    if (OnExpanded) OnExpanded(this, node);
}

void TCustomTreeView::Collapsed(TTreeNode* node)
{
    if (OnCollapsed) OnCollapsed(this, node);
}

// A program's expansion has the same events as the user's, whether the
// window tells of it or not (it does not after the first time).
void TCustomTreeView::ExpandNode(TTreeNode* node, bool expand)
{
    // Nothing happens, and no event fires, if the node is already in that state or has no children
    // to show.
    if (node->Expanded() == expand || (expand && !node->HasChildren())) return;
    if (!(expand ? CanExpand(node) : CanCollapse(node))) return;
    if (HWND wnd = node->Window()) {
        // The events are raised by this method itself. Without the flag, CNNotify would raise them
        // a second time.
        m_quiet = true;
        SendMessageW(wnd, TVM_EXPAND, expand ? TVE_EXPAND : TVE_COLLAPSE, reinterpret_cast<LPARAM>(node->m_item));
        m_quiet = false;
    } else {
        node->m_expanded = expand;
    }
    // The state is read back because the window may not have followed the request; the closing
    // event fires just when it did.
    if (node->Expanded() == expand) {
        if (expand)
            Expanded(node);
        else
            Collapsed(node);
    }
}

// ---- Notifications ----

// The custom-draw stages become the events; a handler that changes the
// canvas's font colour or brush colour changes how the window draws that node.
LRESULT TCustomTreeView::OnCustomDrawNotify(NMTVCUSTOMDRAW& cd)
{
    DWORD stage = cd.nmcd.dwDrawStage;
    LRESULT result = CDRF_DODEFAULT;
    // The canvas borrows the window's device context for this one notification and lets go of it
    // at the end. Font and brush start from the control's own settings each time.
    m_canvas->SetHandle(cd.nmcd.hdc);
    m_canvas->SetFont(Font());
    m_canvas->Brush()->SetColor(Color());
    if (stage == CDDS_PREPAINT) {
        bool defaultDraw = true;
        if (OnCustomDraw) OnCustomDraw(this, cd.nmcd.rc, defaultDraw);
        // Single items are announced just when CDRF_NOTIFYITEMDRAW is returned, so it is asked for
        // when OnCustomDrawItem is set. A handler that did the drawing itself skips the window's.
        result = !defaultDraw ? CDRF_SKIPDEFAULT : OnCustomDrawItem ? CDRF_NOTIFYITEMDRAW : CDRF_DODEFAULT;
    } else if (stage == CDDS_ITEMPREPAINT && OnCustomDrawItem) {
        // Remembered so that a change by the handler can be seen. Colours it leaves alone keep
        // what the window chose, such as the highlight of a selected node.
        TColor fontColor = m_canvas->Font()->Color(), brushColor = m_canvas->Brush()->Color();
        bool defaultDraw = true;
        OnCustomDrawItem(this, reinterpret_cast<TTreeNode*>(cd.nmcd.lItemlParam), cd.nmcd.uItemState, defaultDraw);
        if (!defaultDraw) {
            result = CDRF_SKIPDEFAULT;
        } else {
            if (m_canvas->Font()->Color() != fontColor) cd.clrText = ColorToRGB(m_canvas->Font()->Color());
            if (m_canvas->Brush()->Color() != brushColor) cd.clrTextBk = ColorToRGB(m_canvas->Brush()->Color());
        }
    }
    m_canvas->SetHandle(nullptr);
    return result;
}

void TCustomTreeView::CNNotify(TMessage& m)
{
    auto& hdr = *reinterpret_cast<NMHDR*>(m.LParam);
    // Each notification structure begins with NMHDR, and its code tells which one it is. `nm` must
    // be used just for the codes that send NMTREEVIEWW.
    auto& nm = reinterpret_cast<NMTREEVIEWW&>(hdr);
    switch (hdr.code) {
    case TVN_SELCHANGINGW: {
        bool allow = true;
        if (!m_quiet && OnChanging) OnChanging(this, NodeOf(nm.itemNew), allow);
        // A result of TRUE refuses the change, so the handler's answer is turned around; the other
        // cases that ask permission do the same.
        m.Result = allow ? FALSE : TRUE;
        break;
    }
    case TVN_SELCHANGEDW:
        if (!m_quiet && OnChange) OnChange(this, NodeOf(nm.itemNew));
        break;
    case TVN_ITEMEXPANDINGW:
        if (!m_quiet) {
            TTreeNode* node = NodeOf(nm.itemNew);
            m.Result = (nm.action == TVE_EXPAND ? CanExpand(node) : CanCollapse(node)) ? FALSE : TRUE;
        }
        break;
    case TVN_ITEMEXPANDEDW:
        if (!m_quiet) {
            if (nm.action == TVE_EXPAND)
                Expanded(NodeOf(nm.itemNew));
            else
                Collapsed(NodeOf(nm.itemNew));
        }
        break;
    case TVN_DELETEITEMW:
        // For a deletion the item's data comes in itemOld, not in itemNew.
        if (TTreeNode* node = NodeOf(nm.itemOld)) {
            // Moving a node, remaking the window or destroying the control also removes items.
            // Those are not deletions for the program, so no event fires.
            if (OnDeletion && !m_quiet && !m_destroying && !m_windowGoing) OnDeletion(this, node);
            // The handle is invalid from here on, whatever the reason for the removal.
            node->m_item = nullptr;
        }
        break;
    case TVN_BEGINLABELEDITW: {
        bool allow = !ReadOnly();
        // With ReadOnly set the edit is refused without asking the handler.
        if (allow && OnEditing) OnEditing(this, NodeOf(reinterpret_cast<NMTVDISPINFOW&>(hdr).item), allow);
        m.Result = allow ? FALSE : TRUE;
        break;
    }
    case TVN_ENDLABELEDITW: {
        auto& di = reinterpret_cast<NMTVDISPINFOW&>(hdr);
        TTreeNode* node = NodeOf(di.item);
        // The text pointer is null when the user cancelled the edit; the node then keeps its text
        // and OnEdited does not fire.
        if (node && di.item.pszText) {
            String s(base::View(di.item.pszText));
            // The handler may change s, and the changed text is what the node stores and sends to
            // the window.
            if (OnEdited) OnEdited(this, node, s);
            node->SetText(s);
        }
        // The node took its text above; the window needs no second change.
        m.Result = FALSE;
        break;
    }
    case NM_CUSTOMDRAW: m.Result = OnCustomDrawNotify(reinterpret_cast<NMTVCUSTOMDRAW&>(hdr)); break;
    case NM_CLICK: Click(); break;
    case NM_DBLCLK: DblClick(); break;
    default: break;
    }
}

} // namespace vcl
