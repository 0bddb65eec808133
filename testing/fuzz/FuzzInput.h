// What the fuzz targets share: the loaders under test read files, so each
// input is written to a file in a folder of the process's own, removed when
// the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/File.h"

namespace fuzzsupport {

inline const std::string& ScratchFolder()
{
    struct Folder {
        std::string path = base::MakeTempFolder("dw-fuzz");
        ~Folder() { base::RemoveTree(path); }
    };
    static const Folder folder;
    return folder.path;
}

// The input as the file `name` in the scratch folder; its path.
inline std::string InputFile(const std::uint8_t* data, std::size_t size, const std::string& name)
{
    const std::string path = ScratchFolder() + "/" + name;
    base::WriteFileBytes(path, data, size);
    return path;
}

} // namespace fuzzsupport
