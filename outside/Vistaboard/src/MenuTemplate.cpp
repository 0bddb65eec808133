/*
 * Serves the contents of menu template files through COM interfaces. A template object starts
 * empty, and its getters fail until LoadFromFile has succeeded; after that they copy strings and
 * paths out of shared, read-only data. The manager keeps a list of such objects and finds them by
 * index or id. Two free functions go around the interfaces: one reaches the data behind a template
 * object, the other searches a folder for an id without needing a manager.
 */
#include "MenuTemplate.h"

#include <filesystem>

#include "base/WString.h"

namespace vistaboard {
namespace {

HRESULT OutPath(const std::string& path, BSTR* out)
{
    if (!out) return E_POINTER;
    *out = base::AllocBstr(base::Utf8ToUtf16(path));
    return S_OK;
}

// Identifies our own template objects behind the interface.
inline constexpr IID IID_MenuTemplateSelf = MakeGuid("{0D6C6B3E-5E44-4E0B-9B5C-3F4B8B1C2A71}");

} // namespace

void* MenuTemplate::FindInterface(REFIID iid)
{
    if (iid == IID_IMenuTemplate) return static_cast<IMenuTemplate*>(this);
    // Hands out the MenuTemplate pointer itself, not an interface pointer. TemplateDataOf casts
    // the void pointer back to exactly this type, so the two must change together.
    if (iid == IID_MenuTemplateSelf) return this;
    return nullptr;
}

HRESULT MenuTemplate::LoadFromFile(BSTR iniPath)
{
    if (!iniPath) return E_POINTER;
    auto data = LoadTemplateFile(base::Utf16ToUtf8(std::u16string_view(iniPath, SysStringLen(iniPath))));
    // The old data is replaced only after a successful load, so a failed call leaves an already
    // loaded template usable.
    if (!data) return E_FAIL;
    m_data = std::move(data);
    return S_OK;
}

HRESULT MenuTemplate::GetName(BSTR* name)
{
    if (!name) return E_POINTER;
    *name = nullptr;
    if (!m_data) return E_FAIL;
    *name = base::AllocBstr(m_data->name);
    return S_OK;
}

HRESULT MenuTemplate::GetID(BSTR* id)
{
    if (!id) return E_POINTER;
    *id = nullptr;
    if (!m_data) return E_FAIL;
    *id = base::AllocBstr(m_data->id);
    return S_OK;
}

HRESULT MenuTemplate::GetPreviewFile(INT aspect, BSTR* path)
{
    if (!path) return E_POINTER;
    *path = nullptr;
    if (!m_data) return E_FAIL;
    if (aspect != 0 && aspect != 1) return E_INVALIDARG;
    return OutPath(m_data->preview[aspect], path);
}

HRESULT MenuTemplate::GetResource(INT kind, BSTR* path)
{
    return GetResourceEx(kind, path, nullptr, nullptr, nullptr);
}

HRESULT MenuTemplate::GetResourceEx(INT kind, BSTR* picture, BSTR* mask, BSTR* highlight, INT* layout)
{
    // Only the picture is required; mask, highlight and layout may be null, which is how
    // GetResource asks for the picture alone. A layout buffer must have room for every value of
    // the resource's layout array.
    if (!picture) return E_POINTER;
    *picture = nullptr;
    if (mask) *mask = nullptr;
    if (highlight) *highlight = nullptr;
    if (!m_data) return E_FAIL;
    if (kind < 0 || kind >= int(m_data->resources.size())) return E_INVALIDARG;
    const auto& r = m_data->resources[kind];
    // A kind within the range can still have no resource in this template. That gives E_FAIL,
    // while a kind outside the range gives E_INVALIDARG.
    if (!r) return E_FAIL;
    OutPath(r->picture, picture);
    if (mask) OutPath(r->mask, mask);
    if (highlight) OutPath(r->highlight, highlight);
    if (layout) std::copy(r->layout.begin(), r->layout.end(), layout);
    return S_OK;
}

std::shared_ptr<const TemplateData> TemplateDataOf(IMenuTemplate* menuTemplate)
{
    if (!menuTemplate) return nullptr;
    void* self = nullptr;
    // Only this library's objects know the private id, so a foreign implementation fails here and
    // is never cast.
    if (FAILED(menuTemplate->QueryInterface(IID_MenuTemplateSelf, &self)) || !self) return nullptr;
    auto* object = static_cast<MenuTemplate*>(self);
    auto data = object->Data();
    // Gives back the reference taken by QueryInterface. The shared pointer was copied before, so
    // the data stays valid even if this was the last reference.
    object->Release();
    return data;
}

std::shared_ptr<const TemplateData> FindTemplateById(const std::string& folder, std::u16string_view id)
{
    std::error_code ec;
    // The error code overloads keep a missing or unreadable folder from throwing; the loop simply
    // ends. If several files carry the id, the first one met wins, and the iteration order is not
    // specified.
    for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string ext = it->path().extension().string();
        // The length test comes first, so only four-character extensions are converted; ".INI"
        // matches as well.
        if (ext.size() != 4 || base::ToLower(base::Utf8ToUtf16(ext)) != u".ini") continue;
        auto data = LoadTemplateFile(it->path().string());
        if (data && base::WEqualsNoCase(data->id, id)) return data;
    }
    return nullptr;
}

void* MenuTemplateMgr::FindInterface(REFIID iid)
{
    return iid == IID_IMenuTemplateMgr ? static_cast<IMenuTemplateMgr*>(this) : nullptr;
}

HRESULT MenuTemplateMgr::AddTemplate(IMenuTemplate* menuTemplate)
{
    if (!menuTemplate) return E_POINTER;
    // Duplicates are not checked. With two templates of the same id, GetTemplateByID returns the
    // one added first.
    m_templates.emplace_back(menuTemplate);
    return S_OK;
}

HRESULT MenuTemplateMgr::ClearTemplates()
{
    m_templates.clear();
    return S_OK;
}

HRESULT MenuTemplateMgr::GetTemplateCount(INT* count)
{
    if (!count) return E_POINTER;
    *count = static_cast<INT>(m_templates.size());
    return S_OK;
}

HRESULT MenuTemplateMgr::GetTemplate(INT index, IMenuTemplate** menuTemplate)
{
    if (!menuTemplate) return E_POINTER;
    *menuTemplate = nullptr;
    if (index < 0 || size_t(index) >= m_templates.size()) return E_INVALIDARG;
    *menuTemplate = m_templates[index].CopyOut();
    return S_OK;
}

HRESULT MenuTemplateMgr::GetTemplateByID(BSTR id, IMenuTemplate** menuTemplate)
{
    if (!menuTemplate || !id) return E_POINTER;
    *menuTemplate = nullptr;
    for (const auto& t : m_templates) {
        base::Bstr other;
        // Asks through the interface, so templates of other implementations work too. One that has
        // no id to give, such as a template not loaded yet, is passed over.
        if (SUCCEEDED(t->GetID(other.Out())) &&
            base::WEqualsNoCase(other.View(), std::u16string_view(id, SysStringLen(id)))) {
            *menuTemplate = t.CopyOut();
            return S_OK;
        }
    }
    return E_FAIL;
}

} // namespace vistaboard
