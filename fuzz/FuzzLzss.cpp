// The LZSS decoder on arbitrary bytes: every byte sequence is a stream, and
// expanding it whole (Decompress) and pulling it in pieces (TLzssReader)
// must give the same bytes, without over-reading or over-writing anything.
#include "LZW.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora;
    const std::vector<std::uint8_t> input(data, data + size);

    TMemoryStream source(input);
    TMemoryStream whole;
    if (!lzss::Decompress(source, whole))
        std::abort();

    // Piece sizes follow the input's first byte, so the fuzzer also varies
    // where the reads end against groups and blocks.
    TMemoryStream pullSource(input);
    lzss::TLzssReader reader(pullSource);
    const std::int64_t basePiece = size > 0 ? 1 + data[0] % 61 : 1;
    std::vector<std::uint8_t> pulled;
    std::vector<std::uint8_t> piece(static_cast<std::size_t>(basePiece) * 700);
    for (int round = 0;; ++round) {
        // Mostly small pieces, now and then one across many groups.
        const std::int64_t want = round % 5 == 4 ? basePiece * 700 : basePiece;
        const std::int64_t got = reader.Read(piece.data(), want);
        if (got < 0 || got > want)
            std::abort();
        pulled.insert(pulled.end(), piece.begin(), piece.begin() + got);
        if (reader.Position() != static_cast<std::int64_t>(pulled.size()))
            std::abort();
        if (got < want)
            break;
    }
    if (pulled != whole.Bytes() || reader.Read(piece.data(), 1) != 0)
        std::abort();
    return 0;
}
