#include "MenuDesigner/MenuTemplates.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "Latchkit.h"
#include "base/Bstr.h"
#include "base/WString.h"

namespace menudesign {

namespace fs = std::filesystem;

namespace {

std::u16string ExtensionOf(const std::u16string& name)
{
    const auto dot = name.rfind(u'.');
    return dot == std::u16string::npos ? std::u16string() : name.substr(dot);
}

void FindFilesIn(const fs::path& folder, const std::u16string& extension, std::vector<std::u16string>& files,
                 std::set<fs::path>& visited)
{
    std::error_code ec;
    const fs::path real = fs::canonical(folder, ec);
    if (ec || !visited.insert(real).second) return;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
    for (const auto& entry : entries) {
        if (entry.is_directory(ec)) {
            FindFilesIn(entry.path(), extension, files, visited);
        } else if (base::ToUpper(ExtensionOf(base::Utf8ToUtf16(entry.path().filename().string()))) == extension) {
            files.push_back(base::Utf8ToUtf16(entry.path().string()));
        }
    }
}

template <typename T>
com::ComPtr<T> MakeModelObject(REFCLSID clsid, REFIID iid)
{
    com::ComPtr<T> out;
    if (LkLoadComObjByPath(u"Vistaboard.dll", clsid, iid, out.OutVoid()) < 0) out.Reset();
    return out;
}

// A text of the template, or empty when the call fails.
std::u16string TextOf(IMenuTemplate* t, HRESULT (IMenuTemplate::*get)(BSTR*))
{
    base::Bstr text;
    return (t->*get)(text.Out()) >= 0 ? text.Str() : std::u16string();
}

} // namespace

void FindFiles(const std::u16string& folder, const std::u16string& extension, std::vector<std::u16string>& files)
{
    if (folder.empty()) return;
    std::set<fs::path> visited;
    FindFilesIn(fs::path(base::Utf16ToUtf8(folder)), base::ToUpper(extension), files, visited);
}

// ---------------------------------------------------------------- files

void TTemplateFilesLoader::SetFolder(const std::u16string& folder)
{
    folder_ = folder;
    Search();
}

void TTemplateFilesLoader::Search()
{
    files_.clear();
    FindFiles(folder_, u".ini", files_);
}

TMenuTemplate::TMenuTemplate() : template_(MakeModelObject<IMenuTemplate>(CLSID_MenuTemplate, IID_IMenuTemplate)) {}

// ---------------------------------------------------------------- loader

void TMenuTemplatesLoader::ClearTexts()
{
    previewFiles_.clear();
    names_.clear();
    ids_.clear();
}

bool TMenuTemplatesLoader::LoadFolder(const std::u16string& folder)
{
    if (!templateMgr_) templateMgr_ = MakeModelObject<IMenuTemplateMgr>(CLSID_MenuTemplateMgr, IID_IMenuTemplateMgr);
    if (!templateMgr_) return false;
    templateMgr_->ClearTemplates();
    ClearTexts();
    if (filesLoader_) {
        filesLoader_->SetFolder(folder);
    } else {
        filesLoader_ = std::make_unique<TTemplateFilesLoader>(folder);
    }
    for (const auto& path : filesLoader_->Files()) {
        TMenuTemplate wrapper;
        IMenuTemplate* t = wrapper.Template();
        if (!t || t->LoadFromFile(base::Bstr(path).Get()) < 0) continue;
        templateMgr_->AddTemplate(t);
        base::Bstr name;
        if (t->GetName(name.Out()) >= 0) names_.push_back(name.Str());
    }
    return true;
}

bool TMenuTemplatesLoader::ReloadTexts(int aspect)
{
    ClearTexts();
    if (!templateMgr_) return false;
    int count = 0;
    GetCount(&count);
    for (int i = 0; i < count; ++i) {
        com::ComPtr<IMenuTemplate> t;
        if (templateMgr_->GetTemplate(i, t.Out()) < 0 || !t) continue;
        base::Bstr preview;
        previewFiles_.push_back(t->GetPreviewFile(aspect, preview.Out()) >= 0 ? preview.Str() : std::u16string());
        names_.push_back(TextOf(t.Get(), &IMenuTemplate::GetName));
        ids_.push_back(TextOf(t.Get(), &IMenuTemplate::GetID));
    }
    return true;
}

HRESULT TMenuTemplatesLoader::GetTemplate(int index, IMenuTemplate** out)
{
    if (out) *out = nullptr;
    if (!templateMgr_) return S_FALSE;
    return templateMgr_->GetTemplate(index, out);
}

HRESULT TMenuTemplatesLoader::GetTemplateByID(const std::u16string& id, IMenuTemplate** out)
{
    if (out) *out = nullptr;
    if (!templateMgr_) return S_FALSE;
    return templateMgr_->GetTemplateByID(base::Bstr(id).Get(), out);
}

HRESULT TMenuTemplatesLoader::GetCount(int* out)
{
    if (out) *out = 0;
    if (!templateMgr_) return S_FALSE;
    return templateMgr_->GetTemplateCount(out);
}

int TMenuTemplatesLoader::IndexOfID(const std::u16string& id)
{
    int count = 0;
    GetCount(&count);
    for (int i = 0; i < count; ++i) {
        com::ComPtr<IMenuTemplate> t;
        if (GetTemplate(i, t.Out()) >= 0 && t && TextOf(t.Get(), &IMenuTemplate::GetID) == id) return i;
    }
    return -1;
}

// ---------------------------------------------------------------- list binding

TMenuTemplatesMgr::TMenuTemplatesMgr(vcl::TCustomListBox* listBox)
    : listBox_(listBox), loader_(std::make_unique<TMenuTemplatesLoader>())
{
    if (!listBox_) return;
    oldDoubleClick_ = listBox_->OnDblClick;
    listBox_->OnDblClick = [this](vcl::TObject* sender) { DoubleClick(sender); };
}

TMenuTemplatesMgr::~TMenuTemplatesMgr()
{
    current_.Reset();
    OnApply = nullptr;
    if (listBox_) listBox_->OnDblClick = nullptr;
}

bool TMenuTemplatesMgr::SelectTemplate(int aspect, int index)
{
    if (!loader_->ReloadTexts(aspect)) return false;
    aspect_ = aspect;
    RefillList(index);
    current_.Reset();
    loader_->GetTemplate(index, current_.Out());
    return true;
}

void TMenuTemplatesMgr::RefillList(int index)
{
    if (!listBox_) return;
    listBox_->Clear();
    vcl::TStrings* items = listBox_->Items();
    items->BeginUpdate();
    for (int i = GetCount(); i > 0; --i) items->Add(vcl::String());
    items->EndUpdate();
    if (index >= 0) Select(index);
}

void TMenuTemplatesMgr::Select(int index)
{
    if (!listBox_ || index < 0 || index >= listBox_->Items()->Count()) return;
    listBox_->SetItemIndex(index);
    current_.Reset();
    loader_->GetTemplate(index, current_.Out());
    selectedIndex_ = index;
}

HRESULT TMenuTemplatesMgr::GetTemplate(int index, IMenuTemplate** out)
{
    const HRESULT hr = loader_->GetTemplate(index, out);
    if (index >= 0) Select(index);
    return hr;
}

HRESULT TMenuTemplatesMgr::GetTemplateByID(const std::u16string& id, IMenuTemplate** out)
{
    const HRESULT hr = loader_->GetTemplateByID(id, out);
    const int index = loader_->IndexOfID(id);
    if (index >= 0) Select(index);
    return hr;
}

bool TMenuTemplatesMgr::HasTemplate(const std::u16string& id) const
{
    const auto& ids = loader_->IDs();
    const size_t n = std::min(ids.size(), static_cast<size_t>(GetCount()));
    return std::find(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(n), id) != ids.begin() + n;
}

int TMenuTemplatesMgr::GetCount() const
{
    int count = 0;
    loader_->GetCount(&count);
    return count;
}

namespace {

std::u16string EntryOf(const std::vector<std::u16string>& list, int index)
{
    return index >= 0 && index < static_cast<int>(list.size()) ? list[index] : std::u16string();
}

} // namespace

std::u16string TMenuTemplatesMgr::GetThumbnailFile(int index) const { return EntryOf(loader_->PreviewFiles(), index); }

std::u16string TMenuTemplatesMgr::GetTemplateName(int index) const { return EntryOf(loader_->Names(), index); }

std::u16string TMenuTemplatesMgr::GetCurrentThumbnailFile() const
{
    base::Bstr path;
    if (!current_ || current_->GetPreviewFile(aspect_, path.Out()) < 0) return {};
    return path.Str();
}

void TMenuTemplatesMgr::DoubleClick(vcl::TObject* sender)
{
    const int index = listBox_ ? listBox_->ItemIndex() : -1;
    if (OnApply && index >= 0) {
        com::ComPtr<IMenuTemplate> t;
        if (loader_->GetTemplate(index, t.Out()) >= 0 && t) {
            Select(index);
            OnApply(t.Get());
        }
    }
    if (oldDoubleClick_) oldDoubleClick_(sender);
}

} // namespace menudesign
