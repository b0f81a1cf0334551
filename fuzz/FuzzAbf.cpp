// The ABF reader on arbitrary bytes: it must take, refuse or raise, never
// crash, over-read or allocate beyond what the bytes can hold.
#include "AbfReader.h"

#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora;
    fuzz::QuietMessages();
    TMemoryStream stream(std::vector<std::uint8_t>(data, data + size));
    TBlockList blocks;
    try {
        abf::ReadAbf(stream, blocks);
    } catch (const Exception&) {
        // refused: the store counts a raising reader as one that said no
    }
    return 0;
}
