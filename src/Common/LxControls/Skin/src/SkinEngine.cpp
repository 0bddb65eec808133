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

String Lower(const String& s) { return base::ToLower(s); }

bool HasFolderPart(const String& name) { return name.find_first_of(u"/\\") != String::npos; }

String FolderPart(const String& name)
{
    const size_t slash = name.find_last_of(u"/\\");
    return slash == String::npos ? String() : name.substr(0, slash);
}

String ExtensionPart(const String& name)
{
    const size_t start = name.find_last_of(u"/\\");
    const size_t dot = name.find_last_of(u'.');
    if (dot == String::npos || (start != String::npos && dot < start))
        return String();
    return name.substr(dot + 1);
}

String JoinFolder(const String& folder, const String& name)
{
    if (folder.empty())
        return name;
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
    if (written.empty() || fs::exists(written, ec))
        return written;
    fs::path resolved = written.root_path();
    for (const fs::path& part : written.relative_path()) {
        fs::path next = resolved / part;
        if (!fs::exists(next, ec)) {
            const fs::path folder = resolved.empty() ? fs::path(".") : resolved;
            const String wanted = Lower(base::Utf8ToUtf16(part.string()));
            bool found = false;
            for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
                if (Lower(base::Utf8ToUtf16(entry.path().filename().string())) == wanted) {
                    next = resolved / entry.path().filename();
                    found = true;
                    break;
                }
            }
            if (!found)
                return written;
        }
        resolved = next;
    }
    return resolved;
}

String ResolvedText(const String& path) { return base::Utf8ToUtf16(ResolveNoCase(path).string()); }

} // namespace

// ---------------------------------------------------------------- skin files

TSkinFile::~TSkinFile() { ClearItems(); }

void TSkinFile::ClearItems()
{
    if (!Engine->Destroying())
        for (const auto& item : Items)
            Engine->UnregisterItem(item.get());
    Items.clear();
}

bool TSkinFile::LoadFromFile(const String& name)
{
    IXMLDocument document = Engine->Reader()->OpenSkinXML(name);
    if (!document)
        return false;
    ClearItems();
    FileName = name;
    Folder = FolderPart(name);
    Graphic.Engine = Engine;
    Graphic.Folder = Folder;
    IXMLNode root = document->GetDocumentElement();
    if (!root || !root->HasChildNodes())
        return false;
    bool sawItem = false;
    for (const IXMLNode& child : root->GetChildNodes()->Items()) {
        if (child->GetNodeType() != ELEMENT_NODE)
            continue;
        const String tag = child->GetNodeName();
        if (base::WEqualsNoCase(tag, u"Item")) {
            sawItem = true;
            const String itemName = SkinHasAttr(child, u"name") ? child->GetAttribute(u"name") : name;
            // The first loaded item of a name wins.
            if (Engine->FindItem(itemName))
                continue;
            auto item = std::make_unique<TSkinItem>(Engine, itemName, this);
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
    if (folder == skinFolder_)
        return;
    skinFolder_ = folder;
    Engine->Reload();
}

int TLxFileSkinReader::EnumSkins(const TEnumSkinsCallback& callback)
{
    namespace fs = std::filesystem;
    const fs::path base = ResolveNoCase(JoinFolder(base::Utf8ToUtf16(base::ProgramFolder()), BaseFolderName));
    std::error_code ec;
    std::vector<String> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(base, ec))
        if (entry.is_directory(ec))
            names.push_back(base::Utf8ToUtf16(entry.path().filename().string()));
    std::sort(names.begin(), names.end());
    int count = 0;
    for (const String& name : names) {
        if (!callback(name, name))
            break;
        ++count;
    }
    return count;
}

bool TLxFileSkinReader::SelectSkin(const String& name)
{
    const String folder = HasFolderPart(name)
        ? name
        : JoinFolder(JoinFolder(base::Utf8ToUtf16(base::ProgramFolder()), BaseFolderName), name);
    SkinName = name;
    std::error_code ec;
    const bool exists = std::filesystem::is_directory(ResolveNoCase(folder), ec);
    SetSkinFolder(folder);
    return exists;
}

String TLxFileSkinReader::SkinFilePath(const String& name) const
{
    String path = HasFolderPart(name) || skinFolder_.empty() ? name : JoinFolder(skinFolder_, name);
    if (ExtensionPart(name).empty())
        path += u"." + DefaultExt;
    return path;
}

IXMLDocument TLxFileSkinReader::OpenSkinXML(const String& name)
{
    if (IXMLDocument document = LoadXMLDocument(ResolvedText(SkinFilePath(name))))
        return document;
    return LoadXMLDocument(ResolvedText(name));
}

String TLxFileSkinReader::GraphicPath(const String& name, const String& folder) const
{
    if (HasFolderPart(name) && name.front() != u'.')
        return name;
    if (!folder.empty())
        return JoinFolder(folder, name);
    if (!skinFolder_.empty())
        return JoinFolder(skinFolder_, name);
    return name;
}

std::unique_ptr<TGraphic> TLxFileSkinReader::LoadGraphic(const String& name, const String& type, int kind,
    const String& folder)
{
    const String path = ResolvedText(GraphicPath(name, folder));
    const String kindText = type.empty() ? ExtensionPart(name) : type;
    if (kind != sgkBitmap)
        return LoadGPGraphicFile(path);
    // A bitmap file that is not there is an error of the skin, raised to the painter.
    if (kindText.empty() || base::WEqualsNoCase(kindText, u"bmp"))
        return LoadBitmapFile(path);
    std::unique_ptr<TGraphic> picture = LoadImageFileAsGraphic(path);
    if (!picture || dynamic_cast<TBitmap*>(picture.get()))
        return picture;
    // A picture of several frames asked for as a bitmap: its first frame.
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->Assign(picture.get());
    bitmap->PixelFormat = pf32bit;
    return bitmap;
}

// ---------------------------------------------------------------- engine

TLxSkinEngine::TLxSkinEngine() : reader_(std::make_unique<TLxFileSkinReader>(this)) {}

TLxSkinEngine::~TLxSkinEngine()
{
    destroying_ = true;
    files_.clear();
    handlers_.clear();
    items_.clear();
    PreloadNames.clear();
    reader_.reset();
    sharedImages_.clear();
}

namespace {

bool ItemLess(const TSkinItem* a, const String& lowerName) { return Lower(a->Name) < lowerName; }

} // namespace

TSkinItem* TLxSkinEngine::FindItem(const String& name)
{
    if (cacheItem_ && name == cacheName_)
        return cacheItem_;
    const String key = Lower(name.empty() ? String(u"Default") : name);
    auto it = std::lower_bound(items_.begin(), items_.end(), key, ItemLess);
    if (it == items_.end() || Lower((*it)->Name) != key)
        return nullptr;
    cacheName_ = name;
    cacheItem_ = *it;
    return cacheItem_;
}

void TLxSkinEngine::RegisterItem(TSkinItem* item)
{
    const String key = Lower(item->Name);
    items_.insert(std::upper_bound(items_.begin(), items_.end(), item,
                      [](const TSkinItem* a, const TSkinItem* b) { return Lower(a->Name) < Lower(b->Name); }),
        item);
}

void TLxSkinEngine::UnregisterItem(TSkinItem* item)
{
    items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
    if (cacheItem_ == item) {
        cacheItem_ = nullptr;
        cacheName_.clear();
    }
}

bool TLxSkinEngine::LoadSkinFile(const String& name)
{
    auto file = std::make_unique<TSkinFile>(this);
    bool loaded = false;
    try {
        loaded = file->LoadFromFile(name);
    } catch (const std::exception&) {
        loaded = false;   // a malformed file is not kept; its items go with it
    }
    if (!loaded)
        return false;
    files_.push_back(std::move(file));
    return true;
}

TSkinItem* TLxSkinEngine::GetItem(const String& name)
{
    if (name.empty())
        return nullptr;
    if (TSkinItem* item = FindItem(name))
        return item;
    const String key = Lower(name);
    if (failedNames_.count(key))
        return nullptr;
    TSkinItem* item = LoadSkinFile(name) ? FindItem(name) : nullptr;
    if (!item)
        failedNames_.insert(key);
    return item;
}

TSkinItemPart* TLxSkinEngine::GetItemPart(const String& name, int32_t partId)
{
    TSkinItem* item = GetItem(name);
    return item ? item->FindPart(partId) : nullptr;
}

bool TLxSkinEngine::AddChangeHandler(const void* owner, TSkinChangeHandler handler)
{
    for (const auto& entry : handlers_)
        if (entry.first == owner)
            return true;
    handlers_.emplace_back(owner, std::move(handler));
    return true;
}

bool TLxSkinEngine::RemoveChangeHandler(const void* owner)
{
    auto it = std::find_if(handlers_.begin(), handlers_.end(), [owner](const auto& e) { return e.first == owner; });
    if (it == handlers_.end())
        return false;
    handlers_.erase(it);
    return true;
}

void TLxSkinEngine::Notify(BYTE phase)
{
    // A handler may remove itself or others while it runs.
    const auto handlers = handlers_;
    for (const auto& [owner, handler] : handlers)
        if (handler)
            handler(this, phase);
}

int TLxSkinEngine::Reload()
{
    ++generation_;
    // The old skin stays readable until every handler has seen both phases.
    auto oldImages = std::move(sharedImages_);
    auto oldRetired = std::move(retiredImages_);
    auto oldFiles = std::move(files_);
    sharedImages_.clear();
    retiredImages_.clear();
    files_.clear();
    items_.clear();
    cacheName_.clear();
    cacheItem_ = nullptr;
    failedNames_.clear();
    failedPictures_.clear();
    for (const String& name : PreloadNames)
        LoadSkinFile(name);
    Notify(0);
    Notify(1);
    return 1;
}

void TLxSkinEngine::SetSkinPath(const String& folder) { reader_->SetSkinFolder(folder); }

void TLxSkinEngine::AddSharedImage(const String& name, std::unique_ptr<TGraphic> picture)
{
    sharedImages_.emplace(Lower(name), std::move(picture));
}

TGraphic* TLxSkinEngine::FindSharedImage(const String& name) const
{
    auto it = sharedImages_.find(Lower(name));
    return it == sharedImages_.end() ? nullptr : it->second.get();
}

void TLxSkinEngine::DropSharedImage(const String& name)
{
    auto it = sharedImages_.find(Lower(name));
    if (it == sharedImages_.end())
        return;
    // Someone may still be drawing it: it lives until the next reload.
    retiredImages_.push_back(std::move(it->second));
    sharedImages_.erase(it);
}

bool TLxSkinEngine::FirstPictureFailure(const String& name) { return failedPictures_.insert(Lower(name)).second; }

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
    if (!engine)
        engine = std::make_unique<TLxSkinEngine>();
    return engine.get();
}

void FreeSkinEngine()
{
    FreeSkinAnimatorThread();
    GlobalEngine().reset();
}

// ---------------------------------------------------------------- part references

bool ParseSkinPartName(const String& text, String& name, int32_t& partId)
{
    const size_t open = text.find(u'(');
    name = text.substr(0, open);
    partId = 0;
    if (name.empty())
        return false;
    if (open != String::npos) {
        const size_t end = text.find_first_of(u"),", open + 1);
        const std::string digits = base::Utf16ToUtf8(
            base::Trim(text.substr(open + 1, end == String::npos ? String::npos : end - open - 1)));
        char* stop = nullptr;
        const long value = digits.empty() ? 0 : std::strtol(digits.c_str(), &stop, 10);
        if (!digits.empty() && *stop == 0)
            partId = static_cast<int32_t>(value);
    }
    return true;
}

String MakeSkinPartName(const String& name, int32_t partId)
{
    if (name.empty() || partId == 0)
        return name;
    return base::WFormat(u"%s(%d)", name.c_str(), partId);
}

void BroadcastSkinChanged(TControl* control)
{
    if (!control)
        return;
    control->Perform(CM_SKINCHANGED, 0, 0);
    if (auto* windowed = dynamic_cast<TWinControl*>(control))
        for (int i = 0; i < windowed->ControlCount(); ++i)
            BroadcastSkinChanged(windowed->Controls(i));
}

// ---------------------------------------------------------------- control binding

TControlSkinPart::TControlSkinPart() = default;
TControlSkinPart::~TControlSkinPart() = default;

void TControlSkinPart::Init(TControl* control)
{
    SkinName.clear();
    PartId = 0;
    part_ = nullptr;
    lookedUp_ = false;
    Control = control;
}

void TControlSkinPart::Done() { animator_.reset(); }

void TControlSkinPart::SetSkinName(const String& text)
{
    if (text != GetSkinName())
        ParseSkinPartName(text, SkinName, PartId);
}

void TControlSkinPart::Update()
{
    part_ = SkinEngine()->GetItemPart(SkinName, PartId);
    generation_ = SkinEngine()->Generation();
    lookedUp_ = true;
    if (Control)
        Control->Invalidate();
}

TSkinItemPart* TControlSkinPart::Part()
{
    // A part of an older skin is gone once its reload has finished.
    if (lookedUp_ && generation_ != SkinEngine()->Generation()) {
        part_ = SkinEngine()->GetItemPart(SkinName, PartId);
        generation_ = SkinEngine()->Generation();
    }
    return part_;
}

void TControlSkinPart::ApplyToControl()
{
    if (TSkinItemPart* part = Part())
        part->ApplyToControl(Control);
}

void TControlSkinPart::UpdateAnimator(TSkinItemState* state, bool active)
{
    if (!animator_)
        animator_ = std::make_unique<TControlSkinFrameAnimator>(Control, active);
    else if (state)
        animator_->SetActive(active);
    animator_->SetState(state);
}

} // namespace lx
