// The reader plug-in contract: the three exports every reader library has,
// and the length-prefixed texts that cross with them.
#pragma once

#include "qelTypes.h"
#include "qelcore_export.h"

#include <string>

namespace velmora {

// Reads a file and appends its blocks. False: the file is not of the
// reader's format (the next reader is asked). True: the file is the
// reader's; a damaged one is reported in the reader's own message box.
// Handled means read: the store counts True with no block appended as a
// failed read (the reader's message stands; without one, the store shows
// its general message), and a reader that raises has refused, its text
// shown to the user when no other reader takes the file. A reader never
// reads an empty file or anything but a regular file.
using TReadDataProc = bool (*)(void* appHandle, const char* fileName, TBlockList* blocks);
// Shows the reader's own dialog modally.
using TReaderPropsProc = void (*)(void* appHandle);
// Fills a 256-byte buffer with a length-prefixed text (byte 0 the length).
using TFilterStrProc = void (*)(unsigned char* buffer);

constexpr int ShortStringBytes = 256;

// A text as a length-prefixed string; longer texts are cut at 255 bytes.
QELCORE_EXPORT void StoreShortString(const std::string& text, unsigned char* buffer);
QELCORE_EXPORT std::string LoadShortString(const unsigned char* buffer);

} // namespace velmora
