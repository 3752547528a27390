// Whole files in and out, so that a failed save never leaves a truncated file.
#pragma once

#include <string>
#include <string_view>

namespace veltrane {

// Writes bytes to path atomically (temporary file in the same folder, then rename). A symbolic
// link is followed: the file it points to is replaced, and the link stays.
// Throws std::runtime_error naming the path and the system's reason.
void WriteFileAtomically(const std::string &path, std::string_view bytes);

// Reads a whole file; throws std::runtime_error naming the path and the reason.
std::string ReadWholeFile(const std::string &path);

} // namespace veltrane
