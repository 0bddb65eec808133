// A program folder of its own for whole builds: the frame engine double as
// "Reelforge.so" and the real converter listed in its class registry. The DVD
// output itself is loaded from the build's program folder.
#pragma once

#include <string>

#include "Pressmark.h"
#include "com/ComPtr.h"
#include "com/Module.h"
#include "testing/TestSupport.h"

namespace testsupport {

class ScratchProgram {
public:
    ScratchProgram();
    ~ScratchProgram();
    ScratchProgram(const ScratchProgram&) = delete;
    ScratchProgram& operator=(const ScratchProgram&) = delete;

    bool Ready() const { return m_takeLog && m_setDelay; }
    com::ComPtr<IPressmark> MakePressmark();
    // What the engine double was asked to play since the last call.
    std::string TakeLog();
    // Milliseconds each picture of the engine double takes.
    void SetFrameDelay(int ms);

private:
    TempFolder m_folder;
    com::Module m_engine;
    void (*m_takeLog)(char*, int) = nullptr;
    void (*m_setDelay)(int) = nullptr;
};

} // namespace testsupport
