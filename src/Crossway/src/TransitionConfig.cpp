// The transition list's cache file "TransitionConfig.dat": a root element
// "Transition" with one empty element "Effect" per list entry after "None",
// carrying the attributes name, id, tile and rotate in that order.
#include <cstdio>

#include "TransitionRegistry.h"
#include "base/Bstr.h"
#include "base/Path.h"
#include "base/WString.h"
#include "com/Variant.h"

namespace crossway {
namespace {

// Carries the transition list to and from disk through an MSXML document. Saving builds the whole
// document from the registry's entries before it touches the file; loading appends one entry per
// element to the list the caller has cleared. Numbers are stored as text, which is why this
// returns a string variant and why reading accepts only string values.
com::Variant Number(long long value)
{
    return com::Variant(base::IntToWStr(value));
}

// The temporary Bstr lives until the end of the full expression, so the name stays valid
// throughout the call.
bool SetAttribute(IXMLDOMElement* element, const char16_t* name, const com::Variant& value)
{
    return SUCCEEDED(element->setAttribute(base::Bstr(name).Get(), value.Get()));
}

std::u16string AttributeText(IXMLDOMNode* node, const char16_t* name)
{
    com::ComPtr<IXMLDOMElement> element;
    if (FAILED(node->QueryInterface(IID_IXMLDOMElement, element.OutVoid())) || !element) return {};
    com::Variant value;
    // A missing attribute is reported as S_FALSE, which FAILED would let through, so the test is
    // for S_OK. The caller then gets empty text.
    if (element->getAttribute(base::Bstr(name).Get(), value.Out()) != S_OK || value.Get().vt != VT_BSTR) return {};
    return std::u16string(base::View(value.Get().bstrVal));
}

} // namespace

// The result is borrowed: m_document owns it, and the next call releases it. Null means that
// creation failed.
IXMLDOMDocument* TransitionRegistry::NewDocument()
{
    m_document.Reset();
    if (FAILED(MsXmlCreateDocument(CLSID_DOMDocument30, IID_IXMLDOMDocument, m_document.OutVoid()))) m_document.Reset();
    return m_document.Get();
}

std::string TransitionRegistry::ConfigPath() const
{
    return base::JoinPath(m_folder, "TransitionConfig.dat");
}

bool TransitionRegistry::SaveConfig()
{
    IXMLDOMDocument* document = NewDocument();
    if (!document) return false;
    com::ComPtr<IXMLDOMElement> root;
    if (SUCCEEDED(document->createElement(base::Bstr(u"Transition").Get(), root.Out())) && root &&
        SUCCEEDED(document->appendChild(root.Get(), nullptr))) {
        // Every entry but the leading "None" (which the remove exports may
        // have taken out, and then the head is a transition to keep).
        for (int i = HeadIsNone() ? 1 : 0; i < Count(); ++i) {
            const TransitionInfo& info = *EntryAt(i);
            com::ComPtr<IXMLDOMElement> effect;
            if (FAILED(document->createElement(base::Bstr(u"Effect").Get(), effect.Out())) || !effect ||
                FAILED(root->appendChild(effect.Get(), nullptr)))
                return false;
            // The && chain writes the attributes in order and stops at the first failure. The id
            // goes out unsigned, so -1 is stored as 4294967295, and LoadConfig casts it back
            // through uint32_t.
            const bool written = SetAttribute(effect.Get(), u"name", com::Variant(base::View(info.name))) &&
                                 SetAttribute(effect.Get(), u"id", Number(static_cast<std::uint32_t>(info.id))) &&
                                 SetAttribute(effect.Get(), u"tile", Number(info.tile)) &&
                                 SetAttribute(effect.Get(), u"rotate", Number(info.rotate));
            if (!written) return false;
        }
    }
    // A failed save leaves no file behind, so the next start rebuilds the list.
    const std::string path = ConfigPath();
    std::remove(path.c_str());
    return SUCCEEDED(document->save(com::Variant(base::Utf8ToUtf16(path)).Get()));
}

// False makes LoadList turn to the plug-ins. Once a root element is found the answer is true, even
// if few or no entries could be read.
bool TransitionRegistry::LoadConfig()
{
    IXMLDOMDocument* document = NewDocument();
    if (!document) return false;
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // A file that does not parse gives S_FALSE, a success code, so `loaded` has to be tested as
    // well.
    if (FAILED(document->load(com::Variant(base::Utf8ToUtf16(ConfigPath())).Get(), &loaded)) || !loaded) return false;
    com::ComPtr<IXMLDOMElement> root;
    if (document->get_documentElement(root.Out()) != S_OK || !root) return false;
    com::ComPtr<IXMLDOMNodeList> effects;
    LONG length = 0;
    if (FAILED(root->selectNodes(base::Bstr(u"Effect").Get(), effects.Out())) || !effects ||
        FAILED(effects->get_length(&length)))
        return true;
    for (LONG i = 0; i < length; ++i) {
        com::ComPtr<IXMLDOMNode> node;
        if (effects->get_item(i, node.Out()) != S_OK || !node) break;
        TransitionInfo info{};
        DOMNodeType type = NODE_INVALID;
        if (SUCCEEDED(node->get_nodeType(&type)) && type == NODE_ELEMENT) {
            CopyName(info.name, kTransitionNameLength, AttributeText(node.Get(), u"name"));
            info.id = static_cast<INT>(static_cast<std::uint32_t>(LeadingInteger(AttributeText(node.Get(), u"id"))));
            info.tile = static_cast<INT>(LeadingInteger(AttributeText(node.Get(), u"tile")));
            info.rotate = static_cast<INT>(LeadingInteger(AttributeText(node.Get(), u"rotate")));
        }
        // An entry that cannot be appended ends the loading; those before it stay in the list.
        if (!Append(info)) break;
    }
    return true;
}

} // namespace crossway
