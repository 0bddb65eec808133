// HEIF photos for the tests, written by libheif's HEVC encoder as a phone
// camera writes them.
#pragma once

#include <string>

namespace testsupport {

// A width x height HEIC file at `path`: its left half red, its right half
// blue. False when the encoder is missing or the file cannot be written.
bool WriteHeic(const std::string& path, int width, int height);

} // namespace testsupport
