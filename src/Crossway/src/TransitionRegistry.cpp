// The transition list, the type list and the plug-ins.
#include "TransitionRegistry.h"

#include <cstring>

#include "base/Bstr.h"
#include "base/Path.h"
#include "base/WString.h"
#include "com/Variant.h"

namespace crossway {
namespace {

// The built-in type list: one "Type" element per plug-in, by string id.
struct TypeString {
    int id;
    const char16_t* text;
};

// The order here becomes the order of m_types, and so the order in which plug-ins load and their
// transitions are listed. BaseId values lie 300 apart so that the id ranges do not overlap.
constexpr TypeString kTypeStrings[] = {
    {103, u"<Type name = \"Alpha\" dllname = \"Mistveil.dll\" BaseId = \"0\"/>"},
    {104, u"<Type name = \"Slide\" dllname = \"Glidepane.dll\" BaseId = \"300\"/>"},
    {105, u"<Type name = \"D3D\" dllname = \"Prismfold.dll\" BaseId = \"600\"/>"},
    {106, u"<Type name = \"Combination\" dllname = \"Braidwork.dll\" BaseId = \"900\"/>"},
};

TransitionInfo NoneEntry()
{
    TransitionInfo none{};
    CopyName(none.name, kTransitionNameLength, u"None");
    none.id = kTransitionIdNone;
    return none;
}

std::u16string AttributeText(IXMLDOMElement* element, const char16_t* name)
{
    com::Variant value;
    // getAttribute answers a missing attribute with S_FALSE, which is a success code, so the test
    // is for S_OK exactly. A missing attribute therefore reads as empty text.
    if (element->getAttribute(base::Bstr(name).Get(), value.Out()) != S_OK || value.Get().vt != VT_BSTR) return {};
    return std::u16string(base::View(value.Get().bstrVal));
}

// Appends a copy of each transition a plug-in lists; 0 stops the listing
// (no record, or the list is full).
int AddEnumeratedTransition(const TransitionInfo* info, void* user)
{
    if (!user || !info) return 0;
    TransitionInfo copy = *info;
    // The name comes from the plug-in as a fixed field and may lack a terminator, so the copy gets
    // one before it enters the list.
    copy.name[kTransitionNameLength - 1] = 0;
    return static_cast<TransitionRegistry*>(user)->Append(copy) ? 1 : 0;
}

} // namespace

void CopyName(WCHAR* field, size_t capacity, std::u16string_view text)
{
    // find gives npos when there is no NUL, and min then keeps the whole text; otherwise the text
    // ends at its first NUL.
    base::WStrCopy(field, capacity, text.substr(0, std::min(text.size(), text.find(u'\0'))));
}

long long LeadingInteger(std::u16string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
    bool negative = false;
    // One sign at most is consumed, so " -12x" gives -12 while "+-5" gives 0.
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        // Digits stop counting once the value reaches 2^40, which keeps the multiplication far
        // from overflow; the largest possible result is 10995116277759. The remaining digits are
        // still skipped.
        if (value < (1LL << 40)) value = value * 10 + (text[i] - u'0');
    }
    return negative ? -value : value;
}

TransitionRegistry::TransitionRegistry(std::string folder) : m_folder(std::move(folder))
{
    m_entries.push_back(std::make_unique<TransitionInfo>(NoneEntry()));
}

TransitionRegistry::~TransitionRegistry()
{
    // The document first, then the plug-ins in type order, then the list.
    m_document.Reset();
    // Resetting one by one fixes the unload order, which clear() alone does not promise.
    for (auto& type : m_types) type.reset();
    m_types.clear();
    m_entries.clear();
}

// The list keeps ownership. Each entry is allocated separately, so the pointer survives an Append
// that regrows the vector, but not the entry's removal or a ClearToFirst.
TransitionInfo* TransitionRegistry::EntryAt(int index) const
{
    if (index < 0 || index >= Count()) return nullptr;
    return m_entries[index].get();
}

int TransitionRegistry::IndexOfId(int id) const
{
    for (int i = 0; i < Count(); ++i) {
        if (m_entries[i]->id == id) return i;
    }
    return -1;
}

void TransitionRegistry::ClearToFirst()
{
    // "None" heads every new list, also after it was removed: a transition
    // left at the head would be listed twice and skipped by the cache file.
    m_entries.clear();
    m_entries.push_back(std::make_unique<TransitionInfo>(NoneEntry()));
}

bool TransitionRegistry::HeadIsNone() const
{
    return !m_entries.empty() && m_entries.front()->id == kTransitionIdNone;
}

// Stores a copy. Duplicate ids are accepted, and IndexOfId then finds the earlier entry. "None"
// counts towards kMaxEntries.
bool TransitionRegistry::Append(const TransitionInfo& info)
{
    if (m_entries.size() >= kMaxEntries) return false;
    m_entries.push_back(std::make_unique<TransitionInfo>(info));
    return true;
}

// Later entries move down by one. Index 0 may go too, which is why HeadIsNone has to look rather
// than assume.
void TransitionRegistry::RemoveAt(int index)
{
    if (index < 0 || index >= Count()) return;
    m_entries.erase(m_entries.begin() + index);
}

TransitionType* TransitionRegistry::TypeAt(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_types.size())) return nullptr;
    return m_types[index].get();
}

void TransitionRegistry::ReadTypeList()
{
    m_typeCount = 0;
    for (const TypeString& string : kTypeStrings) {
        if (m_types.size() >= kMaxTypes) break;
        IXMLDOMDocument* document = NewDocument();
        if (!document) break;
        VARIANT_BOOL parsed = VARIANT_FALSE;
        // loadXML can report a parse failure as S_FALSE, which FAILED lets through, so the parsed
        // flag is checked as well. A failure here ends the list; a missing root below skips just
        // that string.
        if (FAILED(document->loadXML(base::Bstr(string.text).Get(), &parsed)) || !parsed) break;
        com::ComPtr<IXMLDOMElement> root;
        if (document->get_documentElement(root.Out()) != S_OK || !root) continue;
        auto type = std::make_unique<TransitionType>();
        CopyName(type->module.name, kTransitionNameLength, AttributeText(root.Get(), u"name"));
        type->dllname = AttributeText(root.Get(), u"dllname").substr(0, kDllNameLength);
        type->baseId = static_cast<INT>(LeadingInteger(AttributeText(root.Get(), u"BaseId")));
        m_types.push_back(std::move(type));
        ++m_typeCount;
    }
}

bool TransitionRegistry::LoadPlugin(TransitionType& type)
{
    // Plug-ins come from the plug-in folder only, by full path.
    const std::string name = base::Utf16ToUtf8(type.dllname);
    // A separator, "." or ".." would let the joined path leave the plug-in folder or name a folder
    // instead of a file.
    if (name.empty() || base::HasSeparator(name) || name == "." || name == "..") return false;
    const std::string path = base::JoinPath(base::JoinPath(m_folder, "TransitionPlugs"), name);
    if (!type.library.Load(path)) return false;
    const auto registerTransition = reinterpret_cast<RegisterTransitionFunc>(type.library.Symbol("RegisterTransition"));
    // The plug-in registers into a copy, so a refusal leaves the type's
    // descriptor as it was and nothing points into the unloaded library.
    TransitionModule module = type.module;
    if (!registerTransition || !registerTransition(&module, &TransitionLogPrintf)) {
        // Unloading makes the type count as not loaded, so a later call tries the whole load and
        // registration again.
        type.library.Unload();
        return false;
    }
    module.name[kTransitionNameLength - 1] = 0;
    type.module = module;
    return true;
}

void TransitionRegistry::RebuildFromPlugins()
{
    ClearToFirst();
    for (auto& type : m_types) {
        // A plug-in already loaded keeps its registration and is just asked to list again; one
        // that fails to load is passed over and the others still contribute.
        if (!type->library.IsLoaded() && !LoadPlugin(*type)) continue;
        if (type->module.enumTransitions) type->module.enumTransitions(&AddEnumeratedTransition, this);
    }
}

TransitionFunc TransitionRegistry::LookupTransitionFunc(int id)
{
    const int index = IndexOfId(id);
    // An id missing from the list is no failure yet, since the id ranges below can still find its
    // plug-in.
    if (index >= 0 && m_entries[index]->function) return m_entries[index]->function;

    const auto uid = static_cast<std::uint32_t>(id);
    TransitionType* owner = nullptr;
    for (auto& type : m_types) {
        const auto base = static_cast<std::uint32_t>(type->baseId);
        // Id 650, for example, fails the ranges starting at 0 and 300 and falls to the type with
        // base 600. A negative id turns into a huge unsigned value, so -1 matches none of the
        // built-in ranges.
        if (base <= uid && uid < base + kTransitionIdsPerType) {
            owner = type.get();
            break;
        }
    }
    if (!owner) {
        TransitionLogPrintf(u"Error ID(%u)...", uid);
        return nullptr;
    }
    if (!owner->library.IsLoaded() && !LoadPlugin(*owner)) {
        TransitionLogPrintf(u"Failed to Load module(%ls)", owner->dllname.c_str());
        return nullptr;
    }
    if (!owner->module.findTransitionFunc) {
        TransitionLogPrintf(u"Error Transition Module....");
        return nullptr;
    }
    // The answer is returned as it comes and not stored in the entry, so an entry without a
    // function asks the plug-in each time.
    return owner->module.findTransitionFunc(id);
}

} // namespace crossway
