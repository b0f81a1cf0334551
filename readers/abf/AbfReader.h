// Reading Axon Binary Files (version-1 header layout, and the older pCLAMP
// data files recognised by their first four bytes) into blocks: one block
// per recorded channel, one trace per episode. Qt-free, so it is tested and
// fuzzed without a display; rdabf.dlr wraps it in the reader contract.
#pragma once

#include "qelTypes.h"

#include <memory>
#include <string>

namespace velmora::abf {

// "Axon Binary files (*.abf;*.dat)|*.abf;*.dat"
std::string FilterText();

// Appends the file's blocks. False when the file is no Axon Binary File (its
// signature, file type or header is not there; an empty file, a folder, a
// device or a pipe); True when it is, also when it is damaged (then a
// message has been shown and what could be read is kept). A header the
// reader cannot use (no channels or episodes, too many channels, a wrong
// sequence entry, data format or sampling interval, variable-length sweeps
// without their synch array) is reported and nothing is appended. Every
// message names the file: "NAME: text". A date or time field that is no
// date or time gives traces without a recording date, never a refusal.
//
// A file that holds fewer samples than the header says were acquired keeps
// the samples it holds and is reported once: "File is truncated: N of M
// samples read."; so is one that ends before a read of its samples does
// (it shrank while it was read): the traces keep what was read, no more.
// The read never allocates more than TReadBudget allows for the file's size
// (16 times its size plus 64 MiB): a header whose counts would pass that
// (millions of one-sample episodes) is read up to the episode that would
// pass it, as if the file ended there, and reported as truncated the same
// way.
//
// A channel recorded alone whose samples are kept as stored (int16 with
// its scale, or float) keeps them where they lie in the file, mapped, not
// copied: opening costs no read of the samples and no memory for them.
bool ReadAbf(const std::string& fileName, TBlockList& blocks);
// The same from a stream of known size (the fuzzer's memory stream);
// `fileName` names the file in the messages; `mapping`, when given, is the
// same file mapped, where the samples may stay.
bool ReadAbf(TStream& file, TBlockList& blocks, const std::string& fileName = {},
             const std::shared_ptr<TFileMapping>& mapping = nullptr);

} // namespace velmora::abf
