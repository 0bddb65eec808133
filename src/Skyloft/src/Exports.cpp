#include <map>
#include <memory>
#include <mutex>

#include "UploaderImpl.h"
#include "UploaderLog.h"

namespace {

// Every uploader handed out and not yet destroyed, so that a pointer that is
// not one of ours is refused instead of freed.
std::mutex g_uploadersLock;
std::map<Skyloft*, std::unique_ptr<skyloft::UploaderImpl>> g_uploaders;

} // namespace

extern "C" {

DW_EXPORT HRESULT YTSetLogFunction(UploaderLogFunction logFunction)
{
    if (!logFunction) return E_POINTER;
    skyloft::SetLogFunction(logFunction);
    return S_OK;
}

DW_EXPORT HRESULT YTCreateUploader(Skyloft** uploader)
{
    if (!uploader) return E_POINTER;
    auto impl = std::make_unique<skyloft::UploaderImpl>();
    Skyloft* face = impl.get();
    {
        std::lock_guard lock(g_uploadersLock);
        g_uploaders.emplace(face, std::move(impl));
    }
    *uploader = face;
    return S_OK;
}

DW_EXPORT HRESULT YTDestroyUploader(Skyloft* uploader)
{
    if (!uploader) return E_POINTER;
    std::unique_ptr<skyloft::UploaderImpl> impl;
    {
        std::lock_guard lock(g_uploadersLock);
        auto it = g_uploaders.find(uploader);
        if (it != g_uploaders.end()) {
            impl = std::move(it->second);
            g_uploaders.erase(it);
        }
    }
    if (!skyloft::Check(impl != nullptr, "pTemp != NULL")) return E_INVALIDARG;
    // Freed here, or by its worker once the task has ended.
    skyloft::UploaderImpl::Destroy(std::move(impl));
    return S_OK;
}

} // extern "C"
