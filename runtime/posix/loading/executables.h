#pragma once
// Starting a program that is an executable: it replaces the process.

#include <stddef.h>

#include "runtime/posix/loading/program_image.h"

namespace coblib {

// Runs the image with the words of `text` as its arguments; comes back,
// with the reason on standard error, only when it could not.
void start_executable(const ProgramImage& image, const char* text, size_t text_size);

}  // namespace coblib
