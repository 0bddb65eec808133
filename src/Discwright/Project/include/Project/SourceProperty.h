// The read-only property dialog of the source page's rows: for a video file
// its file, video and sound facts; for a slideshow its name, length, picture
// count and the formats of its two tracks; for a title the number of its
// sources, its length and how many are videos and slideshows. Every line is a
// translated key followed by its value.
#pragma once

#include <cstdint>
#include <ctime>

#include "Project/TitleRows.h"
#include "vcl/Forms.h"

namespace project {

// The texts of the dialog's three sections, lines joined by line breaks.
struct TPropertyTexts {
    String File;
    String Video;
    String Audio;
};

TPropertyTexts FileSourceTexts(const TMediaSrcEntry& entry);
TPropertyTexts SlideshowTexts(const TMediaSrcEntry& entry);
// Only the file section.
TPropertyTexts TitleTexts(const TTitleSetItem& title);

// "1.5M": bytes in megabytes with one decimal.
String FileSizeText(std::uint64_t bytes);
// "2011/7/3/  9:5": year, month, day, hour and minute in UTC without leading zeros.
String CreatedTimeText(std::time_t utc);
// A kilobit figure with one decimal and "Kbps".
String KbpsText(std::int64_t bitsPerSecond);

// The dialog for a media row or a title row (exactly one of them), made and
// sized as shown but not shown; the caller owns it.
// The property dialog for the generator of language files.
void RegisterPropertyFormResource();
vcl::TCustomForm* CreatePropertyDialog(vcl::TComponent* owner, TMediaScrItem* row, TTitleSetItem* title);
// Modal; true when closed with OK.
bool ShowSourceProperties(vcl::TComponent* page, TMediaScrItem* row);
bool ShowTitleProperties(vcl::TComponent* page, TTitleSetItem* title);

} // namespace project
