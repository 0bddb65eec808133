// A program folder of its own for builds with the real frame engine, media
// source manager and editing platform: the build's modules as hard links (the
// process keeps one loaded copy of each) and a class registry listing the
// converter and the platform's filter stages.
#pragma once

#include <string>

#include "Wellspring.h"
#include "com/ComPtr.h"

namespace testsupport {

class RealProgram {
public:
    RealProgram();
    ~RealProgram();
    RealProgram(const RealProgram&) = delete;
    RealProgram& operator=(const RealProgram&) = delete;
    std::string Module(const char* name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// A file source of `path`, appended to the manager's list.
com::ComPtr<IMediaSrc> AddFileSource(IWellspring* sources, const std::string& path);

} // namespace testsupport
