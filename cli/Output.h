// What the commands print on stdout. A write that fails (a full disk, a
// file-size limit) raises EOutputError where it happens, with the system's
// reason ("Cannot write the output: No space left on device"), so the
// command ends at once and says why, never by a signal and never with a
// reason that a later call made up.
#pragma once

#include "qelSysUtils.h"

#include <string_view>

namespace velmora::cli {

class EOutputError : public EWriteError {
public:
    using EWriteError::EWriteError;
};

// A file-size limit makes a write fail with "File too large" instead of
// ending the program with SIGXFSZ. Call before anything is printed.
void PrepareOutput();

void PrintOut(const char* format, ...) __attribute__((format(printf, 1, 2)));
void WriteOut(std::string_view text);
// Writes what is still held back.
void FlushOut();

} // namespace velmora::cli
