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

class ListViewsFormTest : public ::testing::Test {
protected:
    struct FormDeleter {
        void operator()(vcl::TCustomForm* f) const { delete f; }
    };
    void SetUp() override
    {
        form_.reset(testsupport::MakeSampleForm("listviews"));
        form_->Show();
        user_.WaitIdle();
    }
    lx::TLxCustomListView& List() { return user_.ControlAs<lx::TLxCustomListView>(*form_, u"Files"); }
    lx::TLxTreeView& Tree() { return user_.ControlAs<lx::TLxTreeView>(*form_, u"Menus"); }
    testsupport::ScriptedUser user_{2s};
    std::unique_ptr<vcl::TCustomForm, FormDeleter> form_;
};

} // namespace lxtest
