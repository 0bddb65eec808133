// Loads the animation plug-ins of the build's program folder for the tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "AnimationPlugin.h"
#include "com/Module.h"
#include "testing/TestSupport.h"

inline std::string PluginPath(const char* name)
{
    return testsupport::ProgramFolder() + "/AnimationPlugs/" + name + ".so";
}

// The index-th object of a plug-in, through its two exports.
template <typename Object>
Object* PluginObject(com::Module& module, const char* plugin, const char* getExport, int index)
{
    if (!module.IsLoaded()) {
        EXPECT_TRUE(module.Load(PluginPath(plugin))) << com::Module::LastError();
    }
    auto get = reinterpret_cast<HRESULT (*)(int, Object**)>(module.Symbol(getExport));
    if (!get) return nullptr;
    Object* object = nullptr;
    EXPECT_EQ(get(index, &object), S_OK);
    return object;
}
