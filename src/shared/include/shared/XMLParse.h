// Loads an XML file or text and answers lookups of nodes, texts and
// attributes.
//
// Objects of this class are handed between modules as raw pointers, and each
// module runs its own copy of these methods on them: the layout (table of
// virtual functions with the destructor alone, the document) and the
// behaviour are fixed.
//
// Patterns are paths of element names relative to the context node, "*" for
// any element, and "name[n]" for the element with n of that name before it
// (counting from 0). Nodes handed out carry one reference, which the caller
// gives back with ReleaseNode.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/Bstr.h"
#include "com/ComPtr.h"
#include "msxml/MsXml.h"

class XMLParse {
public:
    // Initialises COM on this thread; no document yet.
    XMLParse();
    XMLParse(const XMLParse&) = delete;
    XMLParse& operator=(const XMLParse&) = delete;
    virtual ~XMLParse();

    // A new document from the file; a failed load (or a null path) leaves
    // none.
    bool Load(const WCHAR* path);
    bool LoadXML(const WCHAR* xml);

    // The first node the pattern selects under `parent` (the document when
    // null); an index above 0 selects "pattern[index]".
    IXMLDOMNode* FindNode(IXMLDOMNode* parent, const WCHAR* pattern, int index);
    // Nodes named `name` (all elements when null) under `parent`.
    int GetNodeCount(IXMLDOMNode* parent, const WCHAR* name);
    // The nodes GetNodeCount counts, in document order, from one selection:
    // FindNode with each index in turn runs a query per node and so takes
    // time growing with the square of their number.
    std::vector<com::ComPtr<IXMLDOMNode>> FindNodes(IXMLDOMNode* parent, const WCHAR* name);
    bool GetChildText(IXMLDOMNode* parent, const WCHAR* pattern, std::u16string& text);
    bool GetNodeName(IXMLDOMNode* node, std::u16string& name);
    bool GetNodeText(IXMLDOMNode* node, std::u16string& text);
    // The node's text as a new BSTR the caller frees; null for a null node.
    BSTR GetNodeTextPtr(IXMLDOMNode* node);
    bool GetAttribute(IXMLDOMNode* node, const WCHAR* name, std::u16string& value);
    int GetAttributeCount(IXMLDOMNode* node);
    // Name and value of the attribute at `index`, in the order they stand.
    bool GetAttributeAt(IXMLDOMNode* node, int index, std::u16string& name, std::u16string& value);
    void ReleaseNode(IXMLDOMNode** node);

private:
    com::ComPtr<IXMLDOMNodeList> SelectNamed(IXMLDOMNode* parent, const WCHAR* name);
    bool LoadWith(const std::function<HRESULT(IXMLDOMDocument*, VARIANT_BOOL*)>& load);
    void DropDocument();

    IXMLDOMDocument* m_document = nullptr;
};
static_assert(sizeof(XMLParse) == 2 * sizeof(void*), "vtable, document");
