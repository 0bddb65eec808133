// The sample form "skincontrols" shown for a test, and the scripted user that
// works it.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "SampleForms.h"
#include "ScriptedUser.h"
#include "vcl/Forms.h"

namespace lxtest {

using namespace std::chrono_literals;

struct FormDeleter {
    void operator()(vcl::TCustomForm* f) const { delete f; }
};
using FormPtr = std::unique_ptr<vcl::TCustomForm, FormDeleter>;

class ControlsFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form_.reset(testsupport::MakeSampleForm("skincontrols"));
        form_->Show();
        user_.WaitIdle();
    }
    template <typename T>
    T& Get(const vcl::String& name)
    {
        return user_.ControlAs<T>(*form_, name);
    }
    testsupport::ScriptedUser user_{2s};
    FormPtr form_;
};

} // namespace lxtest
