// The sample form "skinpanels" shown for a test, and the scripted user that
// works it.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "SampleForms.h"
#include "ScriptedUser.h"
#include "vcl/Forms.h"

namespace lxtest {

using namespace std::chrono_literals;

struct PanelsFormDeleter {
    void operator()(vcl::TCustomForm* f) const { delete f; }
};
using PanelsFormPtr = std::unique_ptr<vcl::TCustomForm, PanelsFormDeleter>;

class PanelsFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form_.reset(testsupport::MakeSampleForm("skinpanels"));
        form_->Show();
        user_.WaitIdle();
    }
    template <typename T>
    T& Get(const vcl::String& name)
    {
        return user_.ControlAs<T>(*form_, name);
    }
    testsupport::ScriptedUser user_{2s};
    PanelsFormPtr form_;
};

} // namespace lxtest
