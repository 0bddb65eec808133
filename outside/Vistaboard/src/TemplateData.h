// A menu template file read into plain records (the format is described in
// MenuTemplateFormat.h).
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Types.h"

namespace vistaboard {

struct Rect {
    INT x = 0, y = 0, w = 0, h = 0;
};

struct ResourceSpec {
    std::string picture, mask, highlight; // full paths, empty when not given
    std::array<INT, 15> layout{};
    bool hasLayout = false;
};

struct TextSpec {
    Rect rect;
    DWORD argb = 0xFFFFFFFF;
    INT height = 32;
    INT weight = 400;
    std::u16string face;
    std::u16string text;
};

struct PictureSpec {
    Rect rect;
    std::string file;
};

struct ButtonSpec {
    INT action = 0;
    Rect rect;
    std::string picture, highlight;
};

// The longest enter, play or exit phase of a page, in milliseconds. A phase
// is encoded into the disc's menu files, of at most a gigabyte each: ten
// minutes is far beyond any template's phase and fits them at any menu rate.
inline constexpr LONGLONG kLongestPhase = 10 * 60 * 1000;

struct PageSpec {
    LONGLONG durations[3] = {0, 0, 0}; // 0 .. kLongestPhase
    std::u16string transition; // decimal id, empty for none
    DWORD selected = 0xFFFFFFFF, activated = 0xFFFFFFFF;
    std::string background[2]; // per aspect
    std::string video;         // video background, or empty
    LONGLONG videoStart = 0, videoEnd = 0;
    std::string audio;
    LONGLONG audioStart = 0, audioEnd = 0, fadeIn = 0, fadeOut = 0;
    INT audioRepeat = 0, audioVolume = 100;
    std::vector<PictureSpec> pictures;
    std::vector<TextSpec> texts;
    std::vector<Rect> frames;
    bool frameLabels = false;
    INT labelHeight = 24;
    DWORD labelArgb = 0xFFFFFFFF;
    std::vector<ButtonSpec> buttons;
};

struct TemplateData {
    std::string file, folder;
    std::u16string name, id;
    std::string preview[2];
    bool noMenu = false;
    std::array<std::optional<ResourceSpec>, 6> resources;
    std::optional<PageSpec> mainPage, titlePage, chapterPage;
};

// Reads a template file; null when it cannot be read or lacks a name or id,
// or when one of its records is malformed (a zero-sized rectangle included).
std::shared_ptr<const TemplateData> LoadTemplateFile(const std::string& path);

// A layout record is usable only when none of its three rectangles that has a
// picture is empty: sizes are divided by when it is scaled.
bool LayoutUsable(const std::array<INT, 15>& layout, bool needsMask);

} // namespace vistaboard
