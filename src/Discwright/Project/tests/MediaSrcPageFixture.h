// The source page on the real servers, held as the main window holds it:
// an open project (sources, project manager, undo) with its page, and a
// scripted user with helpers to reach rows, import and compare states.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "Fixtures.h"
#include "LxControls/SysConfigs.h"
#include "Project/LedgerlyMgr.h"
#include "Project/MediaSrcPage.h"
#include "Project/ProjectFeedback.h"
#include "Project/WellspringMgr.h"
#include "ScriptedUser.h"
#include "Shell/ProcessForm.h"
#include "base/Bstr.h"
#include "base/WString.h"
#include "vcl/Forms.h"

namespace pagetest {

using namespace project;
using fixtures::Wide;

inline std::string Narrow(const String& text)
{
    return base::Utf16ToUtf8(text);
}

struct RecordedFeedback : IProjectFeedback {
    void RunProjectLoad(const String&, const std::function<void()>& load) override { load(); }
    void ShowErrorList(const String& key, const std::vector<String>& items) override { lists.emplace_back(key, items); }
    void ShowNotice(const String& key, const String& detail) override { notices.emplace_back(key, detail); }

    std::vector<std::pair<String, std::vector<String>>> lists;
    std::vector<std::pair<String, String>> notices;
};

// One open project with its page, held as the main window holds them: a
// change of the sources is an undo step, and an undo or a redo that changed
// them builds the list again.
class OpenProject {
public:
    explicit OpenProject(const std::string& thumbnails)
    {
        UndoRedoMgr = &undo;
        WellspringMgr = &sources;
        LedgerlyMgr = &ledgerly;
        sources.SetTempPath(Wide(thumbnails));
        ledgerly.AddProjectData(ledgerly.Options().OptionData());
        ledgerly.AddProjectData(sources.ProjectData.Get());
        page = new TFrmMediaSrc(vcl::Application());
        page->SetBounds(20, 20, 700, 560);
        page->Show();
        undo.OnUndo = [this] { Refresh(); };
        undo.OnRedo = [this] { Refresh(); };
    }
    ~OpenProject()
    {
        delete page;
        LedgerlyMgr = nullptr;
        WellspringMgr = nullptr;
        UndoRedoMgr = nullptr;
    }
    // The list from the manager; one empty title in an empty project; the
    // state it starts from.
    void Start()
    {
        page->RebuildFromWellspring();
        if (page->TitleCount() == 0) page->AddTitle();
        undo.Push(sources.ProjectData.Get(), false);
        page->OnSourcesChanged = [this](vcl::TObject*) {
            if (!sources.UndoSnapshotTaken) undo.Push(sources.ProjectData.Get(), true);
            sources.UndoSnapshotTaken = false;
            ++changes;
        };
    }
    void Refresh()
    {
        if (ledgerly.Document().GetChangePart() & CHANGED_SOURCES) page->RebuildFromWellspring();
        sources.UndoSnapshotTaken = false;
    }

    // What the list shows: titles and their rows by caption.
    std::string List() const
    {
        std::string text;
        for (int t = 0; t < page->TitleCount(); ++t) {
            TTitleSetItem* title = page->Title(t);
            text += Narrow(title->Caption()) + "\n";
            for (int i = 0; i < title->GetItemCount(); ++i) text += "  " + Narrow(title->Row(i)->Caption()) + "\n";
        }
        return text;
    }
    // What the manager holds, in the same form.
    std::string Held() const
    {
        std::string text;
        INT count = 0;
        sources.SourceManager->GetAllMediaSrcCount(&count);
        for (INT t = 0; t < count; ++t) {
            com::ComPtr<IMediaSrc> title;
            sources.SourceManager->GetAllMediaSrc(t, title.Out());
            text += Alias(title.Get()) + "\n";
            com::ComPtr<ITitleSet> set;
            if (FAILED(title.As(IID_ITitleSet, set))) continue;
            INT members = 0;
            set->GetMediaSrcCount(&members);
            for (INT m = 0; m < members; ++m) text += "  " + Alias(fixtures::Member(title.Get(), m).Get()) + "\n";
        }
        return text;
    }
    std::string Model() const { return fixtures::Describe(sources.SourceManager.Get()); }

    TUndoRedoMgr undo;
    TWellspring sources;
    TLedgerly ledgerly;
    TFrmMediaSrc* page = nullptr;
    int changes = 0;

private:
    static std::string Alias(IMediaSrc* source)
    {
        base::Bstr alias;
        source->GetAlias(alias.Out());
        return base::Utf16ToUtf8(alias.View());
    }
};

class MediaSrcPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string ini = m_folder.File("Discwright.ini");
        lx::ProgramConfig.Init(Wide(ini), u"");
        std::filesystem::create_directories(m_folder.File("Thumbnail"));
        SetProjectFeedback(&m_feedback);
        m_project = std::make_unique<OpenProject>(m_folder.File("Thumbnail"));
        m_project->Start();
        m_user.WaitIdle();
    }
    void TearDown() override
    {
        m_project.reset();
        SetProjectFeedback(nullptr);
        lx::ProgramConfig.Init(u"", u"");
    }

    TFrmMediaSrc& Page() { return *m_project->page; }
    lx::TResTree& List() { return *Page().MediaSrcList; }
    TTitleSetItem* Title(int i) { return Page().Title(i); }
    TMediaScrItem* Row(int title, int i) { return Title(title)->Row(i); }
    void Click(const std::u16string& button) { m_user.Click(m_user.Control(Page(), button)); }

    // A point of a row in the list's client area: on its picture, `dy` from its top.
    POINT On(lx::TItem* row, int dy = -1)
    {
        List().MakeVisible(row);
        m_user.WaitIdle();
        const RECT thumb = row->ThumbRect();
        return POINT{row->Left() + (thumb.left + thumb.right) / 2, row->Top() + (dy < 0 ? row->Height() / 2 : dy)};
    }
    POINT ButtonOf(lx::TItem* row)
    {
        List().MakeVisible(row);
        m_user.WaitIdle();
        const RECT b = row->ButtonRect();
        return POINT{row->Left() + (b.left + b.right) / 2, row->Top() + (b.top + b.bottom) / 2};
    }
    void Select(lx::TItem* row) { m_user.Click(List(), On(row)); }

    // Through the title's import button and the file dialog.
    void ImportWithDialog(TTitleSetItem* title, const std::vector<std::string>& files)
    {
        std::u16string list;
        for (const std::string& file : files) list += (list.empty() ? u"" : u"\n") + Wide(file);
        m_user.AnswerNextPrompt(u"OpenFile", {IDOK, {{u"Files", list}}});
        m_user.Click(List(), ButtonOf(title));
        m_user.WaitUntil([&] { return !shell::OpenProgressForm(); }, "the import to end");
        m_user.WaitIdle();
    }

    // The list and the model after each step; the list always shows the model.
    struct State {
        std::string list;
        std::string model;
    };
    State Now()
    {
        m_user.WaitIdle();
        EXPECT_EQ(m_project->List(), m_project->Held());
        return {m_project->List(), m_project->Model()};
    }

    testsupport::ScriptedUser m_user{std::chrono::seconds(20)};
    testsupport::TempFolder m_folder;
    RecordedFeedback m_feedback;
    std::unique_ptr<OpenProject> m_project;
};

} // namespace pagetest
