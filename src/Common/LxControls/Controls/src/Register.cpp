/*
 * Makes the control classes known to the vcl class registry. One function walks five literal lists
 * of class descriptors, taken by address from each class's Class(), and hands every descriptor to
 * vcl::RegisterClass. It keeps no state of its own, and a class that is missing from the lists is
 * not registered here.
 */
#include "LxControls/DVDResRate.h"
#include "LxControls/LxButtons.h"
#include "LxControls/LxCheckBox.h"
#include "LxControls/LxEdits.h"
#include "LxControls/LxExtCtrls.h"
#include "LxControls/LxImage.h"
#include "LxControls/LxImageEx.h"
#include "LxControls/LxListView.h"
#include "LxControls/LxPhotoView.h"
#include "LxControls/LxMaskEdit.h"
#include "LxControls/LxPageControl.h"
#include "LxControls/LxProgressBar.h"
#include "LxControls/LxTimeSpinEdit.h"
#include "LxControls/LxTrackBar.h"
#include "LxControls/MediaSrcList.h"
#include "LxControls/ResTree.h"
#include "LxControls/LxTreeView.h"
#include "LxControls/XpMenu.h"
// Panels, group box, list box, combo boxes, memo, category panels.
#include "LxControls/LxCategoryPanelGroup.h"
#include "LxControls/LxComboBox.h"
#include "LxControls/LxMemo.h"
#include "LxControls/LxPanels.h"

namespace lx {

void RegisterControlClasses()
{
    // The loop runs over pointers because an initializer list cannot hold references; each
    // descriptor therefore has to outlive the call.
    for (const vcl::TClass* cls :
         {&TLxSkinButton::Class(), &TLxButton::Class(), &TLxCheckBox::Class(), &TLxRadioButton::Class(),
          &TLxEdit::Class(), &TLxButtonEdit::Class(), &TLxSpinEdit::Class(), &TLxMaskEdit::Class(),
          &TLxTimeSpinEdit::Class(), &TLxProgressBar::Class(), &TLxProgressBar2::Class(), &TDVDResRate::Class(),
          &TLxVideoTrackBar::Class(), &TLxVolumeTrackBar::Class(), &TLxPageControl::Class(), &TLxTabSheet::Class(),
          &TLxLabel::Class(), &TLxSkinImage::Class(), &TXpAllMenu::Class()})
        vcl::RegisterClass(*cls);
    // TResTree::Class() builds its descriptor in a function-local static, so the first call
    // creates it and the address stays valid afterwards. The tree's row classes TResItem and
    // TGroup are not listed: their collections create them through factory functions.
    for (const vcl::TClass* cls : {&TResTree::Class(), &TMediaSrcList::Class(), &TMediaSrc::Class()})
        vcl::RegisterClass(*cls);
    // Panels, group box, list box, combo boxes, memo, category panels.
    for (const vcl::TClass* cls :
         {&TLxPanel::Class(), &TLxGroupBox::Class(), &TLxListBox::Class(), &TLxComboBox::Class(),
          &TLxColorCombox::Class(), &TLxMemo::Class(), &TLxCategoryPanelGroup::Class(), &TLxCategoryPanel::Class()})
        vcl::RegisterClass(*cls);
    // Picture views.
    for (const vcl::TClass* cls : {&TLxImage::Class(), &TLxImageEx::Class(), &TLxPhotoView::Class()})
        vcl::RegisterClass(*cls);
    // List view and tree view.
    for (const vcl::TClass* cls : {&TLxCustomListView::Class(), &TLxTreeView::Class()}) vcl::RegisterClass(*cls);
}

} // namespace lx
