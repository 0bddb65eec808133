// Builds an XML document node by node, optionally indented with line breaks
// and tabs, and saves it in the encoding its declaration names.
//
// Objects of this class are handed between modules as raw pointers, and each
// module runs its own copy of these methods on them: the layout (table of
// virtual functions with the destructor alone, the document, the indent
// flag) and the behaviour are fixed.
//
// Nodes handed out carry one reference, which the caller gives back with
// CloseNode. Every method fails (false or null) when the document could not
// be created.
#pragma once

#include <string>

#include "base/Types.h"
#include "msxml/MsXml.h"

class XMLMake {
public:
    // Initialises COM on this thread and starts the document with the
    // declaration of XML 1.0 in `encoding` ("UTF-16" when null or empty).
    XMLMake(int indent, const WCHAR* encoding);
    XMLMake(const XMLMake&) = delete;
    XMLMake& operator=(const XMLMake&) = delete;
    virtual ~XMLMake();

    // A new element under `parent` (the document when null).
    IXMLDOMNode* AddNode(IXMLDOMNode* parent, const WCHAR* name);
    // A new element holding only `text`; false for a null parent.
    bool AddTextElement(IXMLDOMNode* parent, const WCHAR* name, const WCHAR* text);
    bool SetAttribute(IXMLDOMNode* element, const WCHAR* name, const WCHAR* value);
    bool SetNodeText(IXMLDOMNode* node, const WCHAR* text);
    // Puts the end tag of an element with several children on its own line,
    // releases the node and clears the variable.
    void CloseNode(IXMLDOMNode** node);
    bool GetXML(std::u16string& xml);
    bool Save(const WCHAR* path);

private:
    void Indent(IXMLDOMNode* node, int tabs);

    IXMLDOMDocument* m_document = nullptr;
    int m_indent;
};
static_assert(sizeof(XMLMake) == 3 * sizeof(void*), "vtable, document, indent flag");
