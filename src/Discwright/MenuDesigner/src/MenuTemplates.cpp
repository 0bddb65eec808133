/*
 * Finds menu template files, loads them into the model's template manager and ties them to a list
 * box. TTemplateFilesLoader collects the .ini files below a folder, and TMenuTemplatesLoader turns
 * each into an IMenuTemplate and keeps their texts. TMenuTemplatesMgr sits on top, keeps the list
 * selection and the current template in step, and reports a double click through OnApply.
 * LoadFolder must run before anything can be selected, and preview files and IDs are there only
 * after ReloadTexts, which SelectTemplate calls for the wanted aspect.
 */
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

// The dot is part of the result, so `menu.old.ini` gives `.ini`. A name without a dot gives an
// empty text.
std::u16string ExtensionOf(const std::u16string& name)
{
    const auto dot = name.rfind(u'.');
    return dot == std::u16string::npos ? std::u16string() : name.substr(dot);
}

// Walks the folder and its subfolders. `extension` must already be in upper case, because only the
// file's own extension is converted before the comparison.
void FindFilesIn(const fs::path& folder, const std::u16string& extension, std::vector<std::u16string>& files,
                 std::set<fs::path>& visited)
{
    std::error_code ec;
    const fs::path real = fs::canonical(folder, ec);
    // The canonical path is the same however a folder is reached, so a link back to a parent
    // folder ends here instead of recursing for ever. A folder that cannot be resolved is passed
    // over.
    if (ec || !visited.insert(real).second) return;
    std::vector<fs::directory_entry> entries;
    // The error code overloads do not report a failure by exception; reading stops there and the
    // entries found so far are kept.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
    // The iterator gives entries in no fixed order, so sorting makes the order of the templates
    // repeatable.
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
    // Null is the only sign that the library or the class could not be loaded, so callers must
    // test the result.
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

// Appends to `files` without clearing it, and does nothing for an empty folder name.
void FindFiles(const std::u16string& folder, const std::u16string& extension, std::vector<std::u16string>& files)
{
    if (folder.empty()) return;
    std::set<fs::path> visited;
    FindFilesIn(fs::path(base::Utf16ToUtf8(folder)), base::ToUpper(extension), files, visited);
}

// ---------------------------------------------------------------- files

void TTemplateFilesLoader::SetFolder(const std::u16string& folder)
{
    m_folder = folder;
    Search();
}

void TTemplateFilesLoader::Search()
{
    m_files.clear();
    FindFiles(m_folder, u".ini", m_files);
}

TMenuTemplate::TMenuTemplate() : m_template(MakeModelObject<IMenuTemplate>(CLSID_MenuTemplate, IID_IMenuTemplate)) {}

// ---------------------------------------------------------------- loader

void TMenuTemplatesLoader::ClearTexts()
{
    m_previewFiles.clear();
    m_names.clear();
    m_ids.clear();
}

// False means only that the template manager could not be created; a folder without templates
// still gives true. Just the names are filled here, since a preview file depends on the aspect.
bool TMenuTemplatesLoader::LoadFolder(const std::u16string& folder)
{
    if (!m_templateMgr) m_templateMgr = MakeModelObject<IMenuTemplateMgr>(CLSID_MenuTemplateMgr, IID_IMenuTemplateMgr);
    if (!m_templateMgr) return false;
    m_templateMgr->ClearTemplates();
    ClearTexts();
    if (m_filesLoader) {
        m_filesLoader->SetFolder(folder);
    } else {
        m_filesLoader = std::make_unique<TTemplateFilesLoader>(folder);
    }
    for (const auto& path : m_filesLoader->Files()) {
        TMenuTemplate wrapper;
        IMenuTemplate* t = wrapper.Template();
        // A file that is no readable template is skipped and does not stop the others.
        if (!t || t->LoadFromFile(base::Bstr(path).Get()) < 0) continue;
        m_templateMgr->AddTemplate(t);
        base::Bstr name;
        if (t->GetName(name.Out()) >= 0) m_names.push_back(name.Str());
    }
    return true;
}

// The three lists grow together, so one index fits all of them. A text that cannot be read is
// stored empty instead of being dropped, which would shift the entries behind it.
bool TMenuTemplatesLoader::ReloadTexts(int aspect)
{
    ClearTexts();
    if (!m_templateMgr) return false;
    int count = 0;
    GetCount(&count);
    for (int i = 0; i < count; ++i) {
        com::ComPtr<IMenuTemplate> t;
        if (m_templateMgr->GetTemplate(i, t.Out()) < 0 || !t) continue;
        base::Bstr preview;
        m_previewFiles.push_back(t->GetPreviewFile(aspect, preview.Out()) >= 0 ? preview.Str() : std::u16string());
        m_names.push_back(TextOf(t.Get(), &IMenuTemplate::GetName));
        m_ids.push_back(TextOf(t.Get(), &IMenuTemplate::GetID));
    }
    return true;
}

// Without a manager the result is S_FALSE, which passes a test for `>= 0`. Callers must therefore
// also check the returned pointer.
HRESULT TMenuTemplatesLoader::GetTemplate(int index, IMenuTemplate** out)
{
    if (out) *out = nullptr;
    if (!m_templateMgr) return S_FALSE;
    return m_templateMgr->GetTemplate(index, out);
}

HRESULT TMenuTemplatesLoader::GetTemplateByID(const std::u16string& id, IMenuTemplate** out)
{
    if (out) *out = nullptr;
    if (!m_templateMgr) return S_FALSE;
    return m_templateMgr->GetTemplateByID(base::Bstr(id).Get(), out);
}

HRESULT TMenuTemplatesLoader::GetCount(int* out)
{
    if (out) *out = 0;
    if (!m_templateMgr) return S_FALSE;
    return m_templateMgr->GetTemplateCount(out);
}

// Compares the IDs exactly, upper and lower case included, and returns -1 when none matches.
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
    : m_listBox(listBox), m_loader(std::make_unique<TMenuTemplatesLoader>())
{
    // The list box is optional. Its earlier double-click handler is kept so that DoubleClick can
    // pass the event on.
    if (!m_listBox) return;
    m_oldDoubleClick = m_listBox->OnDblClick;
    m_listBox->OnDblClick = [this](vcl::TObject* sender) { DoubleClick(sender); };
}

TMenuTemplatesMgr::~TMenuTemplatesMgr()
{
    m_current.Reset();
    OnApply = nullptr;
    if (m_listBox) m_listBox->OnDblClick = nullptr;
}

// The texts are loaded before the list is refilled, so names and previews for the new aspect are
// ready when the rows appear.
bool TMenuTemplatesMgr::SelectTemplate(int aspect, int index)
{
    if (!m_loader->ReloadTexts(aspect)) return false;
    m_aspect = aspect;
    RefillList(index);
    // Repeated here although RefillList selects the row, because Select returns early without a
    // list box and would leave the old template current.
    m_current.Reset();
    m_loader->GetTemplate(index, m_current.Out());
    return true;
}

void TMenuTemplatesMgr::RefillList(int index)
{
    if (!m_listBox) return;
    m_listBox->Clear();
    vcl::TStrings* items = m_listBox->Items();
    items->BeginUpdate();
    // The rows are empty strings and only their number counts. Names and pictures are served by
    // index through GetTemplateName and GetThumbnailFile.
    for (int i = GetCount(); i > 0; --i) items->Add(vcl::String());
    items->EndUpdate();
    if (index >= 0) Select(index);
}

// An index outside the list changes nothing, neither the row nor the current template.
void TMenuTemplatesMgr::Select(int index)
{
    if (!m_listBox || index < 0 || index >= m_listBox->Items()->Count()) return;
    m_listBox->SetItemIndex(index);
    m_current.Reset();
    m_loader->GetTemplate(index, m_current.Out());
    m_selectedIndex = index;
}

// Also moves the list selection to `index`. Code that only wants to read a template should go
// through the loader.
HRESULT TMenuTemplatesMgr::GetTemplate(int index, IMenuTemplate** out)
{
    const HRESULT hr = m_loader->GetTemplate(index, out);
    if (index >= 0) Select(index);
    return hr;
}

HRESULT TMenuTemplatesMgr::GetTemplateByID(const std::u16string& id, IMenuTemplate** out)
{
    const HRESULT hr = m_loader->GetTemplateByID(id, out);
    const int index = m_loader->IndexOfID(id);
    if (index >= 0) Select(index);
    return hr;
}

// Looks only at the IDs gathered by the last ReloadTexts. The smaller of the two counts keeps the
// end of the search inside the vector if the manager holds more templates than there are IDs.
bool TMenuTemplatesMgr::HasTemplate(const std::u16string& id) const
{
    const auto& ids = m_loader->IDs();
    const size_t n = std::min(ids.size(), static_cast<size_t>(GetCount()));
    return std::find(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(n), id) != ids.begin() + n;
}

int TMenuTemplatesMgr::GetCount() const
{
    int count = 0;
    m_loader->GetCount(&count);
    return count;
}

namespace {

// Any index outside the list, such as -1 for no selection, gives an empty text.
std::u16string EntryOf(const std::vector<std::u16string>& list, int index)
{
    return index >= 0 && index < static_cast<int>(list.size()) ? list[index] : std::u16string();
}

} // namespace

std::u16string TMenuTemplatesMgr::GetThumbnailFile(int index) const
{
    return EntryOf(m_loader->PreviewFiles(), index);
}

std::u16string TMenuTemplatesMgr::GetTemplateName(int index) const
{
    return EntryOf(m_loader->Names(), index);
}

std::u16string TMenuTemplatesMgr::GetCurrentThumbnailFile() const
{
    base::Bstr path;
    if (!m_current || m_current->GetPreviewFile(m_aspect, path.Out()) < 0) return {};
    return path.Str();
}

void TMenuTemplatesMgr::DoubleClick(vcl::TObject* sender)
{
    const int index = m_listBox ? m_listBox->ItemIndex() : -1;
    if (OnApply && index >= 0) {
        // This reference keeps the template alive during OnApply, even if the handler makes
        // another template current.
        com::ComPtr<IMenuTemplate> t;
        if (m_loader->GetTemplate(index, t.Out()) >= 0 && t) {
            Select(index);
            OnApply(t.Get());
        }
    }
    // Runs whether or not a template was applied.
    if (m_oldDoubleClick) m_oldDoubleClick(sender);
}

} // namespace menudesign
