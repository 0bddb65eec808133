#include "LxControls/LxButtons.h"
#include "LxControls/LxCheckBox.h"
#include "LxControls/LxEdits.h"
#include "LxControls/LxMaskEdit.h"
#include "LxControls/LxTimeSpinEdit.h"

namespace lx {

void RegisterControlClasses()
{
    for (const vcl::TClass* cls : {&TLxSkinButton::Class(), &TLxButton::Class(), &TLxCheckBox::Class(),
             &TLxRadioButton::Class(), &TLxEdit::Class(), &TLxButtonEdit::Class(), &TLxSpinEdit::Class(), &TLxMaskEdit::Class(),
             &TLxTimeSpinEdit::Class()})
        vcl::RegisterClass(*cls);
}

} // namespace lx
