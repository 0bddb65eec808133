// Loads the built plug-in by path, registers it and runs its transitions on
// small pictures made here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TransitionPlugin.h"
#include "com/Module.h"

namespace prismfoldtest {

// A 32-bit picture in memory order blue, green, red, alpha, top row first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    Picture() = default;
    Picture(int w, int h, std::uint32_t fill = 0) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
    std::uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    std::uint32_t& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    bool operator==(const Picture&) const = default;
};

inline std::uint32_t Argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}
inline int Red(std::uint32_t c)
{
    return (c >> 16) & 0xFF;
}
inline int Green(std::uint32_t c)
{
    return (c >> 8) & 0xFF;
}
inline int Blue(std::uint32_t c)
{
    return c & 0xFF;
}
inline int Alpha(std::uint32_t c)
{
    return c >> 24;
}

// The from picture: red 4 x column, green 5 x row, blue 40. The to picture:
// red 252 - 4 x column, green 235 - 5 x row, blue 220. Sizes up to 64 x 48
// keep the codes in range, so a pixel tells which picture and which texel it
// shows.
Picture FromPicture(int width, int height);
Picture ToPicture(int width, int height);
inline constexpr int kFromBlue = 40;
inline constexpr int kToBlue = 220;

// The log function the harness registers: keeps each line in LogLines().
void CaptureLog(const WCHAR* format, ...);

class Plugin {
public:
    // The plug-in of the program folder, loaded once for the process.
    static Plugin& Get();
    TransitionFunc Find(int id) const { return m_module.findTransitionFunc(id); }
    const TransitionModule& Module() const { return m_module; }
    RegisterTransitionFunc Register() const { return m_register; }
    std::vector<TransitionInfo> List() const;

    // Log lines written through the log function handed to the plug-in.
    static std::vector<std::u16string>& LogLines();

private:
    Plugin();
    com::Module m_library;
    RegisterTransitionFunc m_register = nullptr;
    TransitionModule m_module{};
};

// Runs transition `id` on from and to; the result in *out (sized by from).
int RunTransition(int id, int direction, unsigned pos, unsigned total, const Picture& from, const Picture& to,
                  Picture* out);
// The same with the harness pictures at width x height.
Picture Render(int id, int direction, unsigned pos, unsigned total, int width = 64, int height = 48);

bool ReadPng(const std::string& path, Picture* picture);
bool WritePng(const std::string& path, const Picture& picture);

} // namespace prismfoldtest
