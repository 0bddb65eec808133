// What the language tests count as a text a person reads in a form
// description: captions, hints, a file dialog's filter and title, the items
// of a list and the captions of a collection's items (column titles), when
// they hold a letter; and the places that show a value the program fills in.
#pragma once

#include <set>
#include <string>

#include "LxControls/LxXmlForms.h"
#include "base/WString.h"

namespace apptest {

inline std::string N(const lx::String& s)
{
    return base::Utf16ToUtf8(s);
}

inline bool IsTextProperty(const std::string& name)
{
    static const std::set<std::string> names{"Caption", "Hint", "Filter", "Title"};
    return names.count(name) > 0;
}

inline bool HasLetter(const lx::String& text)
{
    for (char16_t c : text)
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c > 0x7F) return true;
    return false;
}

// Places ("Form/Component@Caption", "Form/Component/Items") that show a value
// the program fills in, not a text: the installed fonts, the colour chosen.
inline bool IsValue(const std::string& place)
{
    static const std::set<std::string> values{"FrmEditPhoto/cbxName/Items", "frmFontSet/cbxName/Items",
                                              "frmFontSet/ccbColor@Caption", "FrmCustomizeMenu/Music_vbVolume@Hint",
                                              "FrmMenuPreview/vtbVol@Hint"};
    return values.count(place) > 0;
}

// Each text of one form element, by place and text, the element tree
// flattened: a component's name is unique in its form, whether the file
// nests it under its parent or not. nameOf gives a child element's
// component name (empty: not a component).
template <typename NameOf, typename Visit>
void VisitFormTexts(const std::string& form, const lx::IXMLNode& element, const std::string& component,
                    const NameOf& nameOf, const Visit& visit)
{
    const std::string at = component.empty() ? form : form + "/" + component;
    // An edit or combo box shows its value as its caption.
    const bool showsValue = static_cast<bool>(element->GetAttributeNode(u"Text"));
    const auto attributes = element->GetAttributes();
    for (int i = 0; attributes && i < attributes->GetLength(); ++i) {
        const lx::IXMLNode attribute = attributes->GetItem(i);
        const std::string name = N(attribute->GetNodeName());
        const std::string place = at + "@" + name;
        if (IsTextProperty(name) && HasLetter(attribute->GetNodeValue()) && !(showsValue && name == "Caption") &&
            !IsValue(place))
            visit(place, attribute->GetNodeValue());
    }
    for (const lx::IXMLNode& child : lx::ChildElements(element)) {
        const std::string name = N(child->GetNodeName());
        if (name == "Items.Strings" || name == "Items" || name == "Lines.Strings" || name == "Lines") {
            const std::string list = at + "/" + (name.rfind("Items", 0) == 0 ? "Items" : "Lines");
            if (HasLetter(child->GetText()) && !IsValue(list)) visit(list, child->GetText());
            continue;
        }
        if (child->GetAttribute(u"ValueType") == u"Collection") {
            const std::vector<lx::IXMLNode> items = lx::ChildElements(child);
            for (size_t i = 0; i < items.size(); ++i)
                if (HasLetter(items[i]->GetAttribute(u"Caption")))
                    visit(at + "/" + name + "[" + std::to_string(i) + "]@Caption", items[i]->GetAttribute(u"Caption"));
            continue;
        }
        const std::string childName = nameOf(child);
        if (!childName.empty()) VisitFormTexts(form, child, childName, nameOf, visit);
    }
}

} // namespace apptest
