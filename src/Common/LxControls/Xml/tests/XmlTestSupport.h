// Helpers shared by the XML tests.
#pragma once

#include <string>

#include "LxControls/LxXMLDOM.h"
#include "base/WString.h"

namespace lxtest {

// Turns UTF-8 test data, such as file paths, into the UTF-16 strings the library takes.
inline std::u16string U(const std::string& s)
{
    return base::Utf8ToUtf16(s);
}

// The way back, so that results can be compared with narrow literals.
inline std::string N(const std::u16string& s)
{
    return base::Utf16ToUtf8(s);
}

inline lx::XmlRef<lx::TXMLDocument> Parse(const std::string& utf8, bool preserve = true)
{
    auto doc = lx::TXMLDocument::Create();
    // Set before the load, because trimming happens while the text is read.
    doc->SetPreserveWhiteSpace(preserve);
    lx::TMemoryStream memory;
    memory.Write(utf8.data(), static_cast<LONGLONG>(utf8.size()));
    // Writing leaves the position at the end, so the stream is rewound before loading.
    memory.SetPosition(0);
    // The result is not checked here: malformed input still gives a document, and the tests read
    // its parse error.
    doc->LoadFromStream(memory, 65001);
    return doc;
}

// A compact dump of a tree: elements with attributes, text, CDATA, comments.
inline std::string Dump(lx::TXMLNode* node)
{
    // The node itself is not printed, only its children, recursively. For <r><a x='1'>t</a></r>,
    // dumping r gives "<a x=[1]>T[t]</>".
    std::string out;
    for (const lx::IXMLNode& child : node->GetChildNodes()->Items()) {
        switch (child->GetNodeType()) {
        case lx::ELEMENT_NODE:
            out += "<" + N(child->GetNodeName());
            for (const lx::IXMLNode& a : child->GetAttributes()->Items())
                out += " " + N(a->GetNodeName()) + "=[" + N(a->GetNodeValue()) + "]";
            out += ">" + Dump(child.get()) + "</>";
            break;
        case lx::TEXT_NODE: out += "T[" + N(child->GetNodeValue()) + "]"; break;
        case lx::CDATA_SECTION_NODE: out += "C[" + N(child->GetNodeValue()) + "]"; break;
        case lx::COMMENT_NODE: out += "!" + N(child->GetNodeValue()) + "!"; break;
        case lx::PROCESSING_INSTRUCTION_NODE:
            out += "?" + N(child->GetNodeName()) + " " + N(child->GetNodeValue()) + "?";
            break;
        case lx::DOCUMENT_TYPE_NODE: out += "D[" + N(child->GetNodeValue()) + "]"; break;
        // Other node types leave a "#", so an unexpected node makes the comparison fail instead of
        // vanishing.
        default: out += "#";
        }
    }
    return out;
}

} // namespace lxtest
