// The WinTida reader on arbitrary bytes.
#include "TidaReader.h"

#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora;
    fuzz::QuietMessages(); // truncated files are reported
    TMemoryStream stream(std::vector<std::uint8_t>(data, data + size));
    TBlockList blocks;
    try {
        tida::ReadTida(stream, "fuzz.tda", tida::TTidaSettings{}, blocks);
    } catch (const Exception&) {
        // a header that is no number or no time: the store counts a refusal
    }
    return 0;
}
