// The menu editor's tests on the real servers: the "Ocean" template applied
// to a project's titles through the menu manager, and the items the editor
// made for the page shown, by kind.
#pragma once

#include <vector>

#include "MenuDesigner/MenuEditor.h"
#include "MenuDesigner/MenuMgr.h"
#include "MenuProject.h"

namespace menutest {

// Asserts; callers check HasFatalFailure() where they go on.
inline void ApplyOcean(menudesign::TMenuMgr& mgr, IWellspring* sources)
{
    auto t = MakeModel<IMenuTemplate>(CLSID_MenuTemplate, IID_IMenuTemplate);
    ASSERT_EQ(t->LoadFromFile(Text(TemplatesFolder() + "/Ocean/Template.ini").Get()), S_OK);
    ASSERT_EQ(mgr.AttachMediaSources(sources), 0);
    ASSERT_EQ(mgr.CreateFromTemplate(t.Get(), 0, 1), 0);
}

template <class T>
std::vector<T*> ItemsOf(const menudesign::TMenuEditor& editor)
{
    std::vector<T*> out;
    for (menudesign::TDiagramItem* item : editor.Items())
        if (auto* t = dynamic_cast<T*>(item)) out.push_back(t);
    return out;
}

} // namespace menutest
