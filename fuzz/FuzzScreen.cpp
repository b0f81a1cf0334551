// The AK Screen reader on arbitrary bytes.
#include "ScreenReader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora;
    TMemoryStream stream(std::vector<std::uint8_t>(data, data + size));
    TBlockList blocks;
    // Nothing read is checked: a run fails only by crashing, and no exception is caught here, so
    // any thrown one ends the fuzzer.
    screen::ReadScreen(stream, "fuzz.dt", screen::TScreenSettings{}, blocks);
    return 0;
}
