// Markup writers of the node classes and the text escaping.
#include "LxControls/LxXMLDOM.h"

namespace lx {

// Works in one pass over the UTF-16 units; units without a case of their own, surrogates included,
// are copied unchanged. TXMLAttr passes false for the apostrophe because its values stand between
// double quotes.
String EscapeXMLText(const String& text, bool escapeApostrophe)
{
    String out;
    out.reserve(text.size() + text.size() / 10);
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        switch (c) {
        case u'\r':
        case u'\n':
            out += u"&#10;";
            // A CR LF pair is one line end; two line feeds stay two.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            break;
        case u'\t':
            // A literal tab in an attribute value reads back as a space elsewhere.
            out += u"&#9;";
            break;
        case u'"': out += u"&quot;"; break;
        case u'&': out += u"&amp;"; break;
        case u'\'':
            if (escapeApostrophe)
                out += u"&apos;";
            else
                out += c;
            break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

namespace {

// Puts a carriage return before each line feed and expects bare line feeds: an existing CR LF
// comes out as CR CR LF.
String ExpandLineEnds(const String& text)
{
    if (text.find(u'\n') == String::npos) return text;
    String out;
    out.reserve(text.size() + 16);
    for (char16_t c : text) {
        if (c == u'\n') out += u'\r';
        out += c;
    }
    return out;
}

} // namespace

void TXMLElement::WriteToStream(TXMLTextStream& stream)
{
    stream.WriteIndent(false);
    String name = GetNodeName();
    stream.WriteString(u"<");
    stream.WriteString(name);
    for (const IXMLNode& attr : GetAttributes()->Items()) attr->WriteToStream(stream);
    IXMLNodeList kids = GetChildNodes();
    const bool textElement = IsTextElement();
    // The length test must come first, since Items()[0] needs a child. A text element whose first
    // child is empty closes itself like one without children.
    if (kids->GetLength() == 0 || (textElement && kids->Items()[0]->GetText().empty())) {
        if (stream.GetOutputFormat() == 2) stream.WriteString(u" ");
        stream.WriteString(u"/>");
        return;
    }
    stream.WriteString(u">");
    WriteChildren(stream);
    // A text element gets no indent before its end tag, as added white space would become part of
    // its text.
    if (!textElement) stream.WriteIndent(false);
    stream.WriteString(u"</");
    stream.WriteString(name);
    stream.WriteString(u">");
}

void TXMLAttr::WriteToStream(TXMLTextStream& stream)
{
    stream.WriteString(u" ");
    stream.WriteString(GetNodeName());
    stream.WriteString(u"=\"");
    stream.WriteString(EscapeXMLText(GetNodeValue(), false));
    stream.WriteString(u"\"");
}

void TXMLCharacterData::WriteToStream(TXMLTextStream& stream)
{
    WriteChildren(stream);
    // A line feed becomes CR LF here, which EscapeXMLText folds into a single &#10;, so "a", line
    // feed, "b" is written as a&#10;b.
    stream.WriteString(EscapeXMLText(ExpandLineEnds(GetNodeValue()), true));
}

void TXMLCDATASection::WriteToStream(TXMLTextStream& stream)
{
    stream.WriteIndent(true);
    stream.WriteString(u"<![CDATA[");
    // Goes out raw, because inside a CDATA section a reference such as &amp; would be read as
    // plain characters.
    stream.WriteString(GetNodeValue());
    stream.WriteString(u"]]>");
}

void TXMLComment::WriteToStream(TXMLTextStream& stream)
{
    stream.WriteIndent(true);
    stream.WriteString(u"<!--");
    // Line ends are expanded but nothing is escaped, since references are not recognised in a
    // comment.
    stream.WriteString(ExpandLineEnds(GetNodeValue()));
    stream.WriteString(u"-->");
}

void TXMLProcessingInstruction::WriteToStream(TXMLTextStream& stream)
{
    stream.WriteIndent(false);
    stream.WriteString(u"<?");
    stream.WriteString(GetNodeName());
    stream.WriteString(u" ");
    stream.WriteString(GetNodeValue());
    stream.WriteString(u"?>");
}

void TXMLDocumentType::WriteToStream(TXMLTextStream& stream)
{
    stream.WriteIndent(false);
    stream.WriteString(u"<!DOCTYPE ");
    stream.WriteString(GetNodeValue());
    stream.WriteString(u">");
}

void TXMLDocument::WriteToStream(TXMLTextStream& stream)
{
    IXMLNodeList kids = GetChildNodes();
    // Leaves before IncIndent, so the indent level stays balanced with the DecIndent below.
    if (kids->GetLength() == 0) return;
    stream.IncIndent();
    const auto& items = kids->Items();
    for (size_t i = 0; i < items.size(); ++i) {
        items[i]->WriteToStream(stream);
        // Separates siblings only: three children get two of these calls, and none follows the
        // last.
        if (i + 1 < items.size()) stream.WriteIndent(true);
    }
    stream.DecIndent();
}

} // namespace lx
