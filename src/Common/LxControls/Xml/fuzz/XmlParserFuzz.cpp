// Feeds arbitrary bytes to the XML parser in every starting code page and
// writes back whatever parsed: nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>

#include "LxControls/LxXMLDOM.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    // The first byte picks the code page the caller would give.
    static const int codePages[] = {65001, 1200, 1201, 1252, 932, 28595};
    const int codePage = codePages[data[0] % (sizeof codePages / sizeof codePages[0])];
    auto doc = lx::TXMLDocument::Create();
    doc->SetPreserveWhiteSpace(data[0] & 0x80);
    lx::TMemoryStream input;
    input.Write(data + 1, static_cast<LONGLONG>(size - 1));
    input.SetPosition(0);
    try {
        if (doc->LoadFromStream(input, codePage)) {
            lx::TMemoryStream output;
            doc->SaveToStream(output, 2, 65001);
            doc->GetDocumentElement()->SelectNodes(u"//*[@id]");
        }
    } catch (const lx::Exception&) {
        // A malformed comment start is an exception by design.
    }
    return 0;
}
