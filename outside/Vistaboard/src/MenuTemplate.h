// Template objects: one template file each, and the list that holds them.
#pragma once

#include <memory>
#include <vector>

#include "TemplateData.h"
#include "Vistaboard.h"
#include "com/Server.h"

namespace vistaboard {

class MenuTemplate final : public com::Object<IMenuTemplate> {
public:
    std::shared_ptr<const TemplateData> Data() const { return m_data; }

    HRESULT LoadFromFile(BSTR iniPath) override;
    HRESULT GetName(BSTR* name) override;
    HRESULT GetID(BSTR* id) override;
    HRESULT GetPreviewFile(INT aspect, BSTR* path) override;
    HRESULT GetResource(INT kind, BSTR* path) override;
    HRESULT GetResourceEx(INT kind, BSTR* picture, BSTR* mask, BSTR* highlight, INT* layout) override;

protected:
    void* FindInterface(REFIID iid) override;

private:
    std::shared_ptr<const TemplateData> m_data;
};

class MenuTemplateMgr final : public com::Object<IMenuTemplateMgr> {
public:
    HRESULT AddTemplate(IMenuTemplate* menuTemplate) override;
    HRESULT ClearTemplates() override;
    HRESULT GetTemplateCount(INT* count) override;
    HRESULT GetTemplate(INT index, IMenuTemplate** menuTemplate) override;
    HRESULT GetTemplateByID(BSTR id, IMenuTemplate** menuTemplate) override;

protected:
    void* FindInterface(REFIID iid) override;

private:
    std::vector<com::ComPtr<IMenuTemplate>> m_templates;
};

// The template data behind an IMenuTemplate of this library; null for one of
// another.
std::shared_ptr<const TemplateData> TemplateDataOf(IMenuTemplate* menuTemplate);

// The template with that id among the ".ini" files below a folder.
std::shared_ptr<const TemplateData> FindTemplateById(const std::string& folder, std::u16string_view id);

} // namespace vistaboard
