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
    const std::u16string& Folder() const { return folder_; }
    void SetFolder(const std::u16string& folder);
    void Search();
    const std::vector<std::u16string>& Files() const { return files_; }

private:
    std::u16string folder_;
    std::vector<std::u16string> files_;
};

// One outside template object while it is loaded.
class TMenuTemplate {
public:
    TMenuTemplate();
    IMenuTemplate* Template() const { return template_.Get(); }

private:
    com::ComPtr<IMenuTemplate> template_;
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

    const std::vector<std::u16string>& PreviewFiles() const { return previewFiles_; }
    const std::vector<std::u16string>& Names() const { return names_; }
    const std::vector<std::u16string>& IDs() const { return ids_; }
    const TTemplateFilesLoader* FilesLoader() const { return filesLoader_.get(); }

private:
    void ClearTexts();
    com::ComPtr<IMenuTemplateMgr> templateMgr_;
    std::unique_ptr<TTemplateFilesLoader> filesLoader_;
    std::vector<std::u16string> previewFiles_, names_, ids_;
};

using TTemplateApplyEvent = std::function<void(IMenuTemplate* menuTemplate)>;

class TMenuTemplatesMgr {
public:
    explicit TMenuTemplatesMgr(vcl::TCustomListBox* listBox);
    ~TMenuTemplatesMgr();
    TMenuTemplatesMgr(const TMenuTemplatesMgr&) = delete;
    TMenuTemplatesMgr& operator=(const TMenuTemplatesMgr&) = delete;

    bool LoadFolder(const std::u16string& folder) { return loader_->LoadFolder(folder); }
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

    IMenuTemplate* Current() const { return current_.Get(); }
    int Aspect() const { return aspect_; }
    int SelectedIndex() const { return selectedIndex_; }
    vcl::TCustomListBox* ListBox() const { return listBox_; }
    TMenuTemplatesLoader* Loader() const { return loader_.get(); }

    TTemplateApplyEvent OnApply;

private:
    void DoubleClick(vcl::TObject* sender);
    vcl::TCustomListBox* listBox_;
    std::unique_ptr<TMenuTemplatesLoader> loader_;
    com::ComPtr<IMenuTemplate> current_;
    int aspect_ = 1;
    int selectedIndex_ = 0;
    vcl::TNotifyEvent oldDoubleClick_;
};

} // namespace menudesign
