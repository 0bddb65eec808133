// What the project manager's tests share: creating its objects by path and
// a small project part that holds a list of texts.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Latchkit.h"
#include "Ledgerly.h"
#include "Wellspring.h"
#include "base/WString.h"
#include "com/ComPtr.h"
#include "com/Server.h"
#include "shared/XMLMake.h"
#include "shared/XMLParse.h"

namespace ledgerlytest {

template <typename T>
com::ComPtr<T> Create(REFCLSID clsid, REFIID iid)
{
    com::ComPtr<T> out;
    EXPECT_EQ(LkLoadComObjByPath(u"Ledgerly.dll", clsid, iid, out.OutVoid()), S_OK);
    return out;
}

template <typename T, typename U>
com::ComPtr<T> Query(const com::ComPtr<U>& from, REFIID iid)
{
    com::ComPtr<T> out;
    EXPECT_EQ(from.As(iid, out), S_OK);
    return out;
}

inline std::u16string U16(const std::string& s)
{
    return base::Utf8ToUtf16(s);
}

// A one-second clip with picture and sound in `folder`; its path.
std::string MakeClip(const std::string& folder, const std::string& name);

// The media sources: one title per file, as (title alias, member file paths).
struct TitleModel {
    std::u16string alias;
    std::vector<std::u16string> files;
    bool operator==(const TitleModel&) const = default;
};
std::vector<TitleModel> TitlesOf(IWellspring* manager);
// Adds a title named `alias` holding a file source of `path`.
HRESULT AddTitle(IWellspring* manager, const std::string& path, const std::u16string& alias);

// A part holding texts. Reading an item "bad" fails after the items before it
// were taken; an item "missing:<path>" reports the path as a missing file.
class ListPart final : public com::Object<IProjectData> {
public:
    explicit ListPart(_tagProjectDataType type) : m_type(type) {}

    std::vector<std::u16string> items;
    bool failWrite = false;
    // Undo and redo fail with this after claiming a change, as a part that
    // could not restore its step would.
    HRESULT stepFailure = S_OK;
    ProjectLock* lock = nullptr;
    ProjectErrorList* errors = nullptr;

    HRESULT SetCriticalSection(ProjectLock* l) override
    {
        lock = l;
        return l ? S_OK : E_INVALIDARG;
    }
    HRESULT GetProjectDataType(_tagProjectDataType* type) override
    {
        *type = m_type;
        return S_OK;
    }
    HRESULT PushOperation(INT id, INT lowest) override
    {
        std::erase_if(m_steps, [&](const auto& s) { return s.first > m_current || s.first < lowest; });
        m_steps[id] = items;
        m_current = id;
        return S_OK;
    }
    HRESULT PopOperation(INT id, LONG* changed) override
    {
        *changed = FAILED(stepFailure) ? 1 : 0;
        if (FAILED(stepFailure)) return stepFailure;
        auto step = m_steps.find(id);
        if (step == m_steps.end() || id != m_current) return S_OK;
        if (step == m_steps.begin()) {
            items.clear();
            m_current = -1;
        } else {
            --step;
            items = step->second;
            m_current = step->first;
        }
        *changed = 1;
        return S_OK;
    }
    HRESULT RepopOperation(INT id, LONG* changed) override
    {
        *changed = FAILED(stepFailure) ? 1 : 0;
        if (FAILED(stepFailure)) return stepFailure;
        auto step = m_steps.find(id);
        if (step == m_steps.end() || id == m_current) return S_OK;
        items = step->second;
        m_current = id;
        *changed = 1;
        return S_OK;
    }
    HRESULT Read(XMLParse* parser, IUnknown* node) override
    {
        com::ComPtr<IXMLDOMNode> element;
        node->QueryInterface(IID_IXMLDOMNode, element.OutVoid());
        items.clear();
        int count = parser->GetNodeCount(element.Get(), u"Item");
        for (int i = 0; i < count; ++i) {
            IXMLDOMNode* item = parser->FindNode(element.Get(), u"Item", i);
            std::u16string text;
            parser->GetNodeText(item, text);
            parser->ReleaseNode(&item);
            if (text == u"bad") return E_FAIL;
            if (text.starts_with(u"missing:") && errors)
                errors->Append({PROJECT_ERROR_FILE_MISSING, text.substr(8), u""});
            items.push_back(text);
        }
        return S_OK;
    }
    HRESULT Write(XMLMake* maker, IUnknown* node) override
    {
        if (failWrite) return E_FAIL;
        com::ComPtr<IXMLDOMNode> element;
        node->QueryInterface(IID_IXMLDOMNode, element.OutVoid());
        for (const auto& item : items) maker->AddTextElement(element.Get(), u"Item", item.c_str());
        return S_OK;
    }
    HRESULT SetErrorHandle(ProjectErrorList* e) override
    {
        errors = e;
        return e ? S_OK : E_INVALIDARG;
    }
    HRESULT ResetOperation() override
    {
        m_steps.clear();
        return S_OK;
    }

protected:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_IProjectData ? static_cast<IProjectData*>(this) : nullptr;
    }

private:
    _tagProjectDataType m_type;
    std::map<INT, std::vector<std::u16string>> m_steps;
    INT m_current = -1;
};

} // namespace ledgerlytest
