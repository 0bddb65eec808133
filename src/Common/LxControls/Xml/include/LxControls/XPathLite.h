// The small path language of SelectNodes and SelectSingleNode: steps
// separated by '/', a leading "//" for a descendant search, '*' for any
// child, and bracketed predicates on attribute values or on position.
#pragma once

#include <memory>
#include <vector>

#include "LxControls/LxXMLDOM.h"

namespace lx {

struct TXPathPredicate {
    String AttrName;
    String Value;
    BYTE Kind = 0; // 0 =, 1 !=, 2 [@a], 3 [!a], 4 @a selects the attribute, 5 [n]
};

class TXPathMatch {
public:
    explicit TXPathMatch(const String& stepText);
    String ElementName;
    bool Descendant = false;
    std::vector<TXPathPredicate> Predicates;
};

class TXPathLite {
public:
    explicit TXPathLite(const String& expression);
    IXMLNodeList Evaluate(TXMLNode* context, bool firstOnly) const;
    const std::vector<std::unique_ptr<TXPathMatch>>& Steps() const { return m_steps; }

private:
    void Split(const String& expression);
    void EvaluateNode(const IXMLNode& node, size_t stepIndex, std::vector<IXMLNode>& out) const;
    std::vector<std::unique_ptr<TXPathMatch>> m_steps;
};

} // namespace lx
