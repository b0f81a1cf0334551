// Writing the native data file exactly as the native reader reads it.
#pragma once

#include "qelTypes.h"

#include <string>
#include <vector>

namespace velmora::native {

// The variant byte of an uncompressed file: a body with time units. The
// reader takes any byte but "0" (no time units) and "C" (compressed) so.
constexpr char PlainVariant = '1';
constexpr char CompressedVariant = 'C';

// After the last block record, where readers of the records alone do not
// look: this tag, an int32 length of what follows, then the block count
// and per block its baseline window as two doubles, its trace count and
// each trace's scale as a 10-byte extended. The records hold both in
// single precision; the trailer makes a save and re-read exact.
constexpr char ExactTrailerTag[4] = {'R', 'D', 'T', 'X'};

// The blocks a save writes: those marked for saving, in store order, or all
// of them when none is marked.
std::vector<const TBlock*> BlocksToSave(const TCustomStore& store);

// The whole file: "RDT2", the variant byte, then the body (BlockCount, the
// block records and the exact trailer), LZSS-compressed when asked.
void WriteNative(TStream& out, const std::vector<const TBlock*>& blocks, bool compress);

// Saves through the safe-write routine (qelSafeWrite.h): only a regular
// file is replaced, a failure never damages an existing file and leaves
// nothing behind, a symbolic link is written through. False when the file
// could not be written; `why` then holds the reason ("Cannot write X: No
// space left on device").
bool SaveNativeFile(const std::string& fileName, const std::vector<const TBlock*>& blocks, bool compress,
                    std::string* why = nullptr);

} // namespace velmora::native
