#pragma once
// The readers under fuzzing take file names, so each input is written to a
// scratch file first (in a private temporary folder, kept for the process).
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzing {
// Writes the input to <scratch folder>/<name> and returns that path.
std::string writeInput(const uint8_t* data, size_t size, const char* name);
// The scratch folder (also made the working directory on first use).
const std::string& scratchFolder();
}  // namespace fuzzing
