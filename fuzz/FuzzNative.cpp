// The native reader on arbitrary bytes, plain and compressed.
#include "NativeReader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora;
    TMemoryStream stream(std::vector<std::uint8_t>(data, data + size));
    TBlockList blocks;
    try {
        native::ReadNative(stream, blocks);
    } catch (const Exception&) {
        // damaged block fields: the store counts this as a refusal
    }
    return 0;
}
