// LZSS encoding for the compressed native file: streams that the reader's
// decoder (window of 4096 zero bytes, written from 4078, matches of 3..18
// bytes, flag bits from the least significant, 1 = literal) expands byte
// for byte. Matches are found through hash chains with lazy matching.
#pragma once

#include "qelClasses.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace velmora::lzss {

// Compresses everything written to it into dest; Finish writes what is
// still pending (the destructor does not: a failed save must not write).
class TLzssWriter : public TStream {
public:
    explicit TLzssWriter(TStream& dest);
    ~TLzssWriter() override;
    std::int64_t Read(void* buffer, std::int64_t count) override; // 0: write-only
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override; // the bytes taken so far
    void Finish();

private:
    struct TState;
    std::unique_ptr<TState> FState;
};

// Convenience for whole buffers.
std::vector<std::uint8_t> Compress(const std::uint8_t* data, std::size_t size);

} // namespace velmora::lzss
