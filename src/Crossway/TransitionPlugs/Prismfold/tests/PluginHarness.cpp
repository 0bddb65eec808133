/*
 * Drives the transition plug-in from tests by calling its functions directly on pictures in
 * memory. The first Plugin::Get() loads the library and registers it with CaptureLog;
 * RunTransition then finds a function by id, wraps the pictures in frames and calls it. Render
 * supplies the generated input pictures and turns a failure into an exception. The captured log
 * lines are shared by the whole process and stay until a test clears them.
 */
#include "PluginHarness.h"

#include <png.h>

#include <cstdarg>
#include <stdexcept>

#include "base/Format.h"
#include "testing/TestSupport.h"

namespace prismfoldtest {

Picture FromPicture(int width, int height)
{
    Picture p(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p.At(x, y) = Argb(255, 4 * x, 5 * y, kFromBlue);
    return p;
}

Picture ToPicture(int width, int height)
{
    Picture p(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p.At(x, y) = Argb(255, 252 - 4 * x, 235 - 5 * y, kToBlue);
    return p;
}

void CaptureLog(const WCHAR* format, ...)
{
    va_list args;
    va_start(args, format);
    Plugin::LogLines().push_back(base::WFormatV(format, args));
    va_end(args);
}

namespace {

int Collect(const TransitionInfo* info, void* user)
{
    static_cast<std::vector<TransitionInfo>*>(user)->push_back(*info);
    return 1;
}

TransitionFrame FrameOf(const Picture& p)
{
    // The frame borrows the picture's buffer, so the picture must outlive the call and keep its
    // size. The const_cast is needed because one frame type serves inputs and output alike.
    return {reinterpret_cast<BYTE*>(const_cast<std::uint32_t*>(p.pixels.data())), p.width, p.height, p.width * 4, 0, 0};
}

} // namespace

std::vector<std::u16string>& Plugin::LogLines()
{
    static std::vector<std::u16string> lines;
    return lines;
}

Plugin& Plugin::Get()
{
    static Plugin plugin;
    return plugin;
}

Plugin::Plugin()
{
    const std::string path = testsupport::ProgramFolder() + "/TransitionPlugs/Prismfold.so";
    if (!m_library.Load(path)) throw std::runtime_error("cannot load " + path + ": " + com::Module::LastError());
    m_register = reinterpret_cast<RegisterTransitionFunc>(m_library.Symbol("RegisterTransition"));
    // A throw here leaves the static in Get() unconstructed, so the next Get() tries the load
    // again.
    if (!m_register || m_register(&m_module, CaptureLog) != 1) throw std::runtime_error("registration failed");
}

std::vector<TransitionInfo> Plugin::List() const
{
    std::vector<TransitionInfo> list;
    m_module.enumTransitions(Collect, &list);
    return list;
}

int RunTransition(int id, int direction, unsigned pos, unsigned total, const Picture& from, const Picture& to,
                  Picture* out)
{
    TransitionFunc f = Plugin::Get().Find(id);
    // -1 tells an unknown id from a 0 returned by the transition itself.
    if (!f) return -1;
    *out = Picture(from.width, from.height, 0x12345678u);
    // Built after *out gets its new buffer, since a frame holds a bare pointer into it.
    TransitionFrameSet set{FrameOf(from), FrameOf(to), FrameOf(*out)};
    TransitionParam param{id, direction, 1};
    return f(&set, &param, pos, total);
}

Picture Render(int id, int direction, unsigned pos, unsigned total, int width, int height)
{
    Picture out;
    if (RunTransition(id, direction, pos, total, FromPicture(width, height), ToPicture(width, height), &out) != 1)
        throw std::runtime_error("transition " + std::to_string(id) + " failed");
    return out;
}

bool ReadPng(const std::string& path, Picture* picture)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_BGRA;
    *picture = Picture(static_cast<int>(image.width), static_cast<int>(image.height));
    // The picture has already been replaced by now, so a failed decode leaves it changed, unlike a
    // failure to open. Row stride 0 means tightly packed rows.
    if (!png_image_finish_read(&image, nullptr, picture->pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    return true;
}

bool WritePng(const std::string& path, const Picture& picture)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_BGRA;
    return png_image_write_to_file(&image, path.c_str(), 0, picture.pixels.data(), 0, nullptr) != 0;
}

} // namespace prismfoldtest
