// Reading the native data file ("RDT2"): every field of every block and
// trace as the model keeps them, plain or LZSS-compressed. Qt-free, so it is
// tested and fuzzed without a display; rdnative.dlr wraps it.
#pragma once

#include "qelTypes.h"

#include <string>

namespace velmora::native {

// "Velmora data files (*.vmr)|*.vmr"
std::string FilterText();

// Appends the file's blocks. False when it does not start with "RDT2" (an
// empty file included), and for a name that is not a regular file.
// A damaged or cut trace ends the read (the trace is dropped, the traces
// and blocks before it are kept, True), as do fewer blocks than announced,
// a cut or damaged block field (that block is not kept) and a trace beyond
// the read budget; each reports the file truncated once, naming fileName.
bool ReadNative(TStream& file, TBlockList& blocks, const std::string& fileName = {});
bool ReadNative(const std::string& fileName, TBlockList& blocks);

} // namespace velmora::native
