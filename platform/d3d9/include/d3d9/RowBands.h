// Work on the rows of a picture shared among the threads that draw the
// device's bands: for the work on whole pictures around a scene (uploading
// its pictures, filling textures, reading its image back), which on one
// thread costs as much as drawing the scene on all of them.
#pragma once

namespace d3d9 {

// Calls work(context, first, last) for bands of rows first..last (both
// included) that together cover rows 0 .. rows - 1 once each, on the band
// threads and the caller's, and returns when all are done. `rowBytes` is
// what the work on one row reads or writes: rows too few bytes to repay a
// thread are done by the caller alone.
void ForEachRowBand(int rows, int rowBytes, void (*work)(const void* context, int first, int last),
                    const void* context);

// The same with any callable taking (first, last).
template <typename Work>
void ForEachRowBand(int rows, int rowBytes, const Work& work)
{
    ForEachRowBand(
        rows, rowBytes,
        [](const void* context, int first, int last) { (*static_cast<const Work*>(context))(first, last); }, &work);
}

} // namespace d3d9
