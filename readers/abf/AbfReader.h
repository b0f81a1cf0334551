// Reading Axon Binary Files (version-1 header layout, and the older pCLAMP
// data files recognised by their first four bytes) into blocks: one block
// per recorded channel, one trace per episode. Qt-free, so it is tested and
// fuzzed without a display; rdabf.dlr wraps it in the reader contract.
#pragma once

#include "qelTypes.h"

#include <string>

namespace velmora::abf {

// "Axon Binary files (*.abf;*.dat)|*.abf;*.dat"
std::string FilterText();

// Appends the file's blocks. False when the file is no Axon Binary File (its
// signature, file type or header is not there); True when it is, also when
// it is damaged (then a message has been shown and what could be read is
// kept). A header whose episode or channel count is zero, or whose start
// time is no time of day, raises (the host counts that as a refusal).
bool ReadAbf(const std::string& fileName, TBlockList& blocks);
// The same from a stream of known size (the fuzzer's memory stream).
bool ReadAbf(TStream& file, TBlockList& blocks);

} // namespace velmora::abf
