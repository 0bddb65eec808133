// An MSXML-shaped XML DOM over libxml2: documents, nodes, elements,
// attributes, node lists and named node maps, with node selection.
//
// Selection: documents start in the "XSLPattern" selection language, whose
// index predicates count from 0 ("CLSID[0]" is the first CLSID); they are
// rewritten to XPath ("CLSID[1]"). setProperty("SelectionLanguage", "XPath")
// switches a document to plain XPath.
//
// Saving writes the encoding that the document's declaration names (the
// processing instruction "xml" inserted first, as MSXML keeps it); UTF-16 is
// written little-endian with a byte-order mark. Loading detects UTF-8 and
// UTF-16 (with a byte-order mark) by itself. A document with a document type
// declaration is refused (as MSXML does by default), so no entity is ever
// expanded or fetched.
#pragma once

#include "com/Unknwn.h"
#include "com/Variant.h"

enum DOMNodeType {
    NODE_INVALID = 0,
    NODE_ELEMENT = 1,
    NODE_ATTRIBUTE = 2,
    NODE_TEXT = 3,
    NODE_CDATA_SECTION = 4,
    NODE_ENTITY_REFERENCE = 5,
    NODE_ENTITY = 6,
    NODE_PROCESSING_INSTRUCTION = 7,
    NODE_COMMENT = 8,
    NODE_DOCUMENT = 9,
    NODE_DOCUMENT_TYPE = 10,
    NODE_DOCUMENT_FRAGMENT = 11,
    NODE_NOTATION = 12,
};

inline constexpr CLSID CLSID_DOMDocument = MakeGuid("{2933BF90-7B36-11D2-B20E-00C04F983E60}");
inline constexpr CLSID CLSID_DOMDocument30 = MakeGuid("{F6D90F11-9C73-11D3-B32E-00C04F990BB4}");
inline constexpr IID IID_IXMLDOMNode = MakeGuid("{2933BF80-7B36-11D2-B20E-00C04F983E60}");
inline constexpr IID IID_IXMLDOMDocument = MakeGuid("{2933BF81-7B36-11D2-B20E-00C04F983E60}");
inline constexpr IID IID_IXMLDOMNodeList = MakeGuid("{2933BF82-7B36-11D2-B20E-00C04F983E60}");
inline constexpr IID IID_IXMLDOMNamedNodeMap = MakeGuid("{2933BF83-7B36-11D2-B20E-00C04F983E60}");
inline constexpr IID IID_IXMLDOMElement = MakeGuid("{2933BF86-7B36-11D2-B20E-00C04F983E60}");
inline constexpr IID IID_IXMLDOMAttribute = MakeGuid("{2933BF85-7B36-11D2-B20E-00C04F983E60}");
inline constexpr IID IID_IXMLDOMText = MakeGuid("{2933BF87-7B36-11D2-B20E-00C04F983E60}");
inline constexpr IID IID_IXMLDOMProcessingInstruction = MakeGuid("{2933BF89-7B36-11D2-B20E-00C04F983E60}");

struct IXMLDOMNodeList;
struct IXMLDOMNamedNodeMap;
struct IXMLDOMDocument;

struct IXMLDOMNode : IUnknown {
    virtual HRESULT get_nodeName(BSTR* name) = 0;
    virtual HRESULT get_nodeValue(VARIANT* value) = 0;
    virtual HRESULT put_nodeValue(VARIANT value) = 0;
    virtual HRESULT get_nodeType(DOMNodeType* type) = 0;
    virtual HRESULT get_parentNode(IXMLDOMNode** parent) = 0; // S_FALSE and null at the top
    virtual HRESULT get_childNodes(IXMLDOMNodeList** children) = 0;
    virtual HRESULT get_firstChild(IXMLDOMNode** child) = 0; // S_FALSE and null when none
    virtual HRESULT get_lastChild(IXMLDOMNode** child) = 0;
    virtual HRESULT get_previousSibling(IXMLDOMNode** node) = 0;
    virtual HRESULT get_nextSibling(IXMLDOMNode** node) = 0;
    virtual HRESULT get_attributes(IXMLDOMNamedNodeMap** map) = 0; // S_FALSE and null for non-elements
    virtual HRESULT insertBefore(IXMLDOMNode* newChild, VARIANT refChild, IXMLDOMNode** out) = 0;
    virtual HRESULT replaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** out) = 0;
    virtual HRESULT removeChild(IXMLDOMNode* child, IXMLDOMNode** out) = 0;
    virtual HRESULT appendChild(IXMLDOMNode* newChild, IXMLDOMNode** out) = 0;
    virtual HRESULT hasChildNodes(VARIANT_BOOL* has) = 0;
    virtual HRESULT get_ownerDocument(IXMLDOMDocument** doc) = 0;
    virtual HRESULT cloneNode(VARIANT_BOOL deep, IXMLDOMNode** clone) = 0;
    // Concatenated text of all descendant text nodes (an attribute's value).
    virtual HRESULT get_text(BSTR* text) = 0;
    virtual HRESULT put_text(BSTR text) = 0;
    virtual HRESULT get_xml(BSTR* xml) = 0;
    virtual HRESULT selectNodes(BSTR pattern, IXMLDOMNodeList** list) = 0;
    virtual HRESULT selectSingleNode(BSTR pattern, IXMLDOMNode** node) = 0; // S_FALSE and null when none
protected:
    ~IXMLDOMNode() = default;
};

struct IXMLDOMNodeList : IUnknown {
    virtual HRESULT get_item(LONG index, IXMLDOMNode** node) = 0; // S_FALSE and null past the end
    virtual HRESULT get_length(LONG* length) = 0;
    virtual HRESULT nextNode(IXMLDOMNode** node) = 0;
    virtual HRESULT reset() = 0;

protected:
    ~IXMLDOMNodeList() = default;
};

struct IXMLDOMNamedNodeMap : IUnknown {
    virtual HRESULT getNamedItem(BSTR name, IXMLDOMNode** node) = 0;
    virtual HRESULT setNamedItem(IXMLDOMNode* node, IXMLDOMNode** out) = 0;
    virtual HRESULT removeNamedItem(BSTR name, IXMLDOMNode** out) = 0;
    virtual HRESULT get_item(LONG index, IXMLDOMNode** node) = 0; // in document order
    virtual HRESULT get_length(LONG* length) = 0;

protected:
    ~IXMLDOMNamedNodeMap() = default;
};

struct IXMLDOMAttribute : IXMLDOMNode {
    virtual HRESULT get_name(BSTR* name) = 0;
    virtual HRESULT get_value(VARIANT* value) = 0;
    virtual HRESULT put_value(VARIANT value) = 0;

protected:
    ~IXMLDOMAttribute() = default;
};

struct IXMLDOMElement : IXMLDOMNode {
    virtual HRESULT get_tagName(BSTR* name) = 0;
    virtual HRESULT getAttribute(BSTR name, VARIANT* value) = 0; // S_FALSE and VT_NULL when absent
    virtual HRESULT setAttribute(BSTR name, VARIANT value) = 0;
    virtual HRESULT removeAttribute(BSTR name) = 0;
    virtual HRESULT getElementsByTagName(BSTR name, IXMLDOMNodeList** list) = 0;

protected:
    ~IXMLDOMElement() = default;
};

struct IXMLDOMText : IXMLDOMNode {
protected:
    ~IXMLDOMText() = default;
};

struct IXMLDOMProcessingInstruction : IXMLDOMNode {
    virtual HRESULT get_target(BSTR* target) = 0;
    virtual HRESULT get_data(BSTR* data) = 0;

protected:
    ~IXMLDOMProcessingInstruction() = default;
};

struct IXMLDOMDocument : IXMLDOMNode {
    virtual HRESULT get_documentElement(IXMLDOMElement** root) = 0; // S_FALSE and null when none
    virtual HRESULT putref_documentElement(IXMLDOMElement* root) = 0;
    virtual HRESULT createElement(BSTR tagName, IXMLDOMElement** element) = 0;
    virtual HRESULT createTextNode(BSTR data, IXMLDOMText** text) = 0;
    virtual HRESULT createProcessingInstruction(BSTR target, BSTR data, IXMLDOMProcessingInstruction** pi) = 0;
    virtual HRESULT createAttribute(BSTR name, IXMLDOMAttribute** attribute) = 0;
    // Node factory: NODE_ELEMENT, NODE_TEXT, NODE_ATTRIBUTE; the namespace must be empty.
    virtual HRESULT createNode(VARIANT type, BSTR name, BSTR namespaceURI, IXMLDOMNode** node) = 0;
    virtual HRESULT getElementsByTagName(BSTR name, IXMLDOMNodeList** list) = 0;
    // Loads a file (a VT_BSTR path); *ok is VARIANT_TRUE when read and parsed in full.
    virtual HRESULT load(VARIANT source, VARIANT_BOOL* ok) = 0;
    virtual HRESULT loadXML(BSTR text, VARIANT_BOOL* ok) = 0;
    virtual HRESULT save(VARIANT destination) = 0;   // a VT_BSTR path
    virtual HRESULT get_readyState(LONG* state) = 0; // 4 when complete
    virtual HRESULT put_async(VARIANT_BOOL async) = 0;
    virtual HRESULT put_preserveWhiteSpace(VARIANT_BOOL preserve) = 0;
    virtual HRESULT setProperty(BSTR name, VARIANT value) = 0;
    // Text of the last parse error, empty when the last load succeeded.
    virtual HRESULT get_parseErrorReason(BSTR* reason) = 0;

protected:
    ~IXMLDOMDocument() = default;
};

// Creates a DOM document: CLSID_DOMDocument or CLSID_DOMDocument30 only.
HRESULT MsXmlCreateDocument(REFCLSID clsid, REFIID iid, void** ppv);
