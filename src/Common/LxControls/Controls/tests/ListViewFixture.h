// The sample form "listviews" shown for a test, and the scripted user that works it.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "LxControls/LxListView.h"
#include "LxControls/LxTreeView.h"
#include "SampleForms.h"
#include "ScriptedUser.h"
#include "vcl/Forms.h"

namespace lxtest {

using namespace std::chrono_literals;

// Gives each list view or tree view test a fresh sample form, shown and idle before the test body
// starts; the controls are looked up by name at each call, and the references returned are good
// only while the form lives.
class ListViewsFormTest : public ::testing::Test {
protected:
    struct FormDeleter {
        void operator()(vcl::TCustomForm* f) const { delete f; }
    };
    void SetUp() override
    {
        m_form.reset(testsupport::MakeSampleForm("listviews"));
        m_form->Show();
        m_user.WaitIdle();
    }
    lx::TLxCustomListView& List() { return m_user.ControlAs<lx::TLxCustomListView>(*m_form, u"Files"); }
    lx::TLxTreeView& Tree() { return m_user.ControlAs<lx::TLxTreeView>(*m_form, u"Menus"); }
    testsupport::ScriptedUser m_user{2s};
    std::unique_ptr<vcl::TCustomForm, FormDeleter> m_form;
};

} // namespace lxtest
