/*
 * Builds an XML document through the MSXML DOM, with indentation stored as ordinary text nodes.
 * The constructor starts COM and creates the document with its declaration; the adding methods
 * place a line break and tabs before each child, and CloseNode places them before the end tag. If
 * the document could not be created, m_document stays null and the public methods give up at once.
 */
#include "shared/XMLMake.h"

#include "base/Bstr.h"
#include "base/WString.h"
#include "com/ComPtr.h"
#include "com/Variant.h"

namespace {

// Number of ancestors, the document counted: the root element has depth 1.
int DepthOf(IXMLDOMNode* node)
{
    int depth = 0;
    com::ComPtr<IXMLDOMNode> current(node);
    for (;;) {
        com::ComPtr<IXMLDOMNode> parent;
        // The document has no parent, for which the call answers S_FALSE; that is a success code,
        // so the test is against S_OK.
        if (current->get_parentNode(parent.Out()) != S_OK || !parent) return depth;
        ++depth;
        current = parent;
    }
}

LONG ChildCount(IXMLDOMNode* node)
{
    com::ComPtr<IXMLDOMNodeList> children;
    LONG length = 0;
    if (FAILED(node->get_childNodes(children.Out())) || !children || FAILED(children->get_length(&length))) return 0;
    return length;
}

} // namespace

XMLMake::XMLMake(int indent, const WCHAR* encoding) : m_indent(indent)
{
    CoInitialize(nullptr);
    if (FAILED(MsXmlCreateDocument(CLSID_DOMDocument, IID_IXMLDOMDocument, reinterpret_cast<void**>(&m_document)))) {
        m_document = nullptr;
        return;
    }
    const std::u16string_view name = encoding && *encoding ? base::View(encoding) : std::u16string_view(u"UTF-16");
    const base::Bstr data(u"version='1.0' encoding='" + std::u16string(name) + u"'");
    com::ComPtr<IXMLDOMProcessingInstruction> declaration;
    if (FAILED(m_document->createProcessingInstruction(base::Bstr(u"xml").Get(), data.Get(), declaration.Out())))
        return;
    com::ComPtr<IXMLDOMNode> first;
    m_document->get_firstChild(first.Out());
    VARIANT before;
    VariantInit(&before);
    if (first) {
        // The variant only borrows the pointer that `first` holds, so it is not cleared
        // afterwards. For an empty document it stays VT_EMPTY, and the declaration is simply
        // appended.
        before.vt = VT_UNKNOWN;
        before.punkVal = first.Get();
    }
    m_document->insertBefore(declaration.Get(), before, nullptr);
}

XMLMake::~XMLMake()
{
    // The document has to go before COM is shut down on this thread.
    if (m_document) m_document->Release();
    CoUninitialize();
}

void XMLMake::Indent(IXMLDOMNode* node, int tabs)
{
    // The text nodes added below become children of the node and count in ChildCount.
    if (!m_indent) return;
    auto append = [&](const char16_t* text) {
        com::ComPtr<IXMLDOMText> textNode;
        if (SUCCEEDED(m_document->createTextNode(base::Bstr(text).Get(), textNode.Out())) && textNode) {
            node->appendChild(textNode.Get(), nullptr);
        }
    };
    append(u"\r\n");
    for (int i = 0; i < tabs; ++i) append(u"\t");
}

IXMLDOMNode* XMLMake::AddNode(IXMLDOMNode* parent, const WCHAR* name)
{
    if (!m_document || !name) return nullptr;
    // The parent's depth is the child's number of tabs: a child of the root element gets one.
    if (parent) Indent(parent, DepthOf(parent));
    VARIANT type;
    VariantInit(&type);
    type.vt = VT_I4;
    type.lVal = NODE_ELEMENT;
    com::ComPtr<IXMLDOMNode> element;
    if (FAILED(m_document->createNode(type, base::Bstr(name).Get(), base::Bstr(u"").Get(), element.Out())) ||
        !element) {
        return nullptr;
    }
    IXMLDOMNode* target = parent ? parent : m_document;
    if (FAILED(target->appendChild(element.Get(), nullptr))) return nullptr;
    // Detach passes the reference on to the caller; on the failure paths above the holder releases
    // the element itself.
    return element.Detach();
}

bool XMLMake::AddTextElement(IXMLDOMNode* parent, const WCHAR* name, const WCHAR* text)
{
    if (!m_document || !parent || !name) return false;
    Indent(parent, DepthOf(parent));
    com::ComPtr<IXMLDOMElement> element;
    if (FAILED(m_document->createElement(base::Bstr(name).Get(), element.Out())) || !element) return false;
    element->put_text(base::Bstr(text).Get());
    return SUCCEEDED(parent->appendChild(element.Get(), nullptr));
}

bool XMLMake::SetAttribute(IXMLDOMNode* node, const WCHAR* name, const WCHAR* value)
{
    if (!m_document || !node || !name) return false;
    com::ComPtr<IXMLDOMElement> element;
    // Only elements answer this interface, so other kinds of node give false.
    if (FAILED(node->QueryInterface(IID_IXMLDOMElement, element.OutVoid())) || !element) return false;
    com::Variant text{base::View(value)};
    return SUCCEEDED(element->setAttribute(base::Bstr(name).Get(), text.Get()));
}

bool XMLMake::SetNodeText(IXMLDOMNode* node, const WCHAR* text)
{
    if (!m_document || !node || !text) return false;
    // Setting the text replaces all children the node had.
    node->put_text(base::Bstr(text).Get());
    return true;
}

void XMLMake::CloseNode(IXMLDOMNode** node)
{
    if (!node || !*node) return;
    // An element holding only text has one child, and its end tag stays next to the text. With
    // indentation on, even one child element brings a line break and tabs along, so the count
    // exceeds 1. The end tag takes one tab less than the children, none for the root.
    if (m_document && ChildCount(*node) > 1) Indent(*node, DepthOf(*node) - 1);
    (*node)->Release();
    *node = nullptr;
}

bool XMLMake::GetXML(std::u16string& xml)
{
    if (!m_document) return false;
    base::Bstr text;
    if (FAILED(m_document->get_xml(text.Out()))) return false;
    xml = text.Str();
    return true;
}

bool XMLMake::Save(const WCHAR* path)
{
    if (!m_document || !path) return false;
    com::Variant destination{base::View(path)};
    return SUCCEEDED(m_document->save(destination.Get()));
}
