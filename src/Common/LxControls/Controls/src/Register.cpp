#include "LxControls/DVDResRate.h"
#include "LxControls/LxButtons.h"
#include "LxControls/LxCheckBox.h"
#include "LxControls/LxEdits.h"
#include "LxControls/LxExtCtrls.h"
#include "LxControls/LxMaskEdit.h"
#include "LxControls/LxPageControl.h"
#include "LxControls/LxProgressBar.h"
#include "LxControls/LxTimeSpinEdit.h"
#include "LxControls/LxTrackBar.h"
#include "LxControls/ResTree.h"
#include "LxControls/XpMenu.h"

namespace lx {

void RegisterControlClasses()
{
    for (const vcl::TClass* cls : {&TLxSkinButton::Class(), &TLxButton::Class(), &TLxCheckBox::Class(),
             &TLxRadioButton::Class(), &TLxEdit::Class(), &TLxButtonEdit::Class(), &TLxSpinEdit::Class(), &TLxMaskEdit::Class(),
             &TLxTimeSpinEdit::Class(), &TLxProgressBar::Class(), &TLxProgressBar2::Class(), &TDVDResRate::Class(),
             &TLxVideoTrackBar::Class(), &TLxVolumeTrackBar::Class(), &TLxPageControl::Class(), &TLxTabSheet::Class(),
             &TLxLabel::Class(), &TLxSkinImage::Class(), &TXpAllMenu::Class()})
        vcl::RegisterClass(*cls);
    for (const vcl::TClass* cls : {&TResTree::Class()})
        vcl::RegisterClass(*cls);
}

} // namespace lx
