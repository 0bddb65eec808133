// Skin folders made by the tests: XML text and small pictures written into a
// scratch folder, and an engine of its own pointed at it.
#pragma once

#include <QImage>

#include <fstream>
#include <memory>
#include <string>

#include "LxControls/SkinEngine.h"
#include "base/WString.h"
#include "testing/TestSupport.h"

namespace skintest {

inline std::u16string U(const std::string& s)
{
    return base::Utf8ToUtf16(s);
}

class SkinFolder {
public:
    SkinFolder() : engine(std::make_unique<lx::TLxSkinEngine>()) { engine->PreloadNames.clear(); }

    // Writes name with a <Skin> root around body.
    void Xml(const std::string& name, const std::string& body) const
    {
        std::ofstream(folder.File(name)) << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Skin>\n"
                                         << body << "\n</Skin>\n";
    }
    // A picture filled with colour (0xAARRGGBB), or with fill(x, y) when given.
    void Picture(const std::string& name, int w, int h, QRgb colour) const
    {
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(colour);
        image.save(QString::fromStdString(folder.File(name)));
    }
    void Picture(const std::string& name, const QImage& image) const
    {
        image.save(QString::fromStdString(folder.File(name)));
    }
    void Use() { engine->SetSkinPath(U(folder.Path())); }
    lx::TSkinItem* Item(const std::string& name) { return engine->GetItem(U(name)); }

    testsupport::TempFolder folder;
    std::unique_ptr<lx::TLxSkinEngine> engine;
};

} // namespace skintest
