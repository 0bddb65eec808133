// The table of function objects a plug-in offers through its two exports:
// built once when first asked, in export order, freed when the library goes.
#pragma once

#include <memory>
#include <vector>

#include "base/HResult.h"

namespace kinetra {

template <typename Func>
class PluginTable {
public:
    template <typename... Objects>
    static PluginTable Of()
    {
        PluginTable table;
        (table.m_list.push_back(std::make_unique<Objects>()), ...);
        return table;
    }

    HRESULT Count(int* count) const
    {
        if (!count) return E_INVALIDARG;
        *count = static_cast<int>(m_list.size());
        return S_OK;
    }

    HRESULT Get(int index, Func** out) const
    {
        if (!out || index < 0 || index >= static_cast<int>(m_list.size())) return E_INVALIDARG;
        *out = m_list[static_cast<size_t>(index)].get();
        return S_OK;
    }

private:
    std::vector<std::unique_ptr<Func>> m_list;
};

} // namespace kinetra
