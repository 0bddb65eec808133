/*
 * Creates COM objects from server modules listed in an XML file. A class id is looked up among the
 * Root/CLSID entries, the listed path is resolved and must lie in the program folder, and the
 * loaded module's DllGetClassObject supplies the object. The file name is shared state behind a
 * mutex, and the file is parsed again for each lookup, so a name set through XmlRegSetFileName
 * counts from the next lookup on.
 */
#include "shared/XmlReg.h"

#include <mutex>
#include <string>

#include "Scrivel.h"
#include "base/Bstr.h"
#include "base/Guid.h"
#include "base/Path.h"
#include "base/WString.h"
#include "com/ComPtr.h"
#include "com/Module.h"
#include "msxml/MsXml.h"

namespace {

std::mutex& RegistryMutex()
{
    static std::mutex m;
    return m;
}

// One registry path per module: this library is linked into each server.
std::u16string& RegistryPath()
{
    static std::u16string path = u"macoscom.xml";
    return path;
}

std::u16string CurrentRegistryPath()
{
    // Returns a copy made under the lock, so callers can parse files and load modules without
    // holding it.
    std::lock_guard<std::mutex> lock(RegistryMutex());
    return RegistryPath();
}

// The registry file and the modules it names live in the program folder.
std::string InProgramFolder(const std::string& path)
{
    // An empty result means the path was refused. Relative paths are taken from the program
    // folder, not from the current directory.
    std::string folder = base::ProgramFolder();
    std::string full = base::IsAbsolutePath(path) ? base::NormalizeSeparators(path) : base::JoinPath(folder, path);
    return base::IsInsideFolder(full, folder) ? full : std::string();
}

// Fetches an attribute by position, not by name. The flag tells a missing or unreadable attribute
// from one whose text is empty.
std::u16string AttributeText(IXMLDOMNamedNodeMap* map, LONG index, bool* ok)
{
    com::ComPtr<IXMLDOMNode> attr;
    *ok = map->get_item(index, attr.Out()) == S_OK && attr;
    if (!*ok) return {};
    base::Bstr text;
    *ok = SUCCEEDED(attr->get_text(text.Out()));
    return text.Str();
}

// The loaded flag tells the caller whether another location is worth trying. It stays false when
// the path is refused or the module does not load; once it is true, the result is final, even if
// the entry point is missing.
HRESULT CreateFromPath(const std::string& path, REFCLSID clsid, IUnknown* outer, REFIID iid, void** ppv, bool* loaded)
{
    // The name is mapped before the folder check, so the check applies to the file that is really
    // loaded.
    std::string full = InProgramFolder(base::MapModuleFileName(path));
    *loaded = false;
    if (full.empty()) {
        KvLogF(u"[XmlReg] %S is outside the program folder; not loaded", path.c_str());
        return E_ABORT;
    }
    com::Module module;
    if (!module.Load(full)) return E_ABORT;
    *loaded = true;
    auto entry = reinterpret_cast<DllGetClassObjectFunc>(module.Symbol("DllGetClassObject"));
    if (!entry) return E_ABORT;
    // The object's code lives in the module, so the module has to outlast the local variable that
    // loaded it.
    module.KeepLoaded();
    return com::CreateWithEntry(entry, clsid, outer, iid, ppv);
}

} // namespace

// The caller's buffer must have room for MAX_PATH characters.
bool XmlRegFindServer(REFCLSID clsid, WCHAR* path)
{
    if (!path) return false;
    com::ComPtr<IXMLDOMDocument> doc;
    if (FAILED(MsXmlCreateDocument(CLSID_DOMDocument30, IID_IXMLDOMDocument, doc.OutVoid()))) return false;

    std::string file = InProgramFolder(base::Utf16ToUtf8(CurrentRegistryPath()));
    if (file.empty()) {
        KvLogF(u"[XmlReg] registry %s is outside the program folder; not read", CurrentRegistryPath().c_str());
        return false;
    }
    VARIANT_BOOL ok = VARIANT_FALSE;
    LONG state = 0;
    com::Variant source(base::Utf8ToUtf16(file));
    // MSXML's load can report a bad document with S_FALSE, which FAILED does not catch, so the
    // flag is tested too. Ready state 4 below means completely loaded.
    if (FAILED(doc->load(source.Get(), &ok)) || ok != VARIANT_TRUE) return false;
    if (FAILED(doc->get_readyState(&state)) || state != 4) return false;

    com::ComPtr<IXMLDOMNodeList> entries;
    LONG count = 0;
    if (doc->selectNodes(base::Bstr(u"Root/CLSID").Get(), entries.Out()) != S_OK || FAILED(entries->get_length(&count)))
        return false;

    const std::u16string wanted = base::GuidToString(clsid);
    for (LONG i = 0; i < count; ++i) {
        com::ComPtr<IXMLDOMNode> entry;
        com::ComPtr<IXMLDOMNamedNodeMap> attributes;
        if (entries->get_item(i, entry.Out()) != S_OK || entry->get_attributes(attributes.Out()) != S_OK) continue;
        bool haveId = false, havePath = false;
        // Position decides: the first attribute is taken as the class id and the second as the
        // module path. An entry written in the other order would not match.
        std::u16string id = AttributeText(attributes.Get(), 0, &haveId);
        std::u16string server = AttributeText(attributes.Get(), 1, &havePath);
        if (!haveId) continue;
        if (!base::WEqualsNoCase(id, wanted)) continue;
        // The first entry for the class decides, whatever it holds.
        if (!havePath || server.size() >= MAX_PATH) return false;
        return base::WStrCopy(path, MAX_PATH, server);
    }
    return false;
}

HRESULT XmlRegCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID iid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    WCHAR listed[MAX_PATH] = {};
    if (!XmlRegFindServer(clsid, listed)) return E_ABORT;

    const std::string server = base::Utf16ToUtf8(base::View(listed));
    bool loaded = false;
    HRESULT hr = CreateFromPath(server, clsid, outer, iid, ppv, &loaded);
    if (loaded) return hr;

    // Not loadable where it is listed: try the registry's own folder.
    const std::string registry = base::Utf16ToUtf8(CurrentRegistryPath());
    // A bare registry name gives no other folder to try.
    if (!base::HasSeparator(registry)) return E_ABORT;
    // Just the file name of the server is kept: registry plugins/reg.xml and server a/b.dll give
    // plugins/b.dll. The folder check in CreateFromPath applies to this path as well.
    std::string retry = base::FolderOf(registry) + "/" + base::FileNameOf(server);
    hr = CreateFromPath(retry, clsid, outer, iid, ppv, &loaded);
    return loaded ? hr : E_ABORT;
}

LONG XmlRegSetFileName(const char* path)
{
    std::u16string wide = base::AnsiToUtf16(path ? path : "");
    // Cut so that the name and its terminator fit in MAX_PATH characters.
    if (wide.size() >= MAX_PATH) wide.resize(MAX_PATH - 1);
    std::lock_guard<std::mutex> lock(RegistryMutex());
    RegistryPath() = wide;
    return 0;
}

std::string XmlRegText(std::initializer_list<XmlRegClass> classes)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root>\n";
    for (const auto& entry : classes) {
        // The id must come before the path, because XmlRegFindServer reads the attributes by
        // position.
        text += "  <CLSID id=\"" + base::GuidToStringA(entry.clsid) + "\" path=\"" + entry.module + "\"/>\n";
    }
    return text + "</Root>\n";
}
