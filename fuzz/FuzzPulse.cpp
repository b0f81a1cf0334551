// The Pulse reader on arbitrary bytes: the input is the tree, and also the
// data file its sweeps point into.
#include "PulseReader.h"

#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora;
    fuzz::QuietMessages();
    TMemoryStream tree(std::vector<std::uint8_t>(data, data + size));
    TMemoryStream samples(std::vector<std::uint8_t>(data, data + size));
    TBlockList blocks;
    TBlock* last = nullptr;
    pulse::ReadPulse(tree, samples, "fuzz.pul", pulse::TPulseSettings{}, blocks, last);
    return 0;
}
