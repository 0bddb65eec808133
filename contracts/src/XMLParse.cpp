/*
 * Holds one DOM document and answers queries on it by selection pattern. Both loaders go through
 * LoadWith, which fills m_document only after a successful parse. The selecting methods find
 * nothing while m_document is null, whereas the methods that read a given node's name, text or
 * attributes depend on that node alone. Failures come back as false, null, zero or an empty list,
 * not as exceptions.
 */
#include "shared/XMLParse.h"

#include "base/Format.h"
#include "base/WString.h"
#include "com/ComPtr.h"
#include "com/Variant.h"

namespace {

// Patterns built from a name go through a buffer of 64 characters; longer
// text is cut, as the selection has always seen it.
constexpr size_t kPatternCapacity = 64;

// The index is always passed, and a format without %d leaves it unused. For example, u"%s[%d]"
// with "item" and 2 gives "item[2]".
std::u16string Pattern(const WCHAR* format, const WCHAR* name, int index)
{
    WCHAR buffer[kPatternCapacity];
    base::WFormatBuf(buffer, kPatternCapacity, format, name, index);
    return std::u16string(base::View(buffer));
}

com::ComPtr<IXMLDOMNamedNodeMap> AttributesOf(IXMLDOMNode* node)
{
    com::ComPtr<IXMLDOMNamedNodeMap> map;
    // A node kind that has no attributes answers S_FALSE with a null map, which FAILED would let
    // through.
    if (node->get_attributes(map.Out()) != S_OK) return {};
    return map;
}

bool ValueOf(IXMLDOMNode* attribute, std::u16string& value)
{
    com::Variant v;
    // A null or empty variant counts as no value and leaves the caller's string as it was; an
    // empty string still counts as a value.
    if (FAILED(attribute->get_nodeValue(v.Out())) || v.Get().vt == VT_NULL || v.Get().vt == VT_EMPTY) return false;
    value = v.ToString();
    return true;
}

} // namespace

XMLParse::XMLParse()
{
    CoInitialize(nullptr);
}

XMLParse::~XMLParse()
{
    // The document must be released while COM is still initialised, so this comes before
    // CoUninitialize.
    DropDocument();
    CoUninitialize();
}

void XMLParse::DropDocument()
{
    if (m_document) m_document->Release();
    m_document = nullptr;
}

bool XMLParse::LoadWith(const std::function<HRESULT(IXMLDOMDocument*, VARIANT_BOOL*)>& load)
{
    // The old document goes first, so a failed load leaves no document rather than the previous
    // one.
    DropDocument();
    com::ComPtr<IXMLDOMDocument> document;
    if (FAILED(MsXmlCreateDocument(CLSID_DOMDocument, IID_IXMLDOMDocument, document.OutVoid())) || !document) {
        return false;
    }
    VARIANT_BOOL ok = VARIANT_FALSE;
    // Malformed XML can return S_FALSE, which is not a failure code, so the flag has to be checked
    // too.
    if (FAILED(load(document.Get(), &ok)) || ok != VARIANT_TRUE) return false;
    // Detach passes the reference to m_document, and DropDocument later releases it. On the
    // earlier returns the ComPtr releases the document itself.
    m_document = document.Detach();
    return true;
}

bool XMLParse::Load(const WCHAR* path)
{
    if (!path) {
        DropDocument();
        return false;
    }
    return LoadWith([&](IXMLDOMDocument* document, VARIANT_BOOL* ok) {
        com::Variant source{base::View(path)};
        return document->load(source.Get(), ok);
    });
}

bool XMLParse::LoadXML(const WCHAR* xml)
{
    if (!xml) {
        DropDocument();
        return false;
    }
    return LoadWith(
        [&](IXMLDOMDocument* document, VARIANT_BOOL* ok) { return document->loadXML(base::Bstr(xml).Get(), ok); });
}

// The caller owns the returned reference and can give it back through ReleaseNode. A null parent
// searches from the document. With "item", index 2 selects "item[2]", while index 0 or below uses
// the pattern as it stands, without the 64-character buffer.
IXMLDOMNode* XMLParse::FindNode(IXMLDOMNode* parent, const WCHAR* pattern, int index)
{
    if (!m_document || !pattern) return nullptr;
    IXMLDOMNode* context = parent ? parent : m_document;
    const std::u16string selection = index > 0 ? Pattern(u"%s[%d]", pattern, index)
                                               : std::u16string(base::View(pattern));
    IXMLDOMNode* node = nullptr;
    if (context->selectSingleNode(base::Bstr(selection).Get(), &node) != S_OK) return nullptr;
    return node;
}

// Unlike FindNode, a null parent yields an empty list instead of falling back to the document. A
// null name selects every child element.
com::ComPtr<IXMLDOMNodeList> XMLParse::SelectNamed(IXMLDOMNode* parent, const WCHAR* name)
{
    if (!m_document || !parent) return {};
    const std::u16string selection = name ? Pattern(u"%s", name, 0) : std::u16string(u"*");
    com::ComPtr<IXMLDOMNodeList> list;
    if (FAILED(parent->selectNodes(base::Bstr(selection).Get(), list.Out()))) return {};
    return list;
}

int XMLParse::GetNodeCount(IXMLDOMNode* parent, const WCHAR* name)
{
    const com::ComPtr<IXMLDOMNodeList> list = SelectNamed(parent, name);
    LONG length = 0;
    if (!list || FAILED(list->get_length(&length))) return 0;
    return length;
}

std::vector<com::ComPtr<IXMLDOMNode>> XMLParse::FindNodes(IXMLDOMNode* parent, const WCHAR* name)
{
    std::vector<com::ComPtr<IXMLDOMNode>> nodes;
    const com::ComPtr<IXMLDOMNodeList> list = SelectNamed(parent, name);
    LONG length = 0;
    if (!list || FAILED(list->get_length(&length))) return nodes;
    nodes.reserve(static_cast<size_t>(length));
    for (LONG i = 0; i < length; ++i) {
        com::ComPtr<IXMLDOMNode> node;
        // Stopping at the first item that can't be fetched keeps null entries out, so the result
        // may be shorter than GetNodeCount reports.
        if (list->get_item(i, node.Out()) != S_OK || !node) break;
        nodes.push_back(std::move(node));
    }
    return nodes;
}

bool XMLParse::GetChildText(IXMLDOMNode* parent, const WCHAR* pattern, std::u16string& text)
{
    if (!m_document || !pattern) return false;
    IXMLDOMNode* context = parent ? parent : m_document;
    com::ComPtr<IXMLDOMNode> node;
    if (context->selectSingleNode(base::Bstr(pattern).Get(), node.Out()) != S_OK || !node) return false;
    return GetNodeText(node.Get(), text);
}

bool XMLParse::GetNodeName(IXMLDOMNode* node, std::u16string& name)
{
    if (!node) return false;
    base::Bstr value;
    node->get_nodeName(value.Out());
    name = value.Str();
    return true;
}

bool XMLParse::GetNodeText(IXMLDOMNode* node, std::u16string& text)
{
    if (!node) return false;
    base::Bstr value;
    node->get_text(value.Out());
    text = value.Str();
    return true;
}

// The caller owns the returned BSTR and must free it with SysFreeString.
BSTR XMLParse::GetNodeTextPtr(IXMLDOMNode* node)
{
    if (!node) return nullptr;
    BSTR text = nullptr;
    node->get_text(&text);
    return text;
}

bool XMLParse::GetAttribute(IXMLDOMNode* node, const WCHAR* name, std::u16string& value)
{
    if (!node || !name) return false;
    com::ComPtr<IXMLDOMNamedNodeMap> map = AttributesOf(node);
    com::ComPtr<IXMLDOMNode> attribute;
    if (!map || map->getNamedItem(base::Bstr(name).Get(), attribute.Out()) != S_OK || !attribute) return false;
    return ValueOf(attribute.Get(), value);
}

int XMLParse::GetAttributeCount(IXMLDOMNode* node)
{
    if (!node) return 0;
    com::ComPtr<IXMLDOMNamedNodeMap> map = AttributesOf(node);
    LONG length = 0;
    if (!map || FAILED(map->get_length(&length))) return 0;
    return length;
}

// Index counts from 0. The result is true if either the name or the value was read, and the one
// that wasn't keeps the caller's old content.
bool XMLParse::GetAttributeAt(IXMLDOMNode* node, int index, std::u16string& name, std::u16string& value)
{
    if (!node) return false;
    com::ComPtr<IXMLDOMNamedNodeMap> map = AttributesOf(node);
    com::ComPtr<IXMLDOMNode> attribute;
    if (!map || map->get_item(index, attribute.Out()) != S_OK || !attribute) return false;
    base::Bstr attributeName;
    const bool named = SUCCEEDED(attribute->get_nodeName(attributeName.Out()));
    if (named) name = attributeName.Str();
    // Kept as a separate step because calling ValueOf inside the || below would skip the value
    // whenever the name was read.
    const bool valued = ValueOf(attribute.Get(), value);
    return named || valued;
}

void XMLParse::ReleaseNode(IXMLDOMNode** node)
{
    // Since the pointer is cleared after release, a second call on the same variable does nothing.
    if (!node || !*node) return;
    (*node)->Release();
    *node = nullptr;
}
