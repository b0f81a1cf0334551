// The native reader on arbitrary bytes, plain and compressed: it must take,
// refuse or raise, never crash, over-read or allocate beyond its read budget.
#include "NativeReader.h"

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
        native::ReadNative(stream, blocks, "fuzz.vmr");
    } catch (const Exception&) {
        // damaged block fields: the store counts this as a refusal
    }
    return 0;
}
