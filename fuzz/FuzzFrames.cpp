// The frames file reader on arbitrary text: it either replaces the frames
// with what a valid text lists, or raises and leaves them as they were.
#include "FramesFile.h"
#include "qelSysUtils.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora;
    TFrames frames;
    frames.AddFrame(NewFrameTrace(3));
    const std::string before = FramesFileText(frames);
    try {
        ReadFramesText(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.frs", 3,
                       frames);
        // What was read writes back as a text that reads the same.
        TFrames again;
        ReadFramesText(FramesFileText(frames), "again.frs", 3, again);
        if (FramesFileText(again) != FramesFileText(frames))
            std::abort();
    } catch (const Exception&) {
        if (FramesFileText(frames) != before)
            std::abort(); // a refused text must leave the frames alone
    }
    return 0;
}
