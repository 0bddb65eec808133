/*
 * Evaluates a small subset of XPath in two stages: an expression is cut into steps at slashes
 * outside quotes, and each step is parsed into an element name, a descendant flag and an ordered
 * list of predicates. Evaluation starts with the children of the context node and passes a working
 * set from step to step; the last step fills the returned list. The first step tests those
 * starting nodes themselves unless it begins with a double slash, while later steps look below the
 * nodes they are given. Predicates run in order and one kind replaces the node under test, so
 * their order affects the result.
 */
#include "LxControls/XPathLite.h"

#include "base/WString.h"

namespace lx {

namespace {

// Folds only A to Z; accented and other letters keep their case and so compare exactly.
String LowerAscii(String s)
{
    for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    return s;
}

// The next double quote at or after `from` that is not doubled; the text up
// to it (doubled quotes read as one) goes to `value`. npos when none.
size_t ClosingQuote(const String& s, size_t from, String* value)
{
    for (size_t j = from; j < s.size(); ++j) {
        if (s[j] != u'"') {
            if (value) *value += s[j];
            continue;
        }
        // A doubled quote is one literal quote and does not end the value: a""b" yields a"b and
        // returns index 4.
        if (j + 1 < s.size() && s[j + 1] == u'"') {
            if (value) *value += u'"';
            ++j;
            continue;
        }
        return j;
    }
    // By now value holds everything up to the end of the text, and the step parser keeps it as the
    // predicate's value.
    return String::npos;
}

String TrimControls(const String& s)
{
    size_t b = 0, e = s.size();
    while (b < e && s[b] <= u' ') ++b;
    while (e > b && s[e - 1] <= u' ') --e;
    return s.substr(b, e - b);
}

// Accepts surrounding blanks and a sign: "+7" gives 7 and "-0" gives 0, while "-1", "" and "2x"
// fail and leave value untouched.
bool ParseNonNegative(const String& text, int& value)
{
    String t = TrimControls(text);
    if (t.empty()) return false;
    long long v = 0;
    size_t i = 0;
    bool negative = false;
    if (t[0] == u'-' || t[0] == u'+') negative = t[i++] == u'-';
    if (i >= t.size()) return false;
    for (; i < t.size(); ++i) {
        if (t[i] < u'0' || t[i] > u'9') return false;
        v = v * 10 + (t[i] - u'0');
        // Checking after each digit keeps v small enough that the next multiplication cannot
        // overflow, and ensures the final cast to int fits.
        if (v > 0x7FFFFFFF) return false;
    }
    if (negative && v > 0) return false;
    value = static_cast<int>(v);
    return true;
}

// A "*" has no special meaning here; EvaluateNode handles it for child steps by taking all
// children.
std::vector<IXMLNode> ChildElementsNamed(TXMLNode* node, const String& name)
{
    std::vector<IXMLNode> found;
    for (const IXMLNode& child : node->GetChildNodes()->Items())
        if (child->GetNodeType() == ELEMENT_NODE && SameNameNoCase(child->GetNodeName(), name)) found.push_back(child);
    return found;
}

// Every match, also for a single-node selection: a later step or a predicate
// may reject the first one while a later one passes.
std::vector<IXMLNode> DescendantSearch(TXMLNode* node, const String& name)
{
    std::vector<IXMLNode> result = ChildElementsNamed(node, name);
    // Only the first entries are direct children; result grows with deeper finds during the loop,
    // so the count has to be taken before it.
    const size_t matched = result.size();
    for (const IXMLNode& child : node->GetChildNodes()->Items()) {
        bool inResult = false;
        for (size_t i = 0; i < matched && !inResult; ++i) inResult = result[i] == child;
        // The search does not go below a matched child, so an element nested in a match of the
        // same name is not reported.
        if (inResult) continue;
        std::vector<IXMLNode> deeper = DescendantSearch(child.get(), name);
        result.insert(result.end(), deeper.begin(), deeper.end());
    }
    return result;
}

} // namespace

// Parses one step with its leading slashes still attached. The name ends at the first '@' or '[';
// characters after that which belong to no predicate are skipped. An unterminated bracket without
// '=' or '!' is dropped.
TXPathMatch::TXPathMatch(const String& stepText)
{
    const String t = TrimControls(stepText);
    size_t i = 0;
    if (t.size() >= 3 && t[0] == u'/' && t[1] == u'/') {
        Descendant = true;
        i = 2;
    } else if (t.size() >= 2 && t[0] == u'/') {
        i = 1;
    }
    bool nameDone = false;
    while (i < t.size()) {
        const char16_t c = t[i];
        if (c == u'@') {
            nameDone = true;
            size_t end = t.find(u'@', i + 1);
            if (end == String::npos) end = t.size();
            // An '@' outside brackets selects an attribute: "TFrmMain@id" gives the name TFrmMain
            // and a kind 4 predicate for id.
            Predicates.push_back({t.substr(i + 1, end - i - 1), String(), 4});
            i = end;
            continue;
        }
        if (c != u'[') {
            if (!nameDone) ElementName += c;
            ++i;
            continue;
        }
        nameDone = true;
        const char16_t kindChar = i + 1 < t.size() ? t[i + 1] : 0;
        // Skips '[' and the character after it, so attr starts behind the '@' or '!'.
        size_t j = std::min(i + 2, t.size());
        while (j < t.size() && t[j] != u'=' && t[j] != u']' && t[j] != u'!') ++j;
        const String attr = i + 2 <= j ? t.substr(std::min(i + 2, t.size()), j - std::min(i + 2, t.size())) : String();
        if (j >= t.size()) break;
        if (t[j] == u']') {
            if (kindChar == u'@') {
                Predicates.push_back({attr, String(), 2});
            } else if (kindChar == u'!') {
                Predicates.push_back({attr, String(), 3});
            } else {
                int n;
                // An index has no prefix character, so its text starts directly after '['. Content
                // that is not a number adds no predicate.
                if (ParseNonNegative(t.substr(i + 1, j - i - 1), n))
                    Predicates.push_back({String(), base::IntToWStr(n), 5});
            }
            i = j + 1;
            continue;
        }
        BYTE kind = 0;
        size_t eq = j;
        if (t[j] == u'!') {
            kind = 1;
            eq = j + 1;
        }
        // The character after '=' is taken as the opening quote, whatever it is.
        String value;
        // In [@x="1"] the '=' is at 3, so the value starts at 5 and its closing quote is at 6;
        // parsing resumes at 8, past the ']'.
        size_t close = ClosingQuote(t, eq + 2, &value);
        Predicates.push_back({attr, value, kind});
        if (close == String::npos) break;
        i = close + 2;
    }
}

TXPathLite::TXPathLite(const String& expression)
{
    if (!expression.empty()) Split(expression);
}

void TXPathLite::Split(const String& s)
{
    m_steps.clear();
    const size_t n = s.size();
    size_t i = 0;
    // Passes over the leading slashes so that they do not produce an empty first step. stepStart
    // stays 0, which keeps them in the step text: "//a/b" becomes "//a" and "/b".
    if (n > 2 && s[0] == u'/' && s[1] == u'/')
        i = 2;
    else if (n > 1 && s[0] == u'/')
        i = 1;
    size_t stepStart = 0;
    while (i < n) {
        const char16_t c = s[i];
        if (c == u'"' || c == u'\'') {
            // Slashes within a quoted value must not split the step. Without a closing double
            // quote only the opening character is skipped.
            size_t close = ClosingQuote(s, i + 1, nullptr);
            i = close == String::npos ? i + 1 : close + 1;
            continue;
        }
        if (c == u'/') {
            m_steps.push_back(std::make_unique<TXPathMatch>(s.substr(stepStart, i - stepStart)));
            stepStart = i;
            i += (i + 1 < n && s[i + 1] == u'/') ? 2 : 1;
            continue;
        }
        ++i;
    }
    if (stepStart < n) m_steps.push_back(std::make_unique<TXPathMatch>(s.substr(stepStart)));
}

IXMLNodeList TXPathLite::Evaluate(TXMLNode* context, bool firstOnly) const
{
    IXMLNodeList result(new TXMLNodeList(context));
    if (!context) return result;
    std::vector<IXMLNode> working = context->GetChildNodes()->Items();
    if (m_steps.empty()) {
        // An empty expression raises the list index error if the context has children, and gives
        // an empty list if it has none.
        if (!working.empty()) ListIndexError(0);
        return result;
    }
    for (size_t step = 0; step < m_steps.size(); ++step) {
        const bool last = step + 1 == m_steps.size();
        std::vector<IXMLNode> next;
        for (const IXMLNode& node : working) {
            EvaluateNode(node, step, next);
            // Stopping early is allowed only in the last step; before that, the first node found
            // may have nothing that satisfies the steps still to come.
            if (last && firstOnly && !next.empty()) break;
        }
        if (last)
            for (const IXMLNode& found : next) result->Add(found);
        working.swap(next);
        if (firstOnly && result->GetLength() > 0) break;
    }
    return result;
}

void TXPathLite::EvaluateNode(const IXMLNode& node, size_t stepIndex, std::vector<IXMLNode>& out) const
{
    const TXPathMatch& step = *m_steps[stepIndex];
    const bool any = step.ElementName == u"*";
    std::vector<IXMLNode> candidates;
    if (step.Descendant)
        candidates = DescendantSearch(node.get(), step.ElementName);
    else if (stepIndex == 0)
        candidates.push_back(node);
    else if (any)
        candidates = node->GetChildNodes()->Items();
    else
        candidates = ChildElementsNamed(node.get(), step.ElementName);

    for (const IXMLNode& candidate : candidates) {
        // Needed for the first step, whose candidate is the incoming node itself and has not been
        // compared by name yet.
        if (!any && !SameNameNoCase(candidate->GetNodeName(), step.ElementName)) continue;
        IXMLNode hand = candidate;
        bool pass = true;
        for (const TXPathPredicate& pred : step.Predicates) {
            switch (pred.Kind) {
            case 0:
            case 1: {
                String attr = LowerAscii(hand->GetAttribute(pred.AttrName));
                bool found;
                // A trailing '*' makes a prefix test, so "Main*" accepts MainForm. A lone '*'
                // leaves an empty prefix that counts as not found: '=' then rejects every node and
                // '!=' accepts it.
                if (!pred.Value.empty() && pred.Value.back() == u'*') {
                    String prefix = LowerAscii(pred.Value.substr(0, pred.Value.size() - 1));
                    found = !prefix.empty() && attr.compare(0, prefix.size(), prefix) == 0;
                } else {
                    found = attr == LowerAscii(pred.Value);
                }
                pass = pred.Kind == 0 ? found : !found;
                break;
            }
            // An attribute with an empty value counts as absent in this test and the next.
            case 2: pass = !hand->GetAttribute(pred.AttrName).empty(); break;
            case 3: pass = hand->GetAttribute(pred.AttrName).empty(); break;
            case 4: {
                IXMLAttr attr = hand->GetAttributeNode(pred.AttrName);
                if (attr && (pred.Value.empty() || pred.Value == attr->GetNodeValue())) out.push_back(IXMLNode(attr));
                // Leaves the whole method, so a call adds at most one attribute: later candidates
                // are not tried, even when this one lacks it.
                return;
            }
            case 5: {
                // The index is zero-based and refers to all candidates, not to those that passed
                // earlier predicates. Each surviving candidate is replaced by the indexed one,
                // which can therefore be added several times. The value was written from a checked
                // int, so stoi cannot go out of range.
                int n = std::stoi(std::string(pred.Value.begin(), pred.Value.end()));
                pass = n < static_cast<int>(candidates.size());
                if (pass) hand = candidates[static_cast<size_t>(n)];
                break;
            }
            }
            if (!pass) break;
        }
        if (pass) out.push_back(hand);
    }
}

} // namespace lx
