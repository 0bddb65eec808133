/*
 * Loads skin files into named items and hands their parts to the controls that draw with them.
 * GetItem searches the sorted item list and, on a miss, has a TSkinFile read through the reader,
 * which registers its new items with the engine. The files own the items; the engine's list, its
 * one-entry cache and the parts held by controls are plain pointers into them. A reload therefore
 * raises the generation number, reads the preloaded names again, runs the change handlers in two
 * phases and only then frees the old files. TControlSkinPart compares generations to know when its
 * pointer must be fetched again.
 */
#include "LxControls/SkinEngine.h"

#include <algorithm>
#include <filesystem>

#include "LxControls/BitmapConvert.h"
#include "LxControls/SkinAnimators.h"
#include "base/Format.h"
#include "base/Path.h"
#include "base/WString.h"

namespace lx {

using namespace vcl;

namespace {

String Lower(const String& s)
{
    return base::ToLower(s);
}

bool HasFolderPart(const String& name)
{
    return name.find_first_of(u"/\\") != String::npos;
}

String FolderPart(const String& name)
{
    const size_t slash = name.find_last_of(u"/\\");
    return slash == String::npos ? String() : name.substr(0, slash);
}

String ExtensionPart(const String& name)
{
    const size_t start = name.find_last_of(u"/\\");
    const size_t dot = name.find_last_of(u'.');
    // A dot before the last separator belongs to a folder: "skins/main.xml" gives "xml", but
    // "a.b/main" gives nothing.
    if (dot == String::npos || (start != String::npos && dot < start)) return String();
    return name.substr(dot + 1);
}

// Adds a slash unless the folder already ends in one; an empty folder leaves the name as it is.
String JoinFolder(const String& folder, const String& name)
{
    if (folder.empty()) return name;
    const char16_t last = folder.back();
    return (last == u'/' || last == u'\\') ? folder + name : folder + u"/" + name;
}

// The path on disk that names path without regard to letter case: each part
// that does not exist as written is looked for among its folder's entries.
// The path as written when nothing matches.
std::filesystem::path ResolveNoCase(const String& path)
{
    namespace fs = std::filesystem;
    const fs::path written(base::NormalizeSeparators(base::Utf16ToUtf8(path)));
    std::error_code ec;
    // The common case costs a single lookup; folders are listed just for paths that do not exist
    // as written.
    if (written.empty() || fs::exists(written, ec)) return written;
    fs::path resolved = written.root_path();
    for (const fs::path& part : written.relative_path()) {
        fs::path next = resolved / part;
        if (!fs::exists(next, ec)) {
            // A relative path starts with nothing resolved, so the current folder is listed, but
            // the "." is kept out of the result.
            const fs::path folder = resolved.empty() ? fs::path(".") : resolved;
            const String wanted = Lower(base::Utf8ToUtf16(part.string()));
            bool found = false;
            // With the error code an unreadable folder yields no entries instead of throwing, and
            // the path as written is returned.
            for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
                if (Lower(base::Utf8ToUtf16(entry.path().filename().string())) == wanted) {
                    next = resolved / entry.path().filename();
                    found = true;
                    break;
                }
            }
            if (!found) return written;
        }
        resolved = next;
    }
    return resolved;
}

String ResolvedText(const String& path)
{
    return base::Utf8ToUtf16(ResolveNoCase(path).string());
}

} // namespace

// ---------------------------------------------------------------- skin files

TSkinFile::~TSkinFile()
{
    ClearItems();
}

void TSkinFile::ClearItems()
{
    // Items must leave the engine's list and cache before they are freed, or both would keep dead
    // pointers. An engine that is being destroyed clears its list itself.
    if (!Engine->Destroying())
        for (const auto& item : Items) Engine->UnregisterItem(item.get());
    Items.clear();
}

// Returns true when the file holds at least one Item element, even if each of them was skipped as
// a duplicate. If the document cannot be opened, the items loaded earlier stay.
bool TSkinFile::LoadFromFile(const String& name)
{
    IXMLDocument document = Engine->Reader()->OpenSkinXML(name);
    if (!document) return false;
    ClearItems();
    FileName = name;
    Folder = FolderPart(name);
    Graphic.Engine = Engine;
    Graphic.Folder = Folder;
    IXMLNode root = document->GetDocumentElement();
    if (!root || !root->HasChildNodes()) return false;
    bool sawItem = false;
    for (const IXMLNode& child : root->GetChildNodes()->Items()) {
        if (child->GetNodeType() != ELEMENT_NODE) continue;
        const String tag = child->GetNodeName();
        if (base::WEqualsNoCase(tag, u"Item")) {
            sawItem = true;
            // An item without a name takes the name the file was asked for, so GetItem finds it
            // after loading.
            const String itemName = SkinHasAttr(child, u"name") ? child->GetAttribute(u"name") : name;
            // The first loaded item of a name wins.
            if (Engine->FindItem(itemName)) continue;
            auto item = std::make_unique<TSkinItem>(Engine, itemName, this);
            // Registered only after it has loaded: if reading throws, the half-read item is freed
            // without ever having been in the engine's list.
            item->LoadFromXML(child);
            Items.push_back(std::move(item));
            Engine->RegisterItem(Items.back().get());
        } else if (base::WEqualsNoCase(tag, u"Graphic")) {
            Graphic.LoadFromXML(child);
        }
    }
    return sawItem;
}

// ---------------------------------------------------------------- file reader

void TLxFileSkinReader::SetSkinFolder(const String& folder)
{
    // Choosing the same folder again does nothing; a change reloads the whole skin. The folder is
    // stored before Reload, since the preloaded files are opened through it.
    if (folder == m_skinFolder) return;
    m_skinFolder = folder;
    Engine->Reload();
}

int TLxFileSkinReader::EnumSkins(const TEnumSkinsCallback& callback)
{
    namespace fs = std::filesystem;
    // A base folder that is missing yields no names and a count of 0.
    const fs::path base = ResolveNoCase(JoinFolder(base::Utf8ToUtf16(base::ProgramFolder()), BaseFolderName));
    std::error_code ec;
    std::vector<String> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(base, ec))
        if (entry.is_directory(ec)) names.push_back(base::Utf8ToUtf16(entry.path().filename().string()));
    // Directory order is unspecified, so sorting keeps the list the same from run to run.
    std::sort(names.begin(), names.end());
    int count = 0;
    for (const String& name : names) {
        // The callback stops the listing by returning false, and the name it stopped at is not
        // counted.
        if (!callback(name, name)) break;
        ++count;
    }
    return count;
}

bool TLxFileSkinReader::SelectSkin(const String& name)
{
    // A plain name is looked for under the program's skin folder; one that contains a separator is
    // taken as a path.
    const String folder = HasFolderPart(name)
                              ? name
                              : JoinFolder(JoinFolder(base::Utf8ToUtf16(base::ProgramFolder()), BaseFolderName), name);
    SkinName = name;
    std::error_code ec;
    const bool exists = std::filesystem::is_directory(ResolveNoCase(folder), ec);
    // The switch happens even if the folder does not exist; the result just tells the caller so.
    // SkinName is set earlier, so change handlers already see the new name.
    SetSkinFolder(folder);
    return exists;
}

String TLxFileSkinReader::SkinFilePath(const String& name) const
{
    // With the skin folder "skins/blue", "Main" becomes "skins/blue/Main" plus the default
    // extension. A name with its own folder or extension keeps it.
    String path = HasFolderPart(name) || m_skinFolder.empty() ? name : JoinFolder(m_skinFolder, name);
    if (ExtensionPart(name).empty()) path += u"." + DefaultExt;
    return path;
}

IXMLDocument TLxFileSkinReader::OpenSkinXML(const String& name)
{
    // The current skin's folder is tried first, then the name exactly as given, without the
    // default extension.
    if (IXMLDocument document = LoadXMLDocument(ResolvedText(SkinFilePath(name)))) return document;
    return LoadXMLDocument(ResolvedText(name));
}

String TLxFileSkinReader::GraphicPath(const String& name, const String& folder) const
{
    // A path with a folder is used as it stands unless it starts with a dot: "../shared/a.png" in
    // a file from "skins/blue" becomes "skins/blue/../shared/a.png".
    if (HasFolderPart(name) && name.front() != u'.') return name;
    if (!folder.empty()) return JoinFolder(folder, name);
    if (!m_skinFolder.empty()) return JoinFolder(m_skinFolder, name);
    return name;
}

std::unique_ptr<TGraphic> TLxFileSkinReader::LoadGraphic(const String& name, const String& type, int kind,
                                                         const String& folder)
{
    const String path = ResolvedText(GraphicPath(name, folder));
    // An explicit type wins over the file's extension, so a bitmap under another extension can
    // still be read as one.
    const String kindText = type.empty() ? ExtensionPart(name) : type;
    if (kind != sgkBitmap) return LoadGPGraphicFile(path);
    // A bitmap file that is not there is an error of the skin, raised to the painter.
    if (kindText.empty() || base::WEqualsNoCase(kindText, u"bmp")) return LoadBitmapFile(path);
    std::unique_ptr<TGraphic> picture = LoadImageFileAsGraphic(path);
    if (!picture || dynamic_cast<TBitmap*>(picture.get())) return picture;
    // A picture of several frames asked for as a bitmap: its first frame.
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->Assign(picture.get());
    bitmap->PixelFormat = pf32bit;
    return bitmap;
}

// ---------------------------------------------------------------- engine

TLxSkinEngine::TLxSkinEngine() : m_reader(std::make_unique<TLxFileSkinReader>(this)) {}

TLxSkinEngine::~TLxSkinEngine()
{
    // Set first, so the files' ClearItems does not search the item list for each item being freed.
    m_destroying = true;
    m_files.clear();
    m_handlers.clear();
    m_items.clear();
    PreloadNames.clear();
    m_reader.reset();
    m_sharedImages.clear();
}

namespace {

// The second argument must already be in lower case; just the item's name is converted here.
bool ItemLess(const TSkinItem* a, const String& lowerName)
{
    return Lower(a->Name) < lowerName;
}

} // namespace

TSkinItem* TLxSkinEngine::FindItem(const String& name)
{
    // The cache holds the last name asked for, compared exactly, so another spelling of it takes
    // the search below. Misses are not cached here.
    if (m_cacheItem && name == m_cacheName) return m_cacheItem;
    // An empty name stands for "Default" here, whereas GetItem turns empty names away before
    // coming this far.
    const String key = Lower(name.empty() ? String(u"Default") : name);
    auto it = std::lower_bound(m_items.begin(), m_items.end(), key, ItemLess);
    if (it == m_items.end() || Lower((*it)->Name) != key) return nullptr;
    m_cacheName = name;
    m_cacheItem = *it;
    return m_cacheItem;
}

void TLxSkinEngine::RegisterItem(TSkinItem* item)
{
    const String key = Lower(item->Name);
    // Inserting after equal names keeps the list sorted for FindItem, whose lower_bound then
    // returns the one registered first.
    m_items.insert(
        std::upper_bound(m_items.begin(), m_items.end(), item,
                         [](const TSkinItem* a, const TSkinItem* b) { return Lower(a->Name) < Lower(b->Name); }),
        item);
}

void TLxSkinEngine::UnregisterItem(TSkinItem* item)
{
    // Compares pointers and never reads the item, so an item no longer in the list does no harm.
    // That happens after Reload, which empties the list before the old files go.
    m_items.erase(std::remove(m_items.begin(), m_items.end(), item), m_items.end());
    if (m_cacheItem == item) {
        m_cacheItem = nullptr;
        m_cacheName.clear();
    }
}

bool TLxSkinEngine::LoadSkinFile(const String& name)
{
    auto file = std::make_unique<TSkinFile>(this);
    bool loaded = false;
    try {
        loaded = file->LoadFromFile(name);
    } catch (const std::exception&) {
        loaded = false; // a malformed file is not kept; its items go with it
    }
    if (!loaded) return false;
    // Kept only after success. On failure the local pointer frees the file, and its destructor
    // unregisters whatever it had loaded.
    m_files.push_back(std::move(file));
    return true;
}

TSkinItem* TLxSkinEngine::GetItem(const String& name)
{
    if (name.empty()) return nullptr;
    if (TSkinItem* item = FindItem(name)) return item;
    const String key = Lower(name);
    // A name that failed is not tried on disk again until a reload, so painting with a missing
    // skin does not open files each time.
    if (m_failedNames.count(key)) return nullptr;
    // A file can load and still lack an item of this name; the file is kept, but the name counts
    // as failed.
    TSkinItem* item = LoadSkinFile(name) ? FindItem(name) : nullptr;
    if (!item) m_failedNames.insert(key);
    return item;
}

TSkinItemPart* TLxSkinEngine::GetItemPart(const String& name, int32_t partId)
{
    TSkinItem* item = GetItem(name);
    return item ? item->FindPart(partId) : nullptr;
}

bool TLxSkinEngine::AddChangeHandler(const void* owner, TSkinChangeHandler handler)
{
    // One handler for each owner: a second one for the same owner is dropped, and the result is
    // still true.
    for (const auto& entry : m_handlers)
        if (entry.first == owner) return true;
    m_handlers.emplace_back(owner, std::move(handler));
    return true;
}

bool TLxSkinEngine::RemoveChangeHandler(const void* owner)
{
    auto it = std::find_if(m_handlers.begin(), m_handlers.end(), [owner](const auto& e) { return e.first == owner; });
    if (it == m_handlers.end()) return false;
    m_handlers.erase(it);
    return true;
}

void TLxSkinEngine::Notify(BYTE phase)
{
    // A handler may remove itself or others while it runs.
    const auto handlers = m_handlers;
    for (const auto& [owner, handler] : handlers)
        if (handler) handler(this, phase);
}

int TLxSkinEngine::Reload()
{
    // Raised before the handlers run, so a control asking for its part during the notification
    // looks it up in the new skin.
    ++m_generation;
    // The old skin stays readable until every handler has seen both phases.
    auto oldImages = std::move(m_sharedImages);
    auto oldRetired = std::move(m_retiredImages);
    auto oldFiles = std::move(m_files);
    m_sharedImages.clear();
    m_retiredImages.clear();
    m_files.clear();
    m_items.clear();
    m_cacheName.clear();
    m_cacheItem = nullptr;
    // A name missing from the old folder may exist in the new one, so earlier failures are
    // forgotten.
    m_failedNames.clear();
    m_failedPictures.clear();
    // Preloaded items must be in place before the handlers look for them; other items come back on
    // demand through GetItem.
    for (const String& name : PreloadNames) LoadSkinFile(name);
    Notify(0);
    Notify(1);
    return 1;
}

void TLxSkinEngine::SetSkinPath(const String& folder)
{
    m_reader->SetSkinFolder(folder);
}

void TLxSkinEngine::AddSharedImage(const String& name, std::unique_ptr<TGraphic> picture)
{
    // A name already present keeps its first picture, and the new one is freed.
    m_sharedImages.emplace(Lower(name), std::move(picture));
}

TGraphic* TLxSkinEngine::FindSharedImage(const String& name) const
{
    auto it = m_sharedImages.find(Lower(name));
    return it == m_sharedImages.end() ? nullptr : it->second.get();
}

void TLxSkinEngine::DropSharedImage(const String& name)
{
    auto it = m_sharedImages.find(Lower(name));
    if (it == m_sharedImages.end()) return;
    // Someone may still be drawing it: it lives until the next reload.
    m_retiredImages.push_back(std::move(it->second));
    m_sharedImages.erase(it);
}

bool TLxSkinEngine::FirstPictureFailure(const String& name)
{
    // True just the first time a name is reported since the last reload, which lets a caller
    // announce a failure once.
    return m_failedPictures.insert(Lower(name)).second;
}

namespace {

std::unique_ptr<TLxSkinEngine>& GlobalEngine()
{
    static std::unique_ptr<TLxSkinEngine> engine;
    return engine;
}

} // namespace

TLxSkinEngine* SkinEngine()
{
    auto& engine = GlobalEngine();
    // Made on first use, and made anew if something asks after FreeSkinEngine.
    if (!engine) engine = std::make_unique<TLxSkinEngine>();
    return engine.get();
}

void FreeSkinEngine()
{
    // The animator thread is released before the engine.
    FreeSkinAnimatorThread();
    GlobalEngine().reset();
}

// ---------------------------------------------------------------- part references

bool ParseSkinPartName(const String& text, String& name, int32_t& partId)
{
    // "Button(3)" gives "Button" and 3, and "Button" alone gives 0. Both outputs are written even
    // when an empty name makes the result false.
    const size_t open = text.find(u'(');
    name = text.substr(0, open);
    partId = 0;
    if (name.empty()) return false;
    if (open != String::npos) {
        // The number ends at a bracket or a comma, so "Button(3,5)" gives 3, and so does
        // "Button(3" without its closing bracket.
        const size_t end = text.find_first_of(u"),", open + 1);
        const std::string digits = base::Utf16ToUtf8(
            base::Trim(text.substr(open + 1, end == String::npos ? String::npos : end - open - 1)));
        char* stop = nullptr;
        const long value = digits.empty() ? 0 : std::strtol(digits.c_str(), &stop, 10);
        // Text that is not wholly a number leaves the id at 0, as in "Button(3x)".
        if (!digits.empty() && *stop == 0) partId = static_cast<int32_t>(value);
    }
    return true;
}

String MakeSkinPartName(const String& name, int32_t partId)
{
    // Part 0 is written without brackets, which ParseSkinPartName reads back as 0.
    if (name.empty() || partId == 0) return name;
    return base::WFormat(u"%s(%d)", name.c_str(), partId);
}

void BroadcastSkinChanged(TControl* control)
{
    if (!control) return;
    // The parent hears of the change before its children. The count is read again at each step
    // because a handler may add or remove controls.
    control->Perform(CM_SKINCHANGED, 0, 0);
    if (auto* windowed = dynamic_cast<TWinControl*>(control))
        for (int i = 0; i < windowed->ControlCount(); ++i) BroadcastSkinChanged(windowed->Controls(i));
}

// ---------------------------------------------------------------- control binding

TControlSkinPart::TControlSkinPart() = default;
TControlSkinPart::~TControlSkinPart() = default;

// After this Part returns null until Update has run, even if a name is set.
void TControlSkinPart::Init(TControl* control)
{
    SkinName.clear();
    PartId = 0;
    m_part = nullptr;
    m_lookedUp = false;
    Control = control;
}

void TControlSkinPart::Done()
{
    m_animator.reset();
}

void TControlSkinPart::SetSkinName(const String& text)
{
    // Changes just the name and id; the old part stays in use until Update is called.
    if (text != GetSkinName()) ParseSkinPartName(text, SkinName, PartId);
}

void TControlSkinPart::Update()
{
    // The part and its generation are stored together, as Part relies on the number to tell
    // whether the pointer still holds.
    m_part = SkinEngine()->GetItemPart(SkinName, PartId);
    m_generation = SkinEngine()->Generation();
    m_lookedUp = true;
    if (Control) Control->Invalidate();
}

TSkinItemPart* TControlSkinPart::Part()
{
    // A part of an older skin is gone once its reload has finished.
    if (m_lookedUp && m_generation != SkinEngine()->Generation()) {
        m_part = SkinEngine()->GetItemPart(SkinName, PartId);
        m_generation = SkinEngine()->Generation();
    }
    return m_part;
}

void TControlSkinPart::ApplyToControl()
{
    if (TSkinItemPart* part = Part()) part->ApplyToControl(Control);
}

void TControlSkinPart::UpdateAnimator(TSkinItemState* state, bool active)
{
    // A new animator takes the active flag at creation. Later calls pass it on just when there is
    // a state, so clearing the state leaves the flag as it was.
    if (!m_animator)
        m_animator = std::make_unique<TControlSkinFrameAnimator>(Control, active);
    else if (state)
        m_animator->SetActive(active);
    m_animator->SetState(state);
}

} // namespace lx
