// The burn dialog: shows the build of the DVD folder and then the writing of
// discs and the image (TBurnRun) with a step bar and a total bar, and lets the
// person stop the build. Once writing has begun it cannot be cancelled.
#pragma once

#include "Burn/BurnRun.h"
#include "vcl/Forms.h"

namespace burn {

inline constexpr UINT_PTR TIMER_START_CONVERTER = 2671, TIMER_POLL_CONVERTER = 2672, TIMER_ERASE_PULSE = 2673;

// The support site in front of the FAQ pages of the disc check's boxes.
inline constexpr char16_t kSupportSite[] = u"https://support.discwright.example/";

// The disc check's box with a link to the support site's FAQ entry `faqId`:
// IDRETRY or another answer.
int AskDiscRetry(vcl::TCustomForm* owner, const String& key, int faqId, int lines);

// Set when the dialog ended with the shutdown box ticked.
extern bool ShutdownAfterBurn;

// Runs the dialog modally over ConvMgr and BurnDevice; true when everything
// asked for was made.
bool ShowBurnDialog(const TBurnParam& param);

// The dialog, not shown (the caller owns it): for the sample form.
vcl::TCustomForm* CreateBurnForm(vcl::TComponent* owner, const TBurnParam& param, TConverterMgr& converter,
                                 TBurnDevice& devices);

} // namespace burn
