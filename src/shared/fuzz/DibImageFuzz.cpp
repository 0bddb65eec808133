// Feeds arbitrary bytes to the bitmap file reader as a .bmp file, and writes
// back and reads again whatever it accepted: nothing may crash, hang, leak
// or read outside the file, and a picture read back must keep its size.
#include <cstdlib>

#include "FuzzInput.h"
#include "base/WString.h"
#include "shared/DibImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::u16string input = base::Utf8ToUtf16(fuzzsupport::InputFile(data, size, "input.bmp"));
    DibImage picture;
    if (!picture.Load(input.c_str())) return 0;
    const std::u16string copy = base::Utf8ToUtf16(fuzzsupport::ScratchFolder() + "/copy.bmp");
    if (!picture.Save(copy.c_str())) return 0;
    DibImage again;
    if (!again.Load(copy.c_str()) || again.GetWidth() != picture.GetWidth() ||
        again.GetHeight() != picture.GetHeight() || again.GetBitCount() != picture.GetBitCount())
        std::abort();
    return 0;
}
