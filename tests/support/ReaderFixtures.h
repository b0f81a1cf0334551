// Builders that write the configurable readers' formats from parameters,
// field by field from the record layouts: HEKA Pulse trees with their data
// files, AK Screen records, WinTida files. Shared by the readers' tests,
// the dialog tests and the command-line tests.
#pragma once

#include "TestSupport.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace velmora::test {

// Things in dir that are no regular file, named stem + a suffix: a folder,
// and a named pipe with no writer (a reader that opened it for blocking
// reads would wait for ever).
inline std::vector<std::string> NonRegularFiles(const TempDir& dir, const std::string& stem) {
    const std::string folder = dir.File(stem + ".folder");
    const std::string pipe = dir.File(stem + ".pipe");
    ::mkdir(folder.c_str(), 0700);
    ::mkfifo(pipe.c_str(), 0600);
    return {folder, pipe};
}

// ---------------------------------------------------------------------------
// HEKA Pulse

// A tree: levels with their record sizes, records written depth-first.
class TreeBuilder {
public:
    explicit TreeBuilder(std::vector<std::int32_t> sizes, bool bigEndian = false)
        : FSizes(std::move(sizes)), FBig(bigEndian) {
        const std::string magic = bigEndian ? "Tree" : "eerT";
        Bytes.assign(magic.begin(), magic.end());
        Int(static_cast<std::int32_t>(FSizes.size()));
        for (std::int32_t s : FSizes)
            Int(s);
    }
    void Int(std::int32_t v) {
        std::uint8_t b[4];
        std::memcpy(b, &v, 4);
        if (FBig)
            std::reverse(b, b + 4);
        Bytes.insert(Bytes.end(), b, b + 4);
    }
    // A record of its level's size with the given bytes at offsets, then
    // its child count.
    void Record(int level,
                const std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>>& fields,
                std::int32_t children) {
        std::vector<std::uint8_t> r(
            static_cast<std::size_t>(FSizes[static_cast<std::size_t>(level)]), 0);
        for (const auto& [at, bytes] : fields)
            if (at + bytes.size() <= r.size())
                std::memcpy(r.data() + at, bytes.data(), bytes.size());
        Bytes.insert(Bytes.end(), r.begin(), r.end());
        Int(children);
    }
    std::vector<std::uint8_t> Bytes;

private:
    std::vector<std::int32_t> FSizes;
    bool FBig;
};

template <class T> std::vector<std::uint8_t> Raw(T v) {
    std::vector<std::uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}
inline std::vector<std::uint8_t> Text(const std::string& s) {
    return {s.begin(), s.end()};
}

// A sweep record: data at `offset`, `points` DataPoints, factors, kind.
inline std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>>
SweepFields(std::int32_t points, std::int32_t offset, double factor1 = 1e-12, double factor2 = 1e-4,
            std::uint16_t kind = 5) {
    return {{0, Raw(1.0e9)},
            {8, Raw<std::int32_t>(11)},
            {16, Raw<std::int32_t>(2)},
            {22, Text("Stim")},
            {36, Raw(points)},
            {40, Raw(offset)},
            {48, Raw(factor1)},
            {56, Raw(factor2)},
            {128, Raw(kind)},
            {184, Text("3")},
            {176, Raw(2.5)}};
}

inline std::vector<std::uint8_t> DataFile(int words, int first = 0) {
    std::vector<std::uint8_t> d;
    for (int i = 0; i < words; ++i) {
        const auto v = static_cast<std::int16_t>(first + i * 3 - 100);
        d.push_back(static_cast<std::uint8_t>(v));
        d.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
        d.push_back(0xEE); // the unused half of the word
        d.push_back(0xEE);
    }
    return d;
}

// Root, one group "E1" [3], one series "Cell", sweeps as given.
inline TreeBuilder
OneSeries(const std::vector<std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>>>& sweeps,
          bool big = false, std::int32_t sweepSize = 194) {
    TreeBuilder t({4, 106, 398, sweepSize}, big);
    t.Record(0, {{0, big ? std::vector<std::uint8_t>{0, 8} : Raw<std::int16_t>(8)}}, 1);
    std::int32_t number = 3;
    std::vector<std::uint8_t> n = Raw(number);
    if (big)
        std::reverse(n.begin(), n.end());
    t.Record(1, {{0, Text("E1")}, {94, n}}, 1);
    t.Record(2, {{122, Text("Cell")}}, static_cast<std::int32_t>(sweeps.size()));
    for (const auto& s : sweeps)
        t.Record(3, s, 0);
    return t;
}

// ---------------------------------------------------------------------------
// AK Screen

// One record of 1082 bytes: 501 samples, the interval, 23 parameters, the
// time and the comment as length-prefixed texts.
struct ScreenRecord {
    static constexpr int RecordBytes = 1082, PointCount = 501, ParamCount = 23;

    std::int16_t Samples[PointCount] = {};
    std::int32_t Interval = 100;
    std::int16_t Params[ParamCount] = {};
    std::string Time = "10:30:15";
    std::string Comment = "cell";
    int TimeLength = -1, CommentLength = -1; // -1: the text's own length

    void AppendTo(std::vector<std::uint8_t>& out) const {
        std::uint8_t bytes[RecordBytes] = {};
        std::memcpy(bytes, Samples, sizeof Samples);
        std::memcpy(bytes + 1002, &Interval, 4);
        std::memcpy(bytes + 1006, Params, sizeof Params);
        bytes[1052] =
            static_cast<std::uint8_t>(TimeLength >= 0 ? TimeLength : static_cast<int>(Time.size()));
        std::memcpy(bytes + 1053, Time.data(), std::min<std::size_t>(Time.size(), 8));
        bytes[1061] = static_cast<std::uint8_t>(
            CommentLength >= 0 ? CommentLength : static_cast<int>(Comment.size()));
        std::memcpy(bytes + 1062, Comment.data(), std::min<std::size_t>(Comment.size(), 20));
        out.insert(out.end(), bytes, bytes + sizeof bytes);
    }
};

inline std::string WriteScreenRecords(const TempDir& dir, const std::string& name,
                                      const std::vector<ScreenRecord>& records) {
    std::vector<std::uint8_t> bytes;
    for (const ScreenRecord& r : records)
        r.AppendTo(bytes);
    WriteFileBytes(dir.File(name), bytes);
    return dir.File(name);
}

// ---------------------------------------------------------------------------
// WinTida

struct TidaFile {
    int Channels = 2, Points = 1000, Sweeps = 3;
    std::string Rate = "10000";
    std::string Header = "cal.dat|x|12:30:05|00:10:00|cell 3";
    std::vector<std::string> ChannelUnits{"pA", "nA"};
    std::int64_t CutSamplesAt = -1; // samples written (default all)
    std::string Sig = "TIDA HD90D";

    static std::int16_t Sample(int c, int k, int i) {
        return static_cast<std::int16_t>(c * 10000 + k * 1000 + i % 1000);
    }

    std::vector<std::uint8_t> Bytes() const {
        std::vector<std::uint8_t> b(512 + 128 * static_cast<std::size_t>(Channels), 0);
        auto put16 = [&](std::size_t at, int v) {
            b[at] = static_cast<std::uint8_t>(v);
            b[at + 1] = static_cast<std::uint8_t>(v >> 8);
        };
        put16(0, Channels);
        put16(2, Points);
        put16(8, Sweeps);
        std::memcpy(b.data() + 18, Rate.data(), std::min<std::size_t>(Rate.size(), 22));
        std::memset(b.data() + 245, ' ', 254);
        std::memcpy(b.data() + 245, Header.data(), std::min<std::size_t>(Header.size(), 254));
        std::memcpy(b.data() + 501, Sig.data(), std::min<std::size_t>(Sig.size(), 10));
        for (int c = 0; c < Channels && c < static_cast<int>(ChannelUnits.size()); ++c) {
            const std::size_t at = 512 + 128 * static_cast<std::size_t>(c) + 20;
            b[at] = static_cast<std::uint8_t>(ChannelUnits[static_cast<std::size_t>(c)].size());
            std::memcpy(b.data() + at + 1, ChannelUnits[static_cast<std::size_t>(c)].data(),
                        ChannelUnits[static_cast<std::size_t>(c)].size());
        }
        const std::int64_t all = std::int64_t(Channels) * Points * Sweeps;
        const std::int64_t written = CutSamplesAt >= 0 ? CutSamplesAt : all;
        for (std::int64_t n = 0; n < written; ++n) {
            const int c = static_cast<int>(n % Channels);
            const std::int64_t rest = n / Channels;
            const auto v =
                Sample(c, static_cast<int>(rest / Points), static_cast<int>(rest % Points));
            b.push_back(static_cast<std::uint8_t>(v));
            b.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
        }
        return b;
    }
};

// A valid WinTida file exactly one Screen record long: 512 + 128 + 2 x 221
// bytes, one channel of one sweep of 221 points.
inline TidaFile OneScreenRecordLongTida() {
    TidaFile f;
    f.Channels = 1;
    f.Points = 221;
    f.Sweeps = 1;
    f.ChannelUnits = {"pA"};
    return f;
}

} // namespace velmora::test
