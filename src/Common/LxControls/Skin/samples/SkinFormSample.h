// The skinned sample form class, described by TCompiledSkinForm.xfm.
#pragma once

#include "LxControls/SkinForm.h"

namespace samples {

class TCompiledSkinForm : public lx::TSkinForm {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    using lx::TSkinForm::TSkinForm;
};

// The form, with the default skin as the engine's skin.
TCompiledSkinForm* MakeCompiledSkinForm();

} // namespace samples
