// The reader plug-in contract: the three exports every reader library has,
// and the length-prefixed texts that cross with them.
#pragma once

#include "qelTypes.h"
#include "qelcore_export.h"

#include <string>

namespace velmora {

// Reads a file and appends its blocks; True when the file is the reader's.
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
