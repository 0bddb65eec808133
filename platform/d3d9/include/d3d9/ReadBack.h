// The back buffer's picture copied out without locking it: the drawing of
// a scene is kept until its picture is wanted, and a copy asked for this way
// is made in the same pass, each band of rows copied as soon as it is drawn,
// while its pixels are still in the cache, instead of in a pass of its own
// over pixels that have left it.
#pragma once

#include <cstddef>

#include "d3d9/D3d9.h"

namespace d3d9 {

// Copies the back buffer of `device` (one of this library's), as drawn by
// every call made so far, to its height rows of width x 4 bytes, row y at
// bits + y * pitch (pitch may be negative). D3DERR_INVALIDCALL when the
// device is not one of ours, bits is null, the rows would overlap or the
// back buffer is locked; E_OUTOFMEMORY when the drawing ran out of memory
// (nothing is copied then).
HRESULT CopyBackBuffer(IDirect3DDevice9* device, void* bits, std::ptrdiff_t pitch);

} // namespace d3d9
