// The parser: one small state machine per node kind, reading one UTF-16
// code unit at a time. Input that ends inside markup or inside an open
// element is an error; so is nesting deeper than XMLMaxNesting.
#include "LxControls/LxXMLDOM.h"
#include "XMLLookupTables.h"
#include "base/Format.h"

namespace lx {

namespace {

bool IsSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

bool Has(char16_t c, BYTE cls)
{
    return (XMLCharTable()[c] & cls) != 0;
}

bool IsNameStart(char16_t c)
{
    return Has(c, XC_LETTER) || c == u'_' || c == u':';
}

bool IsElementNameStart(char16_t c)
{
    return Has(c, XC_LETTER) || c == u'_';
}

[[noreturn]] void Fail(int code, std::vector<String> args = {})
{
    throw EXMLException(5, code, std::move(args));
}

// Next character; the end of the input here means the markup was cut off.
char16_t Next(TXMLTextStream& stream, int eofCode)
{
    char16_t ch;
    if (!stream.ReadChar(ch)) Fail(eofCode);
    return ch;
}

void AppendCodePoint(TXMLTextStream& stream, char32_t cp)
{
    if (cp >= 0x10000) {
        cp -= 0x10000;
        stream.AppendChar(static_cast<char16_t>(0xD800 + (cp >> 10)));
        stream.AppendChar(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        stream.AppendChar(static_cast<char16_t>(cp));
    }
}

int HexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

// After '&': the character the reference stands for, added to the buffer.
// Values above U+FFFF become a surrogate pair.
void ReadReference(TXMLTextStream& stream)
{
    char16_t ch = Next(stream, XML_ERR_UNEXPECTED_EOF);
    if (IsSpace(ch)) Fail(24);
    if (ch != u'#') {
        if (!IsNameStart(ch)) Fail(9);
        String name(1, ch);
        for (;;) {
            ch = Next(stream, XML_ERR_UNEXPECTED_EOF);
            if (ch == u';') break;
            if (!Has(ch, XC_NAMECHAR)) Fail(18);
            name += ch;
        }
        char16_t value;
        if (!LookupNamedReference(name, value)) Fail(91, {name});
        stream.AppendChar(value);
        return;
    }
    ch = Next(stream, XML_ERR_UNEXPECTED_EOF);
    if (IsSpace(ch)) Fail(24);
    char32_t value = 0;
    if (ch >= u'0' && ch <= u'9') {
        value = ch - u'0';
        for (;;) {
            ch = Next(stream, XML_ERR_UNEXPECTED_EOF);
            if (IsSpace(ch)) Fail(24);
            if (ch == u';') break;
            if (ch < u'0' || ch > u'9') Fail(34);
            value = value * 10 + (ch - u'0');
            if (value > 0x10FFFF) Fail(36);
        }
        // Below U+10000 the value is taken as it stands.
        AppendCodePoint(stream, value);
        return;
    }
    if (ch != u'x') Fail(19);
    for (;;) {
        ch = Next(stream, XML_ERR_UNEXPECTED_EOF);
        if (IsSpace(ch)) Fail(24);
        if (ch == u';') break;
        int d = HexDigit(ch);
        if (d < 0) Fail(35);
        value = value * 16 + static_cast<char32_t>(d);
        if (value >= 0x110000) Fail(36);
    }
    if (value < 0x10000 && !Has(static_cast<char16_t>(value), XC_CHAR)) Fail(36);
    AppendCodePoint(stream, value);
}

String OpenElementNames(TXMLNode* innermost)
{
    std::vector<String> names;
    for (TXMLNode* n = innermost; n && n->GetNodeType() == ELEMENT_NODE; n = n->GetParentNode().get())
        names.push_back(n->GetNodeName());
    String joined;
    for (size_t i = names.size(); i-- > 0;) {
        joined += names[i];
        if (i) joined += u", ";
    }
    return joined;
}

} // namespace

// The content of `parent` up to its end tag, or to the end of the input
// when the parent is a document or a fragment.
struct XMLParser {
    static void ReadContent(TXMLTextStream& stream, TXMLNode* parent);
};

void XMLParser::ReadContent(TXMLTextStream& stream, TXMLNode* parent)
{
    enum { Content, Markup, Declaration, EndTag } state = Content;
    TXMLDocument* doc = parent->OwnerDocument();
    const bool preserve = doc && doc->PreserveWhiteSpace;
    String pendingSpace; // white space since the last markup, for a text run that follows
    char16_t ch;
    while (stream.ReadChar(ch)) {
        switch (state) {
        case Content:
            if (ch == u'<') {
                state = Markup;
                pendingSpace.clear();
            } else if (IsSpace(ch)) {
                if (preserve) pendingSpace += ch;
            } else {
                stream.UndoRead();
                IXMLNode text = doc ? IXMLNode(doc->CreateTextNode(String()))
                                    : IXMLNode(new TXMLText(nullptr, String()));
                parent->AppendChild(text);
                // A text run keeps its leading white space where white space is
                // preserved, so text written with it reads back the same.
                stream.ClearBuffer();
                for (char16_t s : pendingSpace) stream.AppendChar(s);
                pendingSpace.clear();
                text->ReadFromStream(stream);
            }
            break;
        case Markup:
            if (IsSpace(ch)) break;
            if (ch == u'!') {
                state = Declaration;
            } else if (ch == u'/') {
                stream.ClearBuffer();
                state = EndTag;
            } else if (ch == u'?') {
                IXMLNode pi = doc ? IXMLNode(doc->CreateProcessingInstruction(String(), String()))
                                  : IXMLNode(new TXMLProcessingInstruction(nullptr, String(), String()));
                parent->AppendChild(pi);
                pi->ReadFromStream(stream);
                state = Content;
            } else if (IsElementNameStart(ch)) {
                stream.ClearBuffer();
                stream.AppendChar(ch);
                IXMLNode element = doc ? IXMLNode(doc->CreateElement(String()))
                                       : IXMLNode(new TXMLElement(nullptr, String()));
                parent->AppendChild(element);
                element->ReadFromStream(stream);
                state = Content;
            } else {
                Fail(9);
            }
            break;
        case Declaration:
            if (ch == u'-') {
                if (Next(stream, XML_ERR_COMMENT_NOT_CLOSED) != u'-')
                    throw Exception(base::WFormat(u"Invalid node %s", stream.TakeBuffer().c_str()));
                IXMLNode comment = doc ? IXMLNode(doc->CreateComment(String()))
                                       : IXMLNode(new TXMLComment(nullptr, String()));
                parent->AppendChild(comment);
                comment->ReadFromStream(stream);
                state = Content;
            } else if (ch == u'D' || ch == u'[') {
                String word;
                if (!stream.ReadString(word, 6)) Fail(XML_ERR_DECLARATION_NOT_CLOSED);
                if (ch == u'D' && word == u"OCTYPE") {
                    stream.ClearBuffer();
                    IXMLNode dt = doc ? IXMLNode(doc->CreateDocType(String()))
                                      : IXMLNode(new TXMLDocumentType(nullptr, String()));
                    parent->AppendChild(dt);
                    dt->ReadFromStream(stream);
                    if (doc) doc->DocType = Supports<IXMLDocumentType>(dt);
                    state = Content;
                } else if (ch == u'[' && word == u"CDATA[") {
                    stream.ClearBuffer();
                    IXMLNode cdata = doc ? IXMLNode(doc->CreateCDATASection(String()))
                                         : IXMLNode(new TXMLCDATASection(nullptr, String()));
                    parent->AppendChild(cdata);
                    cdata->ReadFromStream(stream);
                    state = Content;
                }
            }
            break;
        case EndTag:
            if (ch != u'>') {
                stream.AppendChar(ch);
                break;
            }
            {
                String name = stream.TakeBuffer();
                String parentName = parent->GetNodeName();
                if (name != parentName) throw EXMLException(3, 67, {name, parentName});
            }
            return;
        }
    }
    switch (state) {
    case Markup: Fail(XML_ERR_UNEXPECTED_EOF);
    case Declaration: Fail(XML_ERR_DECLARATION_NOT_CLOSED);
    case EndTag: Fail(XML_ERR_END_ELEMENT_NOT_CLOSED);
    case Content: break;
    }
    if (parent->GetNodeType() == ELEMENT_NODE) Fail(XML_ERR_TAGS_NOT_CLOSED, {OpenElementNames(parent)});
}

void TXMLElement::ReadFromStream(TXMLTextStream& stream)
{
    enum { Name, Attributes, Empty } state = Name;
    auto readContent = [&] {
        if (++stream.Depth > XMLMaxNesting) Fail(XML_ERR_INTERNAL, {u"Elements are nested too deeply"});
        XMLParser::ReadContent(stream, this);
        --stream.Depth;
    };
    for (;;) {
        char16_t ch = Next(stream, XML_ERR_ELEMENT_NOT_CLOSED);
        switch (state) {
        case Name:
            if (IsSpace(ch) || ch == u'/' || ch == u'>') {
                SetTagName(stream.TakeBuffer());
                if (ch == u'>') {
                    readContent();
                    return;
                }
                state = ch == u'/' ? Empty : Attributes;
            } else if (Has(ch, XC_NAMECHAR)) {
                stream.AppendChar(ch);
            } else {
                Fail(10);
            }
            break;
        case Attributes:
            if (IsSpace(ch)) break;
            if (ch == u'/') {
                state = Empty;
            } else if (ch == u'>') {
                readContent();
                return;
            } else if (IsElementNameStart(ch)) {
                stream.ClearBuffer();
                stream.AppendChar(ch);
                TXMLDocument* doc = OwnerDocument();
                IXMLAttr attr = doc ? doc->CreateAttribute(String()) : IXMLAttr(new TXMLAttr(nullptr, String()));
                GetAttributes()->SetNamedItem(attr);
                attr->ReadFromStream(stream);
            } else {
                Fail(9);
            }
            break;
        case Empty:
            if (ch == u'>') return;
            Fail(IsSpace(ch) ? 24 : 15);
        }
    }
}

void TXMLAttr::ReadFromStream(TXMLTextStream& stream)
{
    enum { Name, Equals, Open, Value } state = Name;
    char16_t quote = 0;
    for (;;) {
        char16_t ch = Next(stream, state == Value ? XML_ERR_STRING_NOT_CLOSED : XML_ERR_ELEMENT_NOT_CLOSED);
        switch (state) {
        case Name:
            if (IsSpace(ch) || ch == u'=') {
                NodeName = stream.TakeBuffer();
                state = ch == u'=' ? Open : Equals;
            } else if (Has(ch, XC_NAMECHAR)) {
                stream.AppendChar(ch);
            } else {
                Fail(10);
            }
            break;
        case Equals:
            if (IsSpace(ch)) break;
            if (ch != u'=') Fail(4);
            state = Open;
            break;
        case Open:
            if (IsSpace(ch)) break;
            if (ch != u'"' && ch != u'\'') Fail(7);
            quote = ch;
            state = Value;
            break;
        case Value:
            if (ch == quote) {
                SetNodeValue(stream.TakeBuffer());
                return;
            }
            if (ch == u'&')
                ReadReference(stream);
            else if (ch == u'<')
                Fail(11);
            else
                stream.AppendChar(ch);
            break;
        }
    }
}

void TXMLText::ReadFromStream(TXMLTextStream& stream)
{
    char16_t ch;
    while (stream.ReadChar(ch)) {
        if (ch == u'<') {
            stream.UndoRead();
            break;
        }
        if (ch == u'&')
            ReadReference(stream);
        else
            stream.AppendChar(ch);
    }
    IXMLNode self(this);
    TXMLNode* parent = ParentNode;
    if (stream.BufferLength() == 0) {
        if (parent) parent->RemoveChild(self);
        return;
    }
    String value = NodeValue + stream.TakeBuffer();
    TXMLDocument* doc = OwnerDocument();
    if (!(doc && doc->PreserveWhiteSpace)) {
        size_t b = 0, e = value.size();
        while (b < e && IsSpace(value[b])) ++b;
        while (e > b && IsSpace(value[e - 1])) --e;
        value = value.substr(b, e - b);
    }
    SetNodeValue(value);
    if (NodeValue.empty() && parent) parent->RemoveChild(self);
}

void TXMLProcessingInstruction::ReadFromStream(TXMLTextStream& stream)
{
    stream.ClearBuffer();
    char16_t ch = Next(stream, XML_ERR_PI_NOT_CLOSED);
    if (!IsNameStart(ch)) Fail(9);
    stream.AppendChar(ch);
    for (;;) {
        ch = Next(stream, XML_ERR_PI_NOT_CLOSED);
        if (IsSpace(ch)) break;
        if (!Has(ch, XC_NAMECHAR)) Fail(10);
        stream.AppendChar(ch);
    }
    NodeName = stream.TakeBuffer();
    enum { Skip, DataText, Question } state = Skip;
    for (bool done = false; !done;) {
        ch = Next(stream, XML_ERR_PI_NOT_CLOSED);
        switch (state) {
        case Skip:
            if (IsSpace(ch)) break;
            if (ch == u'?') {
                state = Question;
            } else {
                stream.AppendChar(ch);
                state = DataText;
            }
            break;
        case DataText:
            if (ch == u'?')
                state = Question;
            else if (Has(ch, XC_CHAR))
                stream.AppendChar(ch);
            else
                Fail(10);
            break;
        case Question:
            if (ch == u'>') {
                done = true;
            } else if (ch == u'?') {
                // "??>" ends with one '?' in the data.
                stream.AppendChar(u'?');
            } else {
                stream.AppendChar(u'?');
                stream.AppendChar(ch);
                state = DataText;
            }
            break;
        }
    }
    Data = stream.TakeBuffer();
    if (!SameNameNoCase(NodeName, u"xml") || stream.HasByteOrderMark()) return;
    // encoding="name": the rest of the input is read in that code page.
    String lower = Data;
    for (char16_t& c : lower)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    size_t at = lower.find(u"encoding=");
    if (at == String::npos || at + 9 >= lower.size()) return;
    char16_t q = lower[at + 9];
    if (q != u'"' && q != u'\'') return;
    size_t end = lower.find(q, at + 10);
    if (end == String::npos) return;
    int codePage = CodePageFromName(std::u16string_view(lower).substr(at + 10, end - at - 10));
    if (codePage) stream.SetCodePage(codePage);
}

void TXMLComment::ReadFromStream(TXMLTextStream& stream)
{
    enum { Text, Dash, Close } state = Text;
    stream.ClearBuffer();
    for (;;) {
        char16_t ch = Next(stream, XML_ERR_COMMENT_NOT_CLOSED);
        switch (state) {
        case Text:
            if (ch == u'-')
                state = Dash;
            else
                stream.AppendChar(ch);
            break;
        case Dash:
            if (ch == u'-') {
                state = Close;
            } else {
                stream.AppendChar(u'-');
                stream.AppendChar(ch);
                state = Text;
            }
            break;
        case Close:
            if (ch == u'>') {
                SetNodeValue(stream.TakeBuffer());
                return;
            }
            break;
        }
    }
}

void TXMLCDATASection::ReadFromStream(TXMLTextStream& stream)
{
    enum { Text, Bracket, Brackets } state = Text;
    for (;;) {
        char16_t ch = Next(stream, XML_ERR_CDATA_NOT_CLOSED);
        switch (state) {
        case Text:
            if (ch == u']')
                state = Bracket;
            else
                stream.AppendChar(ch);
            break;
        case Bracket:
            if (ch == u']') {
                state = Brackets;
            } else {
                stream.AppendChar(u']');
                stream.AppendChar(ch);
                state = Text;
            }
            break;
        case Brackets:
            if (ch == u'>') {
                SetNodeValue(stream.TakeBuffer());
                return;
            }
            // Not the end: every bracket read so far is content.
            stream.AppendChar(u']');
            if (ch == u']') break;
            stream.AppendChar(u']');
            stream.AppendChar(ch);
            state = Text;
            break;
        }
    }
}

void TXMLDocumentType::ReadFromStream(TXMLTextStream& stream)
{
    char16_t ch = Next(stream, XML_ERR_DECLARATION_NOT_CLOSED);
    while (IsSpace(ch)) ch = Next(stream, XML_ERR_DECLARATION_NOT_CLOSED);
    int nesting = 0;
    for (;;) {
        if (ch == u'"' || ch == u'\'') {
            char16_t quote = ch;
            stream.AppendChar(ch);
            do {
                ch = Next(stream, XML_ERR_DECLARATION_NOT_CLOSED);
                stream.AppendChar(ch);
            } while (ch != quote);
        } else if (ch == u'>' && nesting <= 0) {
            break;
        } else {
            if (ch == u'[') ++nesting;
            if (ch == u']') --nesting;
            stream.AppendChar(ch);
        }
        ch = Next(stream, XML_ERR_DECLARATION_NOT_CLOSED);
    }
    SetNodeValue(stream.TakeBuffer());
}

void TXMLDocumentFragment::ReadFromStream(TXMLTextStream& stream)
{
    XMLParser::ReadContent(stream, this);
}

void TXMLDocument::ReadFromStream(TXMLTextStream& stream)
{
    XMLParser::ReadContent(stream, this);
}

} // namespace lx
