/*
 * Runs the page on which the user builds the disc's titles, and keeps its tree of title and media
 * rows in step with WellspringMgr. Buttons and menu items go through RunAction, which blocks
 * nested actions and rebuilds the list from the manager if one of its calls failed. Imported files
 * become entries, then rows that own them, and are then offered to the title set. Removals and
 * moves are first queued on the title entries or the manager and then applied by one call.
 * CurrentItem, CurrentTitle, PlayingItem and m_clickedRow point at rows, so ForgetRow must come
 * before a row is deleted.
 */
#include "Project/MediaSrcPage.h"
#include "Project/SlideEditor.h"
#include "Project/VideoEditForm.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

#include "LxControls/LxLanguage.h"
#include "LxControls/SysConfigs.h"
#include "Project/LedgerlyMgr.h"
#include "Project/TitleImport.h"
#include "Project/WellspringMgr.h"
#include "Pressmark.h"
#include "Scrivel.h"
#include "Shell/CommonFun.h"
#include "Shell/MsgBox.h"
#include "Shell/ProcessForm.h"
#include "base/Format.h"
#include "base/Path.h"
#include "base/WString.h"
#include "vcl/Dialogs.h"

using namespace vcl;

namespace project {

namespace {

// Set as the last step of the constructor and cleared by the destructor, so MediaSrcPage returns
// null while no finished page exists.
TFrmMediaSrc* thePage = nullptr;

constexpr int kButtonSize = 28, kButtonGap = 4, kMargin = 8, kPreviewWidth = 440;
constexpr TColor kListColor = 15657960;
constexpr TColor kHotColor = 9693691;
constexpr WORD kDeleteKey = 46;
// Where the menu key opens the list's menu, right of a row's left edge.
constexpr int kMenuKeyIndent = 24;

// The same prefix builds a title's caption and is passed to the search for the next number, so
// both must come from here. With the default text, number 3 becomes "Title3", as no space is put
// between them.
String TitleCaptionPrefix()
{
    return lx::TranslateDef(u"FrmMediaSrc_Title", u"Title");
}

// The default ends in a space, unlike the title prefix.
String SlideshowCaptionPrefix()
{
    return lx::TranslateDef(u"SlideShowCaption", u"Slideshow ");
}

// A null row or a row of the other kind gives null, so callers pass whatever the tree hands them
// and test only the result.
TMediaScrItem* AsMedia(TObject* row)
{
    return dynamic_cast<TMediaScrItem*>(row);
}

TTitleSetItem* AsTitle(TObject* row)
{
    return dynamic_cast<TTitleSetItem*>(row);
}

// The title a row belongs to: itself for a title row.
TTitleSetItem* TitleOf(lx::TItem* row)
{
    if (TTitleSetItem* title = AsTitle(row)) return title;
    TMediaScrItem* media = AsMedia(row);
    return media ? media->Title() : nullptr;
}

// A bare file name has no parent and gives an empty string, which FolderExists refuses.
String FolderOf(const String& path)
{
    return base::Utf8ToUtf16(std::filesystem::path(base::Utf16ToUtf8(path)).parent_path().string());
}

// The error_code form of is_directory is used, so a path that cannot be read counts as missing and
// does not throw.
bool FolderExists(const String& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(base::Utf16ToUtf8(path), error);
}

// Video files the editing platform opens, and the pictures of the safe list.
String DefaultImportFilter()
{
    // Labels and patterns alternate, with a bar between them. The video patterns end in a
    // semicolon so that the picture patterns continue the same filter entry.
    return u"Video and pictures|*.mp4;*.m4v;*.mov;*.avi;*.mkv;*.mpg;*.mpeg;*.m2v;*.vob;*.ts;*.m2ts;*.wmv;*.flv;*.webm;"
           u"*.3gp;*.dv;" +
           SafePicturePattern() + u"|All files|*";
}

// The drag cursors are files of the program folder, loaded once into the
// screen's cursor slots; a file that is missing or unreadable leaves the
// system cursor that stands in for it.
TCursor DragCursor(TCursor slot, const char* file, TCursor fallback)
{
    // Remembers for each slot whether its file was loaded. The file is tried on the first request
    // only, so a failure is logged once and the fallback then holds until the program ends, even
    // if the file turns up later.
    static std::map<TCursor, bool> loaded;
    auto [entry, first] = loaded.try_emplace(slot, false);
    if (first) {
        const std::string path = base::JoinPath(base::ProgramFolder(), file);
        if (HCURSOR cursor = LoadCursorFromFileW(base::Utf8ToUtf16(path).c_str())) {
            Screen()->SetCursors(slot, cursor);
            entry->second = true;
        } else {
            KvLogF(u"TFrmMediaSrc: the cursor file %S could not be loaded", path.c_str());
        }
    }
    return entry->second ? slot : fallback;
}

TCursor CursorOf(TDropCursor cursor)
{
    switch (cursor) {
    case TDropCursor::Default: return crDefault;
    case TDropCursor::NoDrop: return crNoDrop;
    case TDropCursor::Drag: return DragCursor(1, "CrDrag.cur", crDrag);
    case TDropCursor::Merge: return DragCursor(2, "CrMeger.cur", crHandPoint);
    case TDropCursor::Insert: return DragCursor(3, "crInsert.cur", crUpArrow);
    }
    // Reached only by a value outside the enumeration; the cases above cover the named ones.
    return crDefault;
}

// Notes whether a call of the manager failed while it lives; the handler it
// stands in front of still hears of it and comes back afterwards.
class TCallFailureWatch {
public:
    // Puts its own handler into the manager and keeps the old one for forwarding. Watches may be
    // nested if they end in reverse order, as locals do, since each puts back what it found. The
    // manager seen here must outlive the watch, because the destructor uses the stored pointer and
    // not the global.
    TCallFailureWatch() : m_manager(WellspringMgr)
    {
        if (!m_manager) return;
        m_previous = m_manager->OnCallFailed;
        // The handler holds this object's address, so it must not outlive the watch.
        m_manager->OnCallFailed = [this](TObject* sender) {
            Failed = true;
            if (m_previous) m_previous(sender);
        };
    }
    ~TCallFailureWatch()
    {
        if (m_manager) m_manager->OnCallFailed = m_previous;
    }
    // A copy would have its own Failed flag that the handler never sets, and its destructor would
    // restore the old handler too early.
    TCallFailureWatch(const TCallFailureWatch&) = delete;
    TCallFailureWatch& operator=(const TCallFailureWatch&) = delete;

    bool Failed = false;

private:
    TWellspring* m_manager;
    TNotifyEvent m_previous;
};

} // namespace

TFrmMediaSrc* MediaSrcPage()
{
    return thePage;
}

// The class record is built once, on first use. The two message entries are what lead a posted
// WM_REBUILDSOURCES and the timer to this page's methods.
TClass& TFrmMediaSrc::Class()
{
    static TClass cls = [] {
        TClass c(u"TFrmMediaSrc", &shell::TStepPageForm::Class());
        OnMessage(c, WM_REBUILDSOURCES, &TFrmMediaSrc::WMRebuildSources);
        OnMessage(c, WM_TIMER, &TFrmMediaSrc::WMTimer);
        return c;
    }();
    return cls;
}

// The controls must exist before translation, font scaling, the player reset and
// UpdateMoveButtons, as these work on them. SetClientWidth and SetClientHeight run earlier than
// that, which is why LayoutControls tolerates a missing list.
TFrmMediaSrc::TFrmMediaSrc(TComponent* owner) : shell::TStepPageForm(owner, 0)
{
    SetName(u"FrmMediaSrc");
    // The list makes its window as soon as it is placed on the page, and the
    // page's window with it: inside a window the page must be a child from
    // the start, not a top-level window that competes for activation.
    if (auto* window = dynamic_cast<TWinControl*>(owner)) SetParent(window);
    SetSkinName(u"pnlMediaSrc");
    SetColor(kListColor);
    SetClientWidth(954);
    SetClientHeight(561);
    // With KeyPreview the form sees a key before the focused control does, so Delete reaches
    // PageKeyDown while the list has the focus.
    KeyPreview = true;
    OnKeyDown = [this](TObject* sender, WORD& key, TShiftState shift) { PageKeyDown(sender, key, shift); };
    CreateControls();
    lx::TranslateForm(this);
    shell::ScaleControlFonts(this);
    // Nothing plays and nothing is chosen yet; the main window resets the
    // player again whenever it shows the page or starts a project.
    ResetPlayer();
    // With an empty list this disables moving and removing.
    UpdateMoveButtons();
    // The editors are held as functions, so they can be replaced from outside. The video editor
    // returns false if the dialog did not go through; the row's time text and the edited mark
    // change only when it also reports a modification.
    Editors.EditVideo = [](TFrmMediaSrc& page, TMediaScrItem& row) {
        String length;
        bool modified = false;
        if (!EditVideoSource(row.Entry().MediaSrc.Get(), &page, &length, &modified)) return false;
        if (modified) {
            page.SetCurrentItemTimeText(length);
            page.MarkContentEdited();
        }
        return true;
    };
    Editors.EditSlideshow = [](TFrmMediaSrc& page, TMediaScrItem& row) { return EditSlideshow(row, &page); };
    thePage = this;
}

TFrmMediaSrc::~TFrmMediaSrc()
{
    // The test keeps an older page that is destroyed late from clearing the pointer of a newer
    // one.
    if (thePage == this) thePage = nullptr;
    // The player's views live in pnlView, which the page frees after this.
    Player.reset();
}

// ---- Controls ----

lx::TLxSkinButton* TFrmMediaSrc::AddButton(const String& name, const String& skin, const String& captionKey,
                                           const String& caption, void (TFrmMediaSrc::*action)())
{
    // The page owns the button. Its place is only provisional; LayoutControls sets the real one.
    // The click goes through RunAction, so it does nothing while another action runs.
    auto* button = new lx::TLxSkinButton(this);
    button->SetName(name);
    button->SetSkinName(skin);
    // Icon buttons: what they do is their hint.
    button->SetHint(lx::TranslateDef(captionKey, caption));
    button->SetShowHint(true);
    button->SetBounds(0, 0, kButtonSize, kButtonSize);
    button->SetParent(this);
    button->OnClick = [this, action](TObject*) { RunAction(action); };
    return button;
}

TMenuItem* TFrmMediaSrc::AddMenuItem(const String& name, const String& captionKey, const String& caption,
                                     void (TFrmMediaSrc::*action)())
{
    // An empty caption key means the caption is used untranslated, as for the separator lines,
    // whose caption is "-". Those pass no action and so get no click handler.
    auto* item = new TMenuItem(pmlvVideos);
    item->SetName(name);
    item->SetCaption(captionKey.empty() ? caption : lx::TranslateDef(captionKey, caption));
    if (action) item->OnClick = [this, action](TObject*) { RunAction(action); };
    pmlvVideos->Items()->Add(item);
    return item;
}

// The preview controls and the list must both exist before LayoutControls at the end, since it
// places them together. The order of the AddMenuItem calls is the order shown in the menu.
void TFrmMediaSrc::CreateControls()
{
    btnAddVideos = AddButton(u"btnAddVideos", u"BtnAdd", u"FrmMediaSrc_AddTitle", u"Add title",
                             &TFrmMediaSrc::AddTitleAction);
    btnMoveup = AddButton(u"btnMoveup", u"BtnMoveUp", u"FrmMediaSrc_MoveUp", u"Move up",
                          &TFrmMediaSrc::MoveSelectionUp);
    btnMovedown = AddButton(u"btnMovedown", u"BtnMoveDown", u"FrmMediaSrc_MoveDown", u"Move down",
                            &TFrmMediaSrc::MoveSelectionDown);
    btnRemove = AddButton(u"btnRemove", u"BtnDelete", u"FrmMediaSrc_Remove", u"Remove", &TFrmMediaSrc::RemoveSelection);

    MediaSrcList = new lx::TResTree(this);
    MediaSrcList->SetName(u"MediaSrcList");
    MediaSrcList->SetParent(this);
    MediaSrcList->SetEnableDrag(true);
    MediaSrcList->SetEnableEdit(true);
    MediaSrcList->SetItemThumbnailWidth(80);
    MediaSrcList->SetItemThumbnailHeight(60);
    MediaSrcList->SetGroupThumbnailWidth(50);
    MediaSrcList->SetGroupThumbnailHeight(40);
    MediaSrcList->SetExpandBoxSkinName(u"imgUnExpand");
    MediaSrcList->SetUnExpandBoxSkinName(u"imgExpand");
    MediaSrcList->SetBackgroudColor(kListColor);
    MediaSrcList->SetColor(kListColor);
    MediaSrcList->SetHotColor(kHotColor);
    // Selecting, renaming, dragging and dropping are connected directly and do not pass through
    // RunAction. The drop handler therefore sets up its own failure watch, while double clicks and
    // the edit and import buttons use RunAction.
    MediaSrcList->OnSelected = [this](lx::TItem* row) { Selected(row); };
    MediaSrcList->OnClickFunBtn = [this](lx::TFun fun, TObject* row) { ClickFunButton(fun, row); };
    MediaSrcList->OnItemReName = [this](lx::TItem* row, const String& newName, const String& oldName) {
        ItemRenamed(row, newName, oldName);
    };
    MediaSrcList->OnItemMovePosChanged = [this](lx::TItem* row, int oldIndex, int newIndex, lx::TGroup* oldGroup,
                                                lx::TGroup* newGroup) {
        ItemMoved(row, oldIndex, newIndex, oldGroup, newGroup);
    };
    MediaSrcList->OnDragStart = [this](lx::TItem* source, int x, int y) { DragStarted(source, x, y); };
    MediaSrcList->OnResDragOver = [this](lx::TItem* source, lx::TItem* target, int x, int y) {
        DraggedOver(source, target, x, y);
    };
    MediaSrcList->OnResDragDrop = [this](lx::TItem* source, lx::TItem* target, int x, int y, bool& accept) {
        Dropped(source, target, x, y, accept);
    };
    MediaSrcList->OnDragFinish = [this](TObject* sender) { DragFinished(sender); };
    MediaSrcList->OnDropFiles = [this](TMessage& message, POINT point) { FilesDropped(message, point); };
    // The press records the row under the mouse, and the release opens the menu, so ShowPopup
    // relies on the m_clickedRow that ListMouseDown has set.
    MediaSrcList->OnMouseDown = [this](TObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
        ListMouseDown(sender, button, shift, x, y);
    };
    MediaSrcList->OnDblClick = [this](TObject* row) { RunAction([this, row] { ListDblClick(row); }); };
    MediaSrcList->OnMouseUp = [this](TObject*, TMouseButton button, TShiftState, int x, int y) {
        // Removes a drag cursor that DraggedOver may have left on the list.
        MediaSrcList->SetCursor(crDefault);
        if (button == mbRight) ShowPopup(x, y);
    };

    pmlvVideos = new TPopupMenu(this);
    pmlvVideos->SetName(u"pmlvVideos");
    // The menu's state is worked out each time it opens, because the selection may have changed
    // since the last time.
    pmlvVideos->OnPopup = [this](TObject*) { PreparePopup(); };
    m_miEdit = AddMenuItem(u"miEdit", u"FrmMediaSrc_Edit", u"Edit", &TFrmMediaSrc::EditSelection);
    m_miRename = AddMenuItem(u"miRename", u"FrmMediaSrc_Rename", u"Rename", &TFrmMediaSrc::RenameSelection);
    m_miDelete = AddMenuItem(u"miDelete", u"FrmMediaSrc_Delete", u"Delete", &TFrmMediaSrc::RemoveSelection);
    AddMenuItem(u"miLine1", u"", u"-", nullptr);
    m_miMoveUp = AddMenuItem(u"miMoveUp", u"FrmMediaSrc_MoveUp", u"Move up", &TFrmMediaSrc::MoveSelectionUp);
    m_miMoveDown = AddMenuItem(u"miMoveDown", u"FrmMediaSrc_MoveDown", u"Move down", &TFrmMediaSrc::MoveSelectionDown);
    AddMenuItem(u"miLine2", u"", u"-", nullptr);
    m_miProperty = AddMenuItem(u"miProperty", u"FrmMediaSrc_Property", u"Property",
                               &TFrmMediaSrc::ShowSelectionProperties);
    CreatePreviewControls();
    LayoutControls();
}

// At the first client size of 954 by 561 the preview gets min(440, 477) = 440 and the list 954 -
// 24 - 440 = 490. The list starts at x 8 and y 36 and is 517 high; the preview starts at x 506 and
// ends at 946, one margin from the edge. In a narrow page of 600 the preview takes half, 300, and
// the list gets 276.
void TFrmMediaSrc::LayoutControls()
{
    if (!MediaSrcList) return;
    int left = kMargin;
    for (lx::TLxSkinButton* button : {btnAddVideos, btnMoveup, btnMovedown, btnRemove}) {
        button->SetBounds(left, kMargin / 2, kButtonSize, kButtonSize);
        left += kButtonSize + kButtonGap;
    }
    const int top = kMargin + kButtonSize;
    const int preview = std::min(kPreviewWidth, ClientWidth() / 2);
    // The max with 0 keeps a very small page from giving the list a negative size.
    const int listWidth = std::max(0, ClientWidth() - 3 * kMargin - preview);
    MediaSrcList->SetBounds(kMargin, top, listWidth, std::max(0, ClientHeight() - top - kMargin));
    LayoutPreview(2 * kMargin + listWidth, preview);
}

void TFrmMediaSrc::Resize()
{
    shell::TStepPageForm::Resize();
    LayoutControls();
}

void TFrmMediaSrc::RunAction(void (TFrmMediaSrc::*action)())
{
    RunAction([this, action] { (this->*action)(); });
}

// A call that arrives while another action runs is dropped, not queued; this can happen when a
// dialog inside the action lets messages through. If a manager call fails, the rows are rebuilt
// after the action, so callers must not use row pointers once this returns.
void TFrmMediaSrc::RunAction(const std::function<void()>& action)
{
    if (m_busy) return;
    m_busy = true;
    bool failed = false;
    try {
        // The watch lives only inside the try block, so the previous handler is back before the
        // rebuild below. Its result is copied to failed because the watch is gone by then.
        TCallFailureWatch watch;
        // An open name edit is closed first, so the action does not delete or move a row that is
        // still being edited.
        EndRename();
        action();
        failed = watch.Failed;
    } catch (...) {
        // Without this reset a thrown exception would leave the page refusing every later action.
        // The rebuild is skipped in that case.
        m_busy = false;
        throw;
    }
    m_busy = false;
    // What the list shows may no longer be what the manager holds.
    if (failed) {
        KvLog(u"TFrmMediaSrc: a manager call failed; the title list is built again from the manager");
        RebuildFromWellspring();
        NotifySourcesChanged();
    }
}

void TFrmMediaSrc::NotifySourcesChanged()
{
    if (OnSourcesChanged && WellspringMgr) OnSourcesChanged(WellspringMgr);
}

void TFrmMediaSrc::EndRename()
{
    if (MediaSrcList->IsEditing()) MediaSrcList->EndEdit();
}

// Call this after any change of selection or row order. Buttons and menu items get the same state;
// with nothing selected, moving and removing are all off.
void TFrmMediaSrc::UpdateMoveButtons()
{
    const bool any = !MediaSrcList->Selection().empty();
    const bool up = any && MediaSrcList->CanMoveUp();
    const bool down = any && MediaSrcList->CanMoveDown();
    btnMoveup->SetEnabled(up);
    btnMovedown->SetEnabled(down);
    btnRemove->SetEnabled(any);
    m_miMoveUp->SetEnabled(up);
    m_miMoveDown->SetEnabled(down);
}

// ---- Titles and numbers ----

std::vector<TTitleSetItem*> TFrmMediaSrc::Titles() const
{
    // Returns the titles in list order, as a copy that stays valid while the list changes, though
    // the pointers in it do not outlive their rows.
    std::vector<TTitleSetItem*> titles;
    for (int i = 0; i < TitleCount(); ++i) {
        if (TTitleSetItem* title = Title(i)) titles.push_back(title);
    }
    return titles;
}

TTitleSetItem* TFrmMediaSrc::Title(int index) const
{
    return index >= 0 && index < TitleCount() ? AsTitle(MediaSrcList->ITems()->GetItem(index)) : nullptr;
}

bool TFrmMediaSrc::HasTitleWithSource() const
{
    // False for an empty list and for titles that hold no rows.
    const auto titles = Titles();
    return std::any_of(titles.begin(), titles.end(), [](const TTitleSetItem* t) { return t->GetItemCount() > 0; });
}

// The result is stored as the manager's new counter, which is also the starting value given to the
// next search. The manager must exist; AddTitle tests that before it comes here.
int TFrmMediaSrc::NextTitleNumber()
{
    std::vector<String> captions;
    for (TTitleSetItem* title : Titles()) captions.push_back(title->Caption());
    WellspringMgr->TitleCounter = NextFreeNumber(WellspringMgr->TitleCounter, captions, TitleCaptionPrefix());
    return WellspringMgr->TitleCounter;
}

// Looks at the aliases of all rows in all titles, as slideshow names are numbered across the whole
// disc. Entries that ImportInto has made but not yet turned into rows are not among them; for
// these the stored counter is the only trace.
int TFrmMediaSrc::NextSlideshowNumber()
{
    std::vector<String> captions;
    for (TTitleSetItem* title : Titles()) {
        for (const TMediaSrcEntry* entry : title->EntriesInOrder()) captions.push_back(entry->Alias);
    }
    WellspringMgr->SlideshowCounter = NextFreeNumber(WellspringMgr->SlideshowCounter, captions,
                                                     SlideshowCaptionPrefix());
    return WellspringMgr->SlideshowCounter;
}

// A point on a row gives that row's title, and a point below the rows gives the last title. Null
// is left for the empty list, which makes FilesDropped add a title first.
TTitleSetItem* TFrmMediaSrc::TitleAt(POINT p)
{
    if (TTitleSetItem* title = TitleOf(MediaSrcList->ItemAt(p.x, p.y))) return title;
    return TitleCount() > 0 ? Title(TitleCount() - 1) : nullptr;
}

// Orders the selection from top to bottom as shown, so rows chosen in any order are moved and
// merged in the order the user sees. It is a copy, and changes to the selection do not affect it.
std::vector<lx::TItem*> TFrmMediaSrc::SortedSelection() const
{
    std::vector<lx::TItem*> rows = MediaSrcList->Selection();
    std::stable_sort(rows.begin(), rows.end(),
                     [](const lx::TItem* a, const lx::TItem* b) { return a->Top() < b->Top(); });
    return rows;
}

void TFrmMediaSrc::RefreshTitleTimes()
{
    for (TTitleSetItem* title : Titles()) title->UpdateTimeText();
    MediaSrcList->Invalidate();
}

// Must run before the row is deleted, as it compares and clears plain pointers. The preview is
// also stopped if the row is the current one while any row plays. Deleting a title needs a call
// for each of its media rows too, as in RemoveSelection.
void TFrmMediaSrc::ForgetRow(lx::TItem* row)
{
    if (row == PlayingItem || (row == CurrentItem && PlayingItem)) {
        // The streams of a row that goes must not play on.
        StopPreview(false);
    }
    if (row == CurrentItem) CurrentItem = nullptr;
    if (row == CurrentTitle) CurrentTitle = nullptr;
    if (row == m_clickedRow) m_clickedRow = nullptr;
}

// ---- Adding ----

// A disc holds 99 titles: a 100th could never be burned, so it is not made.
void TFrmMediaSrc::AddTitleAction()
{
    // The limit is checked here and not in AddTitle. The other caller, FilesDropped, adds a title
    // only when it finds none to drop into.
    if (TitleCount() >= kDvdMaxTitles) {
        const String text = lx::FillPlaceholders(lx::Translate(u"FrmMediaSrc_TitleLimit"),
                                                 {base::WFormat(u"%d", kDvdMaxTitles)});
        shell::ShowMsgBoxFor(this, lx::Translate(u"INF_INFO"), text, shell::mkInfo, 1, 2);
        return;
    }
    AddTitle();
}

// The row is made first because the title's entry lives in it; if the source cannot be made or the
// manager refuses it, the row is deleted again and null is returned. On success the new title is
// the only selected row and becomes CurrentTitle.
TTitleSetItem* TFrmMediaSrc::AddTitle()
{
    if (!WellspringMgr) return nullptr;
    EndRename();
    MediaSrcList->ClearSelection();
    auto* title = new TTitleSetItem(MediaSrcList, WellspringMgr);
    if (!title->Entry.InitInterface() || !WellspringMgr->AddTitleInMediaMgr(title->Entry.MediaSrc.Get())) {
        // A title the manager does not hold has no row.
        MediaSrcList->ITems()->Delete(title->Index());
        MediaSrcList->Relayout();
        return nullptr;
    }
    // The number is taken only after the manager has accepted the title, so a refused title does
    // not move the counter.
    title->Entry.TitleNumber = NextTitleNumber();
    const String caption = TitleCaptionPrefix() + base::WFormat(u"%d", title->Entry.TitleNumber);
    title->SetCaption(caption);
    title->SetTimeText(u"00:00:00");
    title->Entry.SetAlias(caption);
    title->SetExpanded(true);
    title->SetSelected(true);
    CurrentTitle = title;
    CurrentItem = nullptr;
    MediaSrcList->Relayout();
    MediaSrcList->MakeVisible(title);
    UpdateMoveButtons();
    NotifySourcesChanged();
    return title;
}

void TFrmMediaSrc::ImportFiles()
{
    // Without a current title the files go into the last one; with no titles at all nothing
    // happens and no dialog opens.
    if (!CurrentTitle && TitleCount() > 0) CurrentTitle = Title(TitleCount() - 1);
    if (!CurrentTitle) return;
    TOpenDialog dialog(this);
    const String history = lx::ProgramConfig.ReadString(u"System", u"HistoryOpenPath", u"");
    dialog.InitialDir = FolderExists(history) ? history : shell::GetUserDocumentsPath();
    dialog.Filter = lx::TranslateDef(u"VF_VideoFilter", DefaultImportFilter());
    // The options are a set stored as bits, so each option number is turned into its bit by
    // shifting. ofNoChangeDir keeps the dialog from changing the program's working directory.
    dialog.Options = (1u << ofHideReadOnly) | (1u << ofNoChangeDir) | (1u << ofAllowMultiSelect) |
                     (1u << ofFileMustExist);
    if (!dialog.Execute()) return;
    std::vector<String> files;
    for (int i = 0; i < dialog.Files()->Count(); ++i) files.push_back(dialog.Files()->Strings(i));
    // Falls back to the single file name when the dialog reports no list of files.
    if (files.empty() && !dialog.FileName.empty()) files.push_back(dialog.FileName);
    if (files.empty()) return;
    // The folder is remembered before the import starts, so it is kept even if no file can be
    // imported.
    shell::TryWriteSetting(u"HistoryOpenPath", [&] {
        lx::ProgramConfig.WriteString(u"System", u"HistoryOpenPath",
                                      FolderOf(dialog.FileName.empty() ? files.front() : dialog.FileName));
    });
    ImportInto(CurrentTitle, files);
}

// Entries are collected in made while the progress form runs, then moved into rows, and then
// offered to the title set through PendingSources. A file that throws is added to FailedFiles and
// the rest carry on; a file that gives no entry is passed over.
void TFrmMediaSrc::ImportInto(TTitleSetItem* title, const std::vector<String>& files)
{
    if (!title || files.empty() || !WellspringMgr) return;
    // The sources are made on the progress form's worker thread; their rows
    // are made here, on the GUI thread, once the worker is done.
    TTitleImport import(title->Entry, [this] { return NextSlideshowNumber(); });
    std::vector<std::unique_ptr<TMediaSrcEntry>> made;
    shell::ShowImportProgress(this, files, [&](const String& file, bool) {
        try {
            if (auto entry = import.AddFile(file)) made.push_back(std::move(entry));
        } catch (const std::exception& e) {
            KvLogF(u"TFrmMediaSrc.AddImportedFile - > except %S", e.what());
            title->Entry.FailedFiles.push_back(file);
        }
    });
    // The slideshow being filled grows with each picture, so its time text is written once, when
    // its length is final. It must happen before the rows are made, because ShowEntry displays the
    // entry.
    if (TMediaSrcEntry* filling = import.FillingSlideshow())
        filling->TimeText = SecondsToClockText(filling->SlideshowLength);
    MediaSrcList->BeginUpdate();
    for (auto& entry : made) {
        // The row takes over the entry, so the pointer queued for the title set is taken from the
        // row and stays valid as long as the row does.
        auto* row = new TMediaScrItem(title, std::move(entry));
        row->ShowEntry();
        title->Entry.PendingSources.push_back(&row->Entry());
    }
    MediaSrcList->EndUpdate();
    // Rows of sources the title set refused go again.
    for (TMediaSrcEntry* refused : title->Entry.AddInTitleSet()) {
        for (int i = title->GetItemCount() - 1; i >= 0; --i) {
            if (&title->Row(i)->Entry() == refused) {
                ForgetRow(title->Row(i));
                title->Items()->Delete(i);
            }
        }
    }
    title->SetExpanded(true);
    title->UpdateTimeText();
    MediaSrcList->Relayout();
    NotifySourcesChanged();
}

void TFrmMediaSrc::FilesDropped(TMessage& message, POINT point)
{
    const auto drop = reinterpret_cast<HDROP>(message.WParam);
    std::vector<String> files;
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        // The reported length does not count the closing null, so the buffer is one character
        // longer; the string is then built from the length alone. A name of 12 characters needs a
        // buffer of 13.
        std::vector<WCHAR> name(length + 1);
        DragQueryFileW(drop, i, name.data(), length + 1);
        files.emplace_back(name.data(), length);
    }
    // The drop handle is released on every path, including the one where the files are then
    // ignored.
    DragFinish(drop);
    // The busy test comes before AddTitle: RunAction would drop the import, and an empty title
    // would be left behind.
    if (files.empty() || m_busy) return;
    // A drop below the titles of an empty list makes the title it goes into.
    TTitleSetItem* title = TitleAt(point);
    if (!title) title = AddTitle();
    if (!title) return;
    CurrentTitle = title;
    // The files may be captured by reference because RunAction calls the function before it
    // returns.
    RunAction([this, title, &files] { ImportInto(title, files); });
}

void TFrmMediaSrc::ClickFunButton(lx::TFun fun, TObject* row)
{
    // Editing applies to media rows and importing to title rows; other combinations do nothing.
    // The current row is set before RunAction, so it changes even if the action is dropped as
    // busy.
    if (fun == lx::fuEdit) {
        if (TMediaScrItem* media = AsMedia(row)) {
            CurrentItem = media;
            CurrentTitle = media->Title();
            RunAction([this, media] { OpenEditor(media); });
        }
        return;
    }
    if (fun != lx::fuImport) return;
    if (TTitleSetItem* title = AsTitle(row)) {
        CurrentTitle = title;
        RunAction(&TFrmMediaSrc::ImportFiles);
    }
}

// ---- Removing ----

void TFrmMediaSrc::RemoveSelectedFromManager()
{
    // Queues first and applies afterwards, so each affected title gets a single DeleteSelectItem
    // call however many of its rows are selected. The queued pointers refer to entries owned by
    // the rows, so the rows must still exist here; RemoveSelection and MergeSelectionInto delete
    // them later.
    for (lx::TItem* row : MediaSrcList->Selection()) {
        if (TMediaScrItem* media = AsMedia(row)) {
            if (TTitleSetItem* title = media->Title()) title->Entry.ItemsToRemove.push_back(&media->Entry());
        } else if (TTitleSetItem* title = AsTitle(row)) {
            WellspringMgr->TitlesToDelete.push_back(title->Entry.MediaSrc);
        }
    }
    for (TTitleSetItem* title : Titles()) {
        if (!title->Entry.ItemsToRemove.empty()) title->Entry.DeleteSelectItem();
    }
    if (!WellspringMgr->TitlesToDelete.empty()) WellspringMgr->DeleteSelectTitleset();
}

void TFrmMediaSrc::RemoveSelection()
{
    // The order is manager first, then ForgetRow, then the rows themselves. The manager needs the
    // entries inside the rows, and ForgetRow needs to stop a preview that plays from one of them.
    if (!WellspringMgr || MediaSrcList->Selection().empty()) return;
    RemoveSelectedFromManager();
    for (lx::TItem* row : MediaSrcList->Selection()) ForgetRow(row);
    // Deleting a title takes its media rows with it although they need not be selected, so
    // pointers to them are cleared as well.
    for (lx::TItem* row : MediaSrcList->Selection()) {
        if (auto* title = AsTitle(row)) {
            for (int i = 0; i < title->GetItemCount(); ++i) ForgetRow(title->Row(i));
        }
    }
    MediaSrcList->DeleteSelected();
    RefreshTitleTimes();
    NotifySourcesChanged();
    // The first media row of the first expanded title with rows is shown next.
    for (TTitleSetItem* title : Titles()) {
        if (title->Expanded() && title->GetItemCount() > 0) {
            CurrentTitle = title;
            CurrentItem = title->Row(0);
            break;
        }
    }
    // Applies when the current title was removed and no expanded title has rows: the last
    // remaining title takes its place, so the next import has a target.
    if (!CurrentTitle && TitleCount() > 0) CurrentTitle = Title(TitleCount() - 1);
    MediaSrcList->Relayout();
    UpdateMoveButtons();
}

// ---- Step moves ----

void TFrmMediaSrc::MoveSelectionUp()
{
    // The list moves the rows and reports the moves through OnItemMovePosChanged, where ItemMoved
    // queues them. ApplyStepMoves must follow to carry the new order into the manager.
    MediaSrcList->MoveSelectionUp();
    ApplyStepMoves();
}

void TFrmMediaSrc::MoveSelectionDown()
{
    MediaSrcList->MoveSelectionDown();
    ApplyStepMoves();
}

void TFrmMediaSrc::ItemMoved(lx::TItem* row, int oldIndex, int newIndex, lx::TGroup* oldGroup, lx::TGroup* newGroup)
{
    // Only queues the move and changes nothing in the title order itself. A title moved from index
    // 2 to 1 gives 2 - 1 = 1 and the step -1, upwards; from 1 to 2 gives -1 and the step 1,
    // downwards.
    if (!WellspringMgr) return;
    if (TTitleSetItem* title = AsTitle(row)) {
        WellspringMgr->MoveStep = oldIndex - newIndex < 1 ? 1 : -1;
        WellspringMgr->TitlesToMove.push_back(title->Entry.MediaSrc);
        return;
    }
    TMediaScrItem* media = AsMedia(row);
    TTitleSetItem* from = AsTitle(oldGroup);
    TTitleSetItem* to = AsTitle(newGroup);
    if (!media || !from || !to) return;
    if (from == to) {
        // Checked before the direction is computed, since a difference of 0 would count as a step
        // down.
        if (oldIndex == newIndex) return;
        from->Entry.StepDirection = oldIndex - newIndex < 1 ? 1 : -1;
        from->Entry.ItemsToStep.push_back(&media->Entry());
        return;
    }
    // A row that leaves its title is queued in two places: as an insertion in the new title and as
    // a removal in the old one. The direction comes from the positions of the titles, so moving
    // from title 2 into title 1 gives -1.
    to->Entry.StepDirection = to->Index() < from->Index() ? -1 : 1;
    to->Entry.ItemsToInsert.push_back(&media->Entry());
    from->Entry.ItemsToRemove.push_back(&media->Entry());
}

void TFrmMediaSrc::ApplyStepMoves()
{
    UpdateMoveButtons();
    if (!WellspringMgr) return;
    // Every title gets its entries in the order now shown, including titles that did not change.
    // Title moves follow, and only if ItemMoved has queued some.
    for (TTitleSetItem* title : Titles()) title->Entry.UpdateMediasrc(title->EntriesInOrder());
    if (!WellspringMgr->TitlesToMove.empty()) WellspringMgr->StepMoveTitleSet();
    if (!MediaSrcList->Selection().empty()) MediaSrcList->MakeVisible(MediaSrcList->Selection().back());
    RefreshTitleTimes();
    NotifySourcesChanged();
}

// ---- Dragging ----

void TFrmMediaSrc::DragStarted(lx::TItem*, int, int)
{
    // Armed once per drag and cleared by the first Dropped call, so the model takes the selection
    // over a single time.
    m_dragActive = !MediaSrcList->Selection().empty();
}

void TFrmMediaSrc::DraggedOver(lx::TItem* source, lx::TItem* target, int, int y)
{
    // The last argument is the mouse's distance from the top of the target row: with the row at
    // 120 and the mouse at 150 it is 30. Without a target it is 0.
    m_drop = ChooseDrop(SortedSelection(), source, target, target ? y - target->Top() : 0);
    MediaSrcList->SetCursor(CursorOf(m_drop.cursor));
}

void TFrmMediaSrc::Dropped(lx::TItem* source, lx::TItem* target, int, int y, bool& accept)
{
    // The tree asks once for every row it moves; the model takes the whole
    // selection at the first.
    if (!m_dragActive || !WellspringMgr) return;
    // Cleared before the checks below, so a drop refused at the first row is not tried again for
    // the next ones.
    m_dragActive = false;
    if (!source || !target || source == target) return;
    // The choice is made again for the final mouse position instead of trusting the last
    // DraggedOver.
    m_drop = ChooseDrop(SortedSelection(), source, target, y - target->Top());
    TCallFailureWatch watch;
    if (m_drop.mode == TDropMode::Merge) {
        // The merge takes the rows away itself.
        accept = false;
        MergeSelectionInto(AsMedia(target));
    } else {
        // Covers the two drops that would change nothing: row 2 on the upper half of row 3, and
        // row 4 on the lower half of row 3. Both rows must be in the same collection, since equal
        // indices in different titles say nothing about nearness.
        const bool neighbours = source->Collection() == target->Collection() &&
                                ((source->Index() == target->Index() - 1 && target->DropHalfUpper()) ||
                                 (source->Index() == target->Index() + 1 && !target->DropHalfUpper()));
        // Between itself and its neighbour a row stays where it is.
        if (!neighbours) MoveSelectionTo(target);
    }
    if (watch.Failed) PostRebuild();
}

void TFrmMediaSrc::DragFinished(TObject*)
{
    MediaSrcList->SetCursor(crDefault);
    RefreshTitleTimes();
    UpdateMoveButtons();
    // A drop the tree placed otherwise than the manager did is shown as the manager holds it.
    if (!ListMatchesManager()) PostRebuild();
}

// Changes the manager's order only; the rows are moved by the tree that asked for the drop. The
// lowest selected row decides whether the drag is treated as one of titles or of media.
void TFrmMediaSrc::MoveSelectionTo(lx::TItem* target)
{
    const auto selection = SortedSelection();
    if (selection.empty()) return;
    WellspringMgr->ItemsRearranged = true;
    if (selection.back()->IsGroup()) {
        for (lx::TItem* row : selection) {
            if (TTitleSetItem* title = AsTitle(row)) WellspringMgr->TitlesToMove.push_back(title->Entry.MediaSrc);
        }
        // The titles queued above are placed before or after the target's title, depending on the
        // half of the row they were dropped on. A media row as target stands for its title.
        if (TTitleSetItem* to = TitleOf(target))
            WellspringMgr->SetMoveTitleSet(to->Entry.MediaSrc.Get(), target->DropHalfUpper());
        NotifySourcesChanged();
        return;
    }
    TTitleSetItem* destination = TitleOf(target);
    TMediaScrItem* targetRow = AsMedia(target);
    if (!destination) return;
    // Each entry is queued for removal from its old title and for insertion in the new one, even
    // when these are the same title. All removals are applied before the insertion.
    for (lx::TItem* row : selection) {
        TMediaScrItem* media = AsMedia(row);
        if (!media || !media->Title()) continue;
        media->Title()->Entry.ItemsToRemove.push_back(&media->Entry());
        destination->Entry.ItemsToInsert.push_back(&media->Entry());
    }
    for (TTitleSetItem* title : Titles()) {
        if (!title->Entry.ItemsToRemove.empty()) title->Entry.DeleteSelectItem();
    }
    // Dropped on a title row there is no media row to place the entries by, so null and false are
    // passed.
    destination->Entry.InsertMediasrcToTitle(targetRow ? &targetRow->Entry() : nullptr,
                                             targetRow && targetRow->DropHalfUpper());
    NotifySourcesChanged();
}

// The target must not be part of the selection, because the selected rows are deleted here and the
// target is still used afterwards. MergeInto reads the queued entries, so it has to run before
// those rows and their entries go.
void TFrmMediaSrc::MergeSelectionInto(TMediaScrItem* target)
{
    TTitleSetItem* title = target ? target->Title() : nullptr;
    if (!title) return;
    WellspringMgr->ItemsRearranged = true;
    for (lx::TItem* row : SortedSelection()) {
        if (TMediaScrItem* media = AsMedia(row)) title->Entry.ItemsToInsert.push_back(&media->Entry());
    }
    IProjectData* part = WellspringMgr->ProjectData.Get();
    // Records the state before the merge unless a snapshot has already been taken; the second Push
    // below records the state after it.
    if (!WellspringMgr->UndoSnapshotTaken && UndoRedoMgr) UndoRedoMgr->Push(part, true);
    title->Entry.MergeInto(target->Entry());
    RemoveSelectedFromManager();
    for (lx::TItem* row : MediaSrcList->Selection()) ForgetRow(row);
    MediaSrcList->BeginUpdate();
    MediaSrcList->DeleteSelected();
    MediaSrcList->EndUpdate();
    WellspringMgr->MenusOutdated = true;
    WellspringMgr->UndoSnapshotTaken = true;
    if (UndoRedoMgr) UndoRedoMgr->Push(part, true);
    // The target's entry has changed through the merge, so its row is filled in again.
    target->ShowEntry();
    CurrentItem = target;
    CurrentTitle = title;
    RefreshTitleTimes();
    MediaSrcList->Relayout();
    NotifySourcesChanged();
}

// Compares by object identity and order: the number of titles, each title's source, and each
// title's members against its rows. A failed query counts as a mismatch. Without a manager the
// answer is true, so DragFinished asks for no rebuild.
bool TFrmMediaSrc::ListMatchesManager() const
{
    if (!WellspringMgr || !WellspringMgr->SourceManager) return true;
    INT count = 0;
    if (FAILED(WellspringMgr->SourceManager->GetAllMediaSrcCount(&count)) || count != TitleCount()) return false;
    for (INT i = 0; i < count; ++i) {
        com::ComPtr<IMediaSrc> source;
        TTitleSetItem* title = Title(i);
        if (!title || FAILED(WellspringMgr->SourceManager->GetAllMediaSrc(i, source.Out())) ||
            source.Get() != title->Entry.MediaSrc.Get())
            return false;
        const auto members = title->Entry.Members();
        const auto rows = title->EntriesInOrder();
        // The sizes must agree before the loop indexes members by row number.
        if (members.size() != rows.size()) return false;
        for (size_t m = 0; m < rows.size(); ++m) {
            if (members[m].Get() != rows[m]->MediaSrc.Get()) return false;
        }
    }
    return true;
}

// Returns at once; the rebuild happens when the posted message reaches WMRebuildSources.
void TFrmMediaSrc::PostRebuild()
{
    // Not inside the tree's own drop, whose rows the rebuild may free.
    PostMessageW(Handle(), WM_REBUILDSOURCES, 0, 0);
}

void TFrmMediaSrc::WMRebuildSources(TMessage&)
{
    KvLog(u"TFrmMediaSrc: the title list is built again from the manager");
    RebuildFromWellspring();
    NotifySourcesChanged();
}

// ---- Selection, mouse, keys, popup ----

void TFrmMediaSrc::Selected(lx::TItem* row)
{
    // A media row also makes its title current, while a title row clears CurrentItem, so the
    // artwork is then asked for with null. With neither kind of row both stay as they are.
    if (TMediaScrItem* media = AsMedia(row)) {
        CurrentItem = media;
        CurrentTitle = media->Title();
    } else if (TTitleSetItem* title = AsTitle(row)) {
        CurrentItem = nullptr;
        CurrentTitle = title;
    }
    UpdateMoveButtons();
    // A new row is shown still; the one playing plays on until Stop or a switch.
    if (!PlayingItem && PreviewEnabled) {
        ShowArtwork(CurrentItem);
        if (Player) EnableRowButtons();
    }
}

void TFrmMediaSrc::ListMouseDown(TObject*, TMouseButton button, TShiftState, int x, int y)
{
    m_clickedRow = MediaSrcList->ItemAt(x, y);
    if (button != mbRight || !m_clickedRow) return;
    const auto& selection = MediaSrcList->Selection();
    // A right click on another row replaces a selection of one, as does a click with nothing
    // selected. A selection of several rows is kept, so the menu can act on all of them.
    const bool replace = selection.size() == 1 && selection.front() != m_clickedRow;
    if (replace || selection.empty()) {
        MediaSrcList->ClearSelection();
        m_clickedRow->SetSelected(true);
    }
    Selected(m_clickedRow);
}

// Takes the list's own coordinates, as both the mouse handler and the menu key supply them, and
// converts them because the menu is placed on the screen.
void TFrmMediaSrc::ShowPopup(int x, int y)
{
    if (!m_clickedRow && MediaSrcList->Selection().empty()) return;
    POINT p{x, y};
    ::ClientToScreen(MediaSrcList->Handle(), &p);
    pmlvVideos->Popup(p.x, p.y);
}

void TFrmMediaSrc::PreparePopup()
{
    // The topmost selected row stands for the whole selection, or the clicked row if nothing is
    // selected. Several titles hide Rename, several media rows show it disabled, and a single row
    // enables it.
    const auto selection = SortedSelection();
    const bool several = selection.size() > 1;
    const lx::TItem* first = selection.empty() ? m_clickedRow : selection.front();
    m_miRename->SetVisible(!several || (first && !first->IsGroup()));
    m_miRename->SetEnabled(!several && first);
    m_miDelete->SetEnabled(true);
    // The const_cast only meets AsMedia's parameter type; the row is not changed. Edit needs
    // exactly one media row, and it is hidden when the first row is a title.
    const bool oneMedia = AsMedia(const_cast<lx::TItem*>(first)) && !several;
    m_miEdit->SetVisible(!first || !first->IsGroup());
    m_miEdit->SetEnabled(oneMedia);
    m_miProperty->SetEnabled(first != nullptr);
    UpdateMoveButtons();
}

void TFrmMediaSrc::RenameSelection()
{
    // Only opens the edit box. The new name arrives later in ItemRenamed, after the action that
    // started it has ended.
    if (!MediaSrcList->Selection().empty()) MediaSrcList->BeginEdit();
}

void TFrmMediaSrc::ItemRenamed(lx::TItem* row, const String& newName, const String& oldName)
{
    // The source is renamed first and the row's caption follows only if that worked, so list and
    // source keep the same name. Setting the old caption again undoes what the edit may have left
    // in the row.
    if (newName == oldName || !WellspringMgr) return;
    bool renamed = false;
    if (!newName.empty()) {
        if (TMediaScrItem* media = AsMedia(row))
            renamed = media->Entry().SetAlias(newName);
        else if (TTitleSetItem* title = AsTitle(row))
            renamed = title->Entry.SetAlias(newName);
    }
    if (!renamed) {
        // An empty name, or one the source refused, keeps the old one everywhere.
        row->SetCaption(oldName);
        return;
    }
    row->SetCaption(newName);
    WellspringMgr->ContentEdited = true;
    NotifySourcesChanged();
}

void TFrmMediaSrc::PageKeyDown(TObject*, WORD& key, TShiftState)
{
    // While a name is being edited, Delete belongs to the text and must not remove the row. During
    // a drag the rows must stay as they are.
    if (MediaSrcList->IsEditing() || MediaSrcList->IsDragging()) return;
    if (key == kDeleteKey) {
        RunAction(&TFrmMediaSrc::RemoveSelection);
        // Setting the key to 0 marks it as used, so the focused control does not act on it as
        // well.
        key = 0;
    } else if (key == VK_APPS && !MediaSrcList->Selection().empty()) {
        // The menu key opens the list's menu beside the first chosen row.
        const RECT row = SortedSelection().front()->RowRect();
        // The menu opens a little inside the row and at half its height: a row from 100 to 160
        // with its left edge at 8 gives the point (32, 130).
        ShowPopup(row.left + kMenuKeyIndent, (row.top + row.bottom) / 2);
        key = 0;
    }
}

// ---- Building from the manager ----

void TFrmMediaSrc::RebuildFromWellspring()
{
    // The pointers to rows are cleared before the rows are replaced, so nothing refers to a freed
    // row. No row is selected afterwards, and the last title becomes the target of the next
    // import. Listeners are not told; the callers do that themselves.
    if (!WellspringMgr) return;
    // The rows, and the streams the preview plays from them, are made anew.
    if (PlayingItem) StopPreview(true);
    CurrentItem = nullptr;
    CurrentTitle = nullptr;
    m_clickedRow = nullptr;
    MediaSrcList->ClearSelection();
    RebuildRowsFromManager(*MediaSrcList, *WellspringMgr, TitleCaptionPrefix());
    if (TitleCount() > 0) CurrentTitle = Title(TitleCount() - 1);
    UpdateMoveButtons();
}

// Selects the title without going through the list's OnSelected handling, so the current pointers
// and the buttons are set here by hand.
void TFrmMediaSrc::SelectFirstTitle()
{
    MediaSrcList->ClearSelection();
    CurrentItem = nullptr;
    if (TTitleSetItem* first = Title(0)) {
        first->SetSelected(true);
        CurrentTitle = first;
    }
    UpdateMoveButtons();
    MediaSrcList->Invalidate();
}

// Empties the list alone; the manager keeps its titles and OnSourcesChanged is not called. The
// preview is stopped and the row pointers are cleared before Clear frees the rows.
void TFrmMediaSrc::ClearTitles()
{
    if (PlayingItem) StopPreview(true);
    CurrentItem = nullptr;
    CurrentTitle = nullptr;
    m_clickedRow = nullptr;
    MediaSrcList->ClearSelection();
    MediaSrcList->ITems()->Clear();
    MediaSrcList->Relayout();
    UpdateMoveButtons();
}

} // namespace project
