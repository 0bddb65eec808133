/*
 * Creates the library's objects by class id, leaving the caller's pointer null when the id is
 * unknown.
 */
#include "DvdAuthor.h"
#include "SpuMuxer.h"

HRESULT PwCreateObject(REFCLSID id, void** object)
{
    if (!object) return E_POINTER;
    *object = nullptr;
    if (id == CLSID_DvdAuthor) return com::CreateObject<platewright::CDvdAuthor>(IID_IDvdAuthor, object);
    if (id == CLSID_SpuMuxer) return com::CreateObject<platewright::CSpuMuxer>(IID_ISpuMuxer, object);
    return CLASS_E_CLASSNOTAVAILABLE;
}
