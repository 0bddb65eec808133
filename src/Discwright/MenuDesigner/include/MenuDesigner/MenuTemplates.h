// The menu templates of the menu step: the template files found below the
// program's templates folder, the menu model's template manager that loads
// them, and the binding of that manager to the template list box (selection,
// the current template, per-aspect preview pictures, apply on double click).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Vistaboard.h"
#include "com/ComPtr.h"
#include "vcl/StdCtrls.h"

namespace menudesign {

// Appends to `files` every file below `folder` whose extension (from the last
// dot) equals `extension` without regard to case, at any depth. Each folder's
// entries are taken in sorted order; a folder reached again through a
// directory link is not searched twice, so a link back up ends no loop.
void FindFiles(const std::u16string& folder, const std::u16string& extension, std::vector<std::u16string>& files);

class TTemplateFilesLoader {
public:
    explicit TTemplateFilesLoader(const std::u16string& folder) { SetFolder(folder); }
    const std::u16string& Folder() const { return m_folder; }
    void SetFolder(const std::u16string& folder);
    void Search();
    const std::vector<std::u16string>& Files() const { return m_files; }

private:
    std::u16string m_folder;
    std::vector<std::u16string> m_files;
};

// One outside template object while it is loaded.
class TMenuTemplate {
public:
    TMenuTemplate();
    IMenuTemplate* Template() const { return m_template.Get(); }

private:
    com::ComPtr<IMenuTemplate> m_template;
};

class TMenuTemplatesLoader {
public:
    bool LoadFolder(const std::u16string& folder);
    bool ReloadTexts(int aspect);
    // S_FALSE without a template manager; out is cleared first.
    HRESULT GetTemplate(int index, IMenuTemplate** out);
    HRESULT GetTemplateByID(const std::u16string& id, IMenuTemplate** out);
    HRESULT GetCount(int* out);
    int IndexOfID(const std::u16string& id);

    const std::vector<std::u16string>& PreviewFiles() const { return m_previewFiles; }
    const std::vector<std::u16string>& Names() const { return m_names; }
    const std::vector<std::u16string>& IDs() const { return m_ids; }
    const TTemplateFilesLoader* FilesLoader() const { return m_filesLoader.get(); }

private:
    void ClearTexts();
    com::ComPtr<IMenuTemplateMgr> m_templateMgr;
    std::unique_ptr<TTemplateFilesLoader> m_filesLoader;
    std::vector<std::u16string> m_previewFiles, m_names, m_ids;
};

using TTemplateApplyEvent = std::function<void(IMenuTemplate* menuTemplate)>;

class TMenuTemplatesMgr {
public:
    explicit TMenuTemplatesMgr(vcl::TCustomListBox* listBox);
    ~TMenuTemplatesMgr();
    TMenuTemplatesMgr(const TMenuTemplatesMgr&) = delete;
    TMenuTemplatesMgr& operator=(const TMenuTemplatesMgr&) = delete;

    bool LoadFolder(const std::u16string& folder) { return m_loader->LoadFolder(folder); }
    bool SelectTemplate(int aspect, int index);
    void RefillList(int index);
    void Select(int index);
    HRESULT GetTemplate(int index, IMenuTemplate** out);
    HRESULT GetTemplateByID(const std::u16string& id, IMenuTemplate** out);
    bool HasTemplate(const std::u16string& id) const;
    int GetCount() const;
    std::u16string GetThumbnailFile(int index) const;
    std::u16string GetTemplateName(int index) const;
    std::u16string GetCurrentThumbnailFile() const;
    void ApplySelected() { DoubleClick(nullptr); }

    IMenuTemplate* Current() const { return m_current.Get(); }
    int Aspect() const { return m_aspect; }
    int SelectedIndex() const { return m_selectedIndex; }
    vcl::TCustomListBox* ListBox() const { return m_listBox; }
    TMenuTemplatesLoader* Loader() const { return m_loader.get(); }

    TTemplateApplyEvent OnApply;

private:
    void DoubleClick(vcl::TObject* sender);
    vcl::TCustomListBox* m_listBox;
    std::unique_ptr<TMenuTemplatesLoader> m_loader;
    com::ComPtr<IMenuTemplate> m_current;
    int m_aspect = 1;
    int m_selectedIndex = 0;
    vcl::TNotifyEvent m_oldDoubleClick;
};

} // namespace menudesign
