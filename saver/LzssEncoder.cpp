// The LZSS encoder of the compressed native file.
//
// The decoder's window is a ring that starts as 4096 zero bytes written from
// position 4078. Seen linearly, the data are those 4096 zeros followed by the
// input; a match at input byte n may start at any earlier byte of that
// sequence no more than 4096 back (it may overlap the bytes it produces),
// and its ring position is (4078 + start) mod 4096. The encoder keeps a
// sliding buffer of that sequence (the window plus a chunk of input, so
// memory stays bounded whatever the size of the input).
//
// Matches are found through hash chains. Sampled signals repeat short byte
// strings very often (the high byte of a quiet int16 trace hardly changes),
// so the chain of one 3-byte prefix can hold hundreds of positions and the
// longest match hides deep in it. Each position is therefore also chained
// under longer prefixes: the search walks the chain of the longest prefix
// first, and a shorter one only for the lengths the longer one cannot give.
//
// Parsing is lazy: a match is deferred by one byte when the next byte starts
// one that is longer by enough to pay for the literal. What is enough
// depends on how well the data compress (a 9-bit literal is cheap beside
// noise, dear beside a near-constant trace), so the encoder keeps a running
// count of bits per byte.
//
// Output depends only on the bytes written, never on how they were split
// into Write calls: matches are searched only when a full match length of
// lookahead is buffered, or at Finish.
#include "LzssEncoder.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace velmora::lzss {

namespace {

constexpr int WindowSize = 4096;
constexpr int MinMatch = 3;
constexpr int MaxMatch = 18;
constexpr int StartPosition = WindowSize - MaxMatch;
// A search at position n and the lazy look at n + 1 both need a full match
// length after them.
constexpr int Lookahead = MaxMatch + 1;

// The prefixes that positions are chained under, shortest first, and how
// many candidates each search tries in each chain.
constexpr int Levels = 3;
constexpr int KeyLength[Levels] = {3, 5, 8};
constexpr int ChainDepth[Levels] = {48, 48, 256};

// The hash tables of the longer prefixes can be smaller: their chains are
// short, and a collision costs one byte comparison.
constexpr int HashBits[Levels] = {15, 12, 12};
// Where each level's heads start in the one table of all heads.
constexpr auto HeadOffset = [] {
    std::array<std::size_t, Levels + 1> offsets{};
    for (int level = 0; level < Levels; ++level)
        offsets[level + 1] = offsets[level] + (std::size_t(1) << HashBits[level]);
    return offsets;
}();
constexpr std::size_t HeadCount = HeadOffset[Levels];
// The shortest prefix is that of the shortest match (its chain alone tells
// whether a position has a match at all); a prefix is hashed from one word.
static_assert(KeyLength[0] == MinMatch && KeyLength[Levels - 1] <= 8);
// Twice the window, so a link is never overwritten while it can still name
// a position within reach.
constexpr std::uint32_t ChainSize = 2 * WindowSize;
constexpr std::uint32_t ChainMask = ChainSize - 1;
// Marks an empty hash head: always further back than the window.
constexpr std::uint32_t NoPosition = 0x80000000u;

constexpr int LiteralBits = 9, MatchBits = 17;

constexpr std::int64_t ChunkSize = 1 << 16;
constexpr std::int64_t BufferCapacity = WindowSize + ChunkSize + Lookahead;
// Match comparison reads three words from the last position.
constexpr std::size_t ReadSlack = 32;

constexpr std::size_t OutputBlock = 32000;
constexpr std::size_t MaxGroupBytes = 1 + 8 * 2;

inline std::uint64_t Load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Where the chain of the prefix that word starts with begins, in Heads.
inline std::size_t HeadIndex(std::uint64_t word, int level) {
    const int key = KeyLength[level];
    const std::uint64_t masked = key >= 8 ? word : word & ((std::uint64_t(1) << (8 * key)) - 1);
    return HeadOffset[level] + ((masked * 0x9E3779B97F4A7C15ull) >> (64 - HashBits[level]));
}

// Length of the common prefix of a and b, at most limit (<= 24).
inline int CommonLength(const std::uint8_t* a, const std::uint8_t* b, int limit) {
    for (int offset = 0; offset < limit; offset += 8) {
        const std::uint64_t diff = Load64(a + offset) ^ Load64(b + offset);
        if (diff != 0)
            return std::min(limit, offset + (__builtin_ctzll(diff) >> 3));
    }
    return limit;
}

// Appends to a vector that already has room for the whole result.
class TVectorStream : public TStream {
public:
    explicit TVectorStream(std::vector<std::uint8_t>& bytes) : FBytes(bytes) {}
    std::int64_t Read(void*, std::int64_t) override { return 0; }
    std::int64_t Write(const void* buffer, std::int64_t count) override {
        const auto* p = static_cast<const std::uint8_t*>(buffer);
        FBytes.insert(FBytes.end(), p, p + count);
        return count;
    }
    std::int64_t Seek(std::int64_t, TSeekOrigin) override {
        return static_cast<std::int64_t>(FBytes.size());
    }

private:
    std::vector<std::uint8_t>& FBytes;
};

} // namespace

struct TLzssWriter::TState {
    explicit TState(TStream& dest)
        : Dest(dest), Buffer(BufferCapacity + ReadSlack), Heads(HeadCount, NoPosition),
          Links(Levels * ChainSize, NoPosition), Out(OutputBlock + MaxGroupBytes) {}

    TStream& Dest;

    // Buffer[i] is byte Base + i of the sequence (4096 zeros, then the
    // input); it holds Base .. End - 1. Cur is the first byte not yet
    // encoded; InsertNext the first position not yet in the hash chains.
    std::vector<std::uint8_t> Buffer;
    std::int64_t Base = 0, End = WindowSize, Cur = WindowSize, InsertNext = 0;
    // The heads and links of each level's chains. They hold positions
    // modulo 2^32: every candidate is checked for distance and compared
    // byte by byte, so a stale link costs a comparison, never a wrong match.
    std::vector<std::uint32_t> Heads, Links;
    // A match found at Cur, kept while the lazy look is pending.
    bool HavePending = false;
    int PendingLength = 0, PendingDistance = 0;
    // Bits written for the bytes taken lately, and what a deferred match
    // must gain over the one it replaces.
    std::int64_t RecentBits = 0, RecentBytes = 0;
    int LazyGain = 1;

    std::vector<std::uint8_t> Out;
    std::size_t OutFill = 0, FlagPos = 0;
    unsigned Flags = 0;
    int Items = 0;

    std::int64_t Taken = 0;
    bool Finished = false;

    const std::uint8_t* At(std::int64_t position) const {
        return Buffer.data() + (position - Base);
    }
    void InsertUpTo(std::int64_t position);
    bool HasPrefixMatch(const std::uint8_t* here, std::uint32_t pos, std::uint32_t candidate) const;
    int FindMatch(std::int64_t position, int atLeast, int& distance);
    void Encode(bool finishing);
    void Slide();
    void Literal(std::uint8_t c) {
        if (Items == 0) {
            FlagPos = OutFill++;
            Flags = 0;
        }
        Flags |= 1u << Items;
        Out[OutFill++] = c;
        RecentBits += LiteralBits;
        RecentBytes += 1;
        EndItem();
    }
    void Match(std::int64_t position, int length, int distance);
    void UpdateLazyGain();
    void EndItem() {
        if (++Items == 8)
            EndGroup();
    }
    void EndGroup();
    void FlushOutput();
};

void TLzssWriter::TState::InsertUpTo(std::int64_t position) {
    for (; InsertNext < position; ++InsertNext) {
        const std::uint64_t word = Load64(At(InsertNext));
        const auto p = static_cast<std::uint32_t>(InsertNext);
#pragma GCC unroll 4
        for (int level = 0; level < Levels; ++level) {
            if (InsertNext + KeyLength[level] > End)
                break; // too near the end to start a match this long
            std::uint32_t& head = Heads[HeadIndex(word, level)];
            Links[level * ChainSize + (p & ChainMask)] = head;
            head = p;
        }
    }
}

// Every match starts with a 3-byte prefix: when the chain of that prefix
// holds no position within the window that really starts with it, there is
// no match at all. Noise mostly ends here, before the longer chains are
// walked.
bool TLzssWriter::TState::HasPrefixMatch(const std::uint8_t* here, std::uint32_t pos,
                                         std::uint32_t candidate) const {
    const std::uint32_t* links = Links.data();
    constexpr std::uint64_t PrefixMask = (std::uint64_t(1) << (8 * MinMatch)) - 1;
    const std::uint64_t prefix = Load64(here) & PrefixMask;
    std::uint32_t lastDistance = 0;
    for (int chain = ChainDepth[0]; chain > 0; --chain) {
        const std::uint32_t d = pos - candidate;
        if (d > WindowSize || d <= lastDistance)
            return false;
        if ((Load64(here - d) & PrefixMask) == prefix)
            return true;
        lastDistance = d;
        candidate = links[candidate & ChainMask];
    }
    return false;
}

// The longest match at position that is longer than atLeast (0 if none).
// Chains position in on the way: the heads it replaces start the search.
int TLzssWriter::TState::FindMatch(std::int64_t position, int atLeast, int& distance) {
    InsertUpTo(position);
    const int limit = static_cast<int>(std::min<std::int64_t>(MaxMatch, End - position));
    const std::uint8_t* here = At(position);
    const std::uint64_t word = Load64(here);
    const auto pos = static_cast<std::uint32_t>(position);
    // A position without a 3-byte match is left out of the longer chains:
    // in noise that saves most of the work, and a later copy of its prefix
    // still finds it through the 3-byte chain.
    std::uint32_t first[Levels];
    std::uint32_t& head = Heads[HeadIndex(word, 0)];
    first[0] = limit >= KeyLength[0] ? head : NoPosition;
    if (limit >= KeyLength[0]) {
        Links[pos & ChainMask] = head;
        head = pos;
    }
    InsertNext = position + 1;
    const std::uint64_t nextWord = Load64(here + 1);
    if (!HasPrefixMatch(here, pos, first[0])) {
        // The next position is likely to be noise as well.
        __builtin_prefetch(&Heads[HeadIndex(nextWord, 0)], 1);
        return 0;
    }
#pragma GCC unroll 4
    for (int level = 1; level < Levels; ++level) {
        if (KeyLength[level] > limit) {
            first[level] = NoPosition;
            continue;
        }
        std::uint32_t& levelHead = Heads[HeadIndex(word, level)];
        first[level] = levelHead;
        Links[level * ChainSize + (pos & ChainMask)] = levelHead;
        levelHead = pos;
    }
    // The next position's heads are fetched while this one is searched.
#pragma GCC unroll 4
    for (int level = 0; level < Levels; ++level)
        __builtin_prefetch(&Heads[HeadIndex(nextWord, level)], 1);
    int best = std::max(atLeast, MinMatch - 1);
    int found = 0;
    for (int level = Levels - 1; level >= 0; --level) {
        if (KeyLength[level] > limit)
            continue;
        // Longer matches are the longer prefixes' business.
        const int enough = level + 1 < Levels ? std::min(limit, KeyLength[level + 1] - 1) : limit;
        if (best >= enough)
            break;
        const std::uint32_t* links = Links.data() + level * ChainSize;
        std::uint32_t candidate = first[level];
        std::uint32_t lastDistance = 0;
        for (int chain = ChainDepth[level]; chain > 0; --chain) {
            const std::uint32_t d = pos - candidate;
            // Links only lead further back; anything else is a stale entry.
            if (d > WindowSize || d <= lastDistance)
                break;
            const std::uint8_t* there = here - d;
            // The byte that would make this candidate better than the best
            // so far decides most candidates at once.
            if (there[best] == here[best]) {
                const int length = CommonLength(there, here, limit);
                if (length > best) {
                    best = length;
                    found = length;
                    distance = static_cast<int>(d);
                    if (length >= enough)
                        break;
                }
            }
            lastDistance = d;
            candidate = links[candidate & ChainMask];
        }
    }
    return found;
}

void TLzssWriter::TState::Encode(bool finishing) {
    const std::int64_t stop = finishing ? End : End - MaxMatch;
    while (Cur < stop) {
        if (!HavePending && InsertNext == Cur && End - Cur >= MaxMatch) {
            // Noise: nothing within the window shares even the hash of the
            // next three bytes, so the byte goes out as a literal right here.
            const std::uint8_t* here = At(Cur);
            const std::uint64_t word = Load64(here);
            std::uint32_t& head = Heads[HeadIndex(word, 0)];
            const auto pos = static_cast<std::uint32_t>(Cur);
            if (pos - head > WindowSize) {
                Links[pos & ChainMask] = head;
                head = pos;
                __builtin_prefetch(&Heads[HeadIndex(Load64(here + 1), 0)], 1);
                InsertNext = ++Cur;
                Literal(*here);
                continue;
            }
        }
        if (!HavePending) {
            PendingLength = FindMatch(Cur, 0, PendingDistance);
            HavePending = true;
        }
        if (PendingLength < MinMatch) {
            Literal(*At(Cur));
            ++Cur;
            HavePending = false;
            continue;
        }
        if (Cur + 1 < End) {
            int nextDistance = 0;
            const int next = FindMatch(Cur + 1, PendingLength + LazyGain - 1, nextDistance);
            if (next > 0) {
                // The byte here goes out alone and the longer match waits
                // for its own look ahead.
                Literal(*At(Cur));
                ++Cur;
                PendingLength = next;
                PendingDistance = nextDistance;
                continue;
            }
        }
        Match(Cur, PendingLength, PendingDistance);
        Cur += PendingLength;
        HavePending = false;
    }
}

// Keeps the window before Cur and the bytes not yet encoded.
void TLzssWriter::TState::Slide() {
    const std::int64_t keepFrom = std::min(Cur - WindowSize, InsertNext);
    const std::int64_t shift = keepFrom - Base;
    if (shift <= 0)
        return;
    std::memmove(Buffer.data(), Buffer.data() + shift, static_cast<std::size_t>(End - keepFrom));
    Base = keepFrom;
}

void TLzssWriter::TState::Match(std::int64_t position, int length, int distance) {
    if (Items == 0) {
        FlagPos = OutFill++;
        Flags = 0;
    }
    const auto ring =
        static_cast<unsigned>((StartPosition + position - distance) & (WindowSize - 1));
    Out[OutFill++] = static_cast<std::uint8_t>(ring & 0xFF);
    Out[OutFill++] =
        static_cast<std::uint8_t>(((ring >> 8) << 4) | static_cast<unsigned>(length - MinMatch));
    RecentBits += MatchBits;
    RecentBytes += length;
    EndItem();
}

// Deferring a match of length L for one of length L2 at the next byte costs
// a literal and covers 1 + L2 - L bytes more, which pays when those bytes
// would cost more than a literal at the recent bits per byte.
void TLzssWriter::TState::UpdateLazyGain() {
    LazyGain = static_cast<int>(
        std::clamp<std::int64_t>(LiteralBits * RecentBytes / RecentBits, 1, MaxMatch));
    RecentBits /= 2;
    RecentBytes /= 2;
}

void TLzssWriter::TState::EndGroup() {
    Out[FlagPos] = static_cast<std::uint8_t>(Flags);
    Items = 0;
    if (RecentBytes >= 8192)
        UpdateLazyGain();
    if (OutFill >= OutputBlock)
        FlushOutput();
}

void TLzssWriter::TState::FlushOutput() {
    Dest.WriteBuffer(Out.data(), static_cast<std::int64_t>(OutFill));
    OutFill = 0;
}

TLzssWriter::TLzssWriter(TStream& dest) : FState(std::make_unique<TState>(dest)) {}

TLzssWriter::~TLzssWriter() = default;

std::int64_t TLzssWriter::Read(void*, std::int64_t) {
    return 0;
}

std::int64_t TLzssWriter::Write(const void* buffer, std::int64_t count) {
    TState& s = *FState;
    if (s.Finished || count <= 0)
        return 0;
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        std::int64_t space = BufferCapacity - (s.End - s.Base);
        if (space == 0) {
            s.Encode(false);
            s.Slide();
            space = BufferCapacity - (s.End - s.Base);
        }
        const std::int64_t n = std::min(space, count - done);
        std::memcpy(s.Buffer.data() + (s.End - s.Base), in + done, static_cast<std::size_t>(n));
        s.End += n;
        done += n;
    }
    s.Taken += count;
    return count;
}

std::int64_t TLzssWriter::Seek(std::int64_t offset, TSeekOrigin origin) {
    const std::int64_t taken = FState->Taken;
    // Asking where the stream stands is all that works; it cannot move.
    const bool stays = origin == TSeekOrigin::soBeginning ? offset == taken : offset == 0;
    return stays ? taken : -1;
}

void TLzssWriter::Finish() {
    TState& s = *FState;
    if (s.Finished)
        return;
    s.Finished = true;
    s.Encode(true);
    if (s.Items > 0) {
        s.Out[s.FlagPos] = static_cast<std::uint8_t>(s.Flags);
        s.Items = 0;
    }
    s.FlushOutput();
}

std::vector<std::uint8_t> Compress(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> result;
    // At worst every byte is a literal with its flag bit.
    result.reserve(size + size / 8 + MaxGroupBytes);
    TVectorStream dest(result);
    TLzssWriter writer(dest);
    writer.Write(data, static_cast<std::int64_t>(size));
    writer.Finish();
    return result;
}

} // namespace velmora::lzss
