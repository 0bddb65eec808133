// The caller's own pixels used by the device where they lie, instead of
// copies of them: a picture lent to a texture, and the back buffer copied
// out in the pass that draws it. Each whole-picture copy saved is a pass
// over memory that costs about as much as drawing a simple scene.
#pragma once

#include <cstddef>

#include "d3d9/D3d9.h"

namespace d3d9 {

// The texture (one of this library's) shows the width x height texels at
// `bits`, row y at bits + y * pitch, from now on instead of its own: draws
// read them there. The caller keeps them unchanged and in place until the
// lending ends, which happens when the texture is lent other texels or null
// (its own texels, as they were before, show again), or locked (the lent
// texels are copied into its own first, unless the lock discards them), or
// released. Drawing that read the texture before is done before the lending
// starts or ends. D3DERR_INVALIDCALL when the texture is not one of ours or
// is locked, or bits and pitch are not 4-byte aligned, or pitch is shorter
// than a row.
HRESULT LendTexels(IDirect3DTexture9* texture, const void* bits, std::ptrdiff_t pitch);

// The texels lent to the texture (one of this library's), their row step in
// bytes in *pitch; null when it shows its own. A caller about to rewrite
// every texel can read them where they lie and lock with D3DLOCK_DISCARD,
// one pass over the picture instead of a copy in and a pass over the copy.
const void* LentTexels(IDirect3DTexture9* texture, std::ptrdiff_t* pitch);

// Copies the back buffer of `device` (one of this library's), as drawn by
// every call made so far, to its height rows of width x 4 bytes, row y at
// bits + y * pitch (pitch may be negative). The drawing still to do is done
// in the same pass, each band of rows copied as soon as it is drawn, while
// its pixels are still in the cache. D3DERR_INVALIDCALL when the device is
// not one of ours, bits is null, the rows would overlap or the back buffer
// is locked; E_OUTOFMEMORY when the drawing ran out of memory (nothing is
// copied then).
HRESULT CopyBackBuffer(IDirect3DDevice9* device, void* bits, std::ptrdiff_t pitch);

} // namespace d3d9
