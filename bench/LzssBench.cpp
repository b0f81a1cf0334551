// LZSS encoding and decoding of the saver and the native reader, against the
// plain coders of the format measured side by side in the same run:
// - the classic greedy LZSS encoder with a binary search tree of the window
//   (window 4096, lengths 3..18, a zero-filled window written from 4078), as
//   published in the 1989 public-domain description of the algorithm;
// - a byte-at-a-time decoder with a ring window and a fetch and an emit
//   routine per byte.
// Data: (a) the int16 samples of a 64 MB recording (noise, slow waves,
// spikes, current steps), (b) 8 MB of random bytes. Targets: our stream no
// larger than the classic one, encoding at least 4x and decoding at least 2x
// the speed of the plain coders. Every stream is decoded by both decoders and
// compared with its input.
#include "LZW.h"
#include "LzssEncoder.h"

#include "qelClasses.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

using namespace velmora;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int N = 4096;          // window
constexpr int F = 18;            // longest match
constexpr int Threshold = 2;     // a match must be longer than this
constexpr int Nil = N;           // no node
constexpr int BlockSize = 32000; // the format's input and output buffers

// The classic encoder: every window position is a node of a binary search
// tree (256 trees, one per first byte), ordered by the 18 bytes that start
// there; inserting the current position finds the longest match on the way.
class TClassicEncoder {
public:
    Bytes Encode(const Bytes& input);

private:
    void InsertNode(int r);
    void DeleteNode(int p);

    std::vector<std::uint8_t> FText = std::vector<std::uint8_t>(N + F - 1);
    std::vector<int> FLeft = std::vector<int>(N + 1), FRight = std::vector<int>(N + 257),
                     FParent = std::vector<int>(N + 1);
    int FMatchPosition = 0, FMatchLength = 0;
};

void TClassicEncoder::InsertNode(int r) {
    const std::uint8_t* key = &FText[static_cast<std::size_t>(r)];
    int cmp = 1;
    int p = N + 1 + key[0];
    FRight[r] = FLeft[r] = Nil;
    FMatchLength = 0;
    for (;;) {
        if (cmp >= 0) {
            if (FRight[p] == Nil) {
                FRight[p] = r;
                FParent[r] = p;
                return;
            }
            p = FRight[p];
        } else {
            if (FLeft[p] == Nil) {
                FLeft[p] = r;
                FParent[r] = p;
                return;
            }
            p = FLeft[p];
        }
        int i = 1;
        for (; i < F; ++i)
            if ((cmp = key[i] - FText[static_cast<std::size_t>(p + i)]) != 0)
                break;
        if (i > FMatchLength) {
            FMatchPosition = p;
            if ((FMatchLength = i) >= F)
                break;
        }
    }
    // An equal string: the new position replaces the old one in the tree.
    FParent[r] = FParent[p];
    FLeft[r] = FLeft[p];
    FRight[r] = FRight[p];
    FParent[FLeft[p]] = r;
    FParent[FRight[p]] = r;
    if (FRight[FParent[p]] == p)
        FRight[FParent[p]] = r;
    else
        FLeft[FParent[p]] = r;
    FParent[p] = Nil;
}

void TClassicEncoder::DeleteNode(int p) {
    if (FParent[p] == Nil)
        return;
    int q;
    if (FRight[p] == Nil) {
        q = FLeft[p];
    } else if (FLeft[p] == Nil) {
        q = FRight[p];
    } else {
        q = FLeft[p];
        if (FRight[q] != Nil) {
            do
                q = FRight[q];
            while (FRight[q] != Nil);
            FRight[FParent[q]] = FLeft[q];
            FParent[FLeft[q]] = FParent[q];
            FLeft[q] = FLeft[p];
            FParent[FLeft[p]] = q;
        }
        FRight[q] = FRight[p];
        FParent[FRight[p]] = q;
    }
    FParent[q] = FParent[p];
    if (FRight[FParent[p]] == p)
        FRight[FParent[p]] = q;
    else
        FLeft[FParent[p]] = q;
    FParent[p] = Nil;
}

Bytes TClassicEncoder::Encode(const Bytes& input) {
    Bytes out;
    out.reserve(input.size() + input.size() / 8 + 16);
    std::size_t next = 0;
    const auto getByte = [&]() -> int { return next < input.size() ? input[next++] : -1; };

    for (int i = N + 1; i <= N + 256; ++i)
        FRight[i] = Nil;
    for (int i = 0; i < N; ++i)
        FParent[i] = Nil;
    std::uint8_t group[17];
    int groupFill = 1;
    unsigned mask = 1;
    group[0] = 0;
    int s = 0, r = N - F;
    std::fill(FText.begin(), FText.begin() + r, 0);
    int len = 0;
    for (int c; len < F && (c = getByte()) >= 0; ++len)
        FText[static_cast<std::size_t>(r + len)] = static_cast<std::uint8_t>(c);
    if (len == 0)
        return out;
    for (int i = 1; i <= F; ++i)
        InsertNode(r - i);
    InsertNode(r);
    do {
        if (FMatchLength > len)
            FMatchLength = len;
        if (FMatchLength <= Threshold) {
            FMatchLength = 1;
            group[0] = static_cast<std::uint8_t>(group[0] | mask);
            group[groupFill++] = FText[static_cast<std::size_t>(r)];
        } else {
            group[groupFill++] = static_cast<std::uint8_t>(FMatchPosition);
            group[groupFill++] = static_cast<std::uint8_t>(((FMatchPosition >> 4) & 0xF0) |
                                                           (FMatchLength - (Threshold + 1)));
        }
        if ((mask <<= 1) == 0x100) {
            out.insert(out.end(), group, group + groupFill);
            group[0] = 0;
            groupFill = 1;
            mask = 1;
        }
        const int lastMatchLength = FMatchLength;
        int i = 0;
        for (int c; i < lastMatchLength && (c = getByte()) >= 0; ++i) {
            DeleteNode(s);
            FText[static_cast<std::size_t>(s)] = static_cast<std::uint8_t>(c);
            if (s < F - 1)
                FText[static_cast<std::size_t>(s + N)] = static_cast<std::uint8_t>(c);
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            InsertNode(r);
        }
        while (i++ < lastMatchLength) {
            DeleteNode(s);
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            if (--len)
                InsertNode(r);
        }
    } while (len > 0);
    if (groupFill > 1)
        out.insert(out.end(), group, group + groupFill);
    return out;
}

// The format's decoder as it is described: blocks in and out, and one
// fetch, one emit and one ring store per byte.
class TPlainDecoder {
public:
    TPlainDecoder(TStream& source, TStream& dest) : FSource(source), FDest(dest) {}
    void Run();

private:
    int Fetch() {
        if (FInPos >= FInFill) {
            const std::int64_t n = FSource.Read(FIn.data(), BlockSize);
            if (n <= 0)
                return -1;
            FInFill = static_cast<int>(n);
            FInPos = 0;
        }
        return FIn[static_cast<std::size_t>(FInPos++)];
    }
    void Emit(std::uint8_t c) {
        FOut[static_cast<std::size_t>(FOutPos++)] = c;
        if (FOutPos == BlockSize) {
            FDest.Write(FOut.data(), BlockSize);
            FOutPos = 0;
        }
    }

    TStream& FSource;
    TStream& FDest;
    std::vector<std::uint8_t> FIn = std::vector<std::uint8_t>(BlockSize);
    std::vector<std::uint8_t> FOut = std::vector<std::uint8_t>(BlockSize);
    std::vector<std::uint8_t> FWindow = std::vector<std::uint8_t>(N);
    int FInPos = BlockSize, FInFill = BlockSize, FOutPos = 0;
};

void TPlainDecoder::Run() {
    unsigned flags = 0;
    unsigned r = N - F;
    for (;;) {
        flags >>= 1;
        if ((flags & 0xFF00) == 0) {
            const int c = Fetch();
            if (c < 0)
                break;
            flags = static_cast<unsigned>(c) | 0xFF00;
        }
        int c = Fetch();
        if (c < 0)
            break;
        if (flags & 1) {
            FWindow[r] = static_cast<std::uint8_t>(c);
            r = (r + 1) & (N - 1);
            Emit(static_cast<std::uint8_t>(c));
            continue;
        }
        const int d = Fetch();
        if (d < 0)
            break;
        const unsigned p = static_cast<unsigned>(c) | ((static_cast<unsigned>(d) & 0xF0) << 4);
        const unsigned length = (static_cast<unsigned>(d) & 0x0F) + Threshold + 1;
        for (unsigned k = 0; k < length; ++k) {
            const std::uint8_t b = FWindow[(p + k) & (N - 1)];
            FWindow[r] = b;
            r = (r + 1) & (N - 1);
            Emit(b);
        }
    }
    FDest.Write(FOut.data(), FOutPos);
}

// The int16 samples of a recording, trace after trace, as the native file
// stores them: membrane potential under current steps (a leaky
// integrate-and-fire cell with spikes, riding on slow waves) and the
// injected current, 20 kHz, 10 s a trace, with the noise of a real amplifier.
Bytes Recording(std::size_t bytes) {
    constexpr int TracePoints = 200000;
    constexpr double DtMs = 0.05;
    constexpr double VmPerCount = 10.0 / 32768 / 0.01;   // mV
    constexpr double ImPerCount = 10.0 / 32768 / 0.0005; // pA
    std::mt19937 random(20261212);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<std::int16_t> samples(bytes / 2);
    std::vector<double> current(TracePoints);
    std::size_t at = 0;
    for (int sweep = 0; at < samples.size(); ++sweep) {
        const double amplitude = -100 + 50.0 * (sweep % 12);
        const double waveHz = 0.5 + 0.25 * (sweep % 7);
        const auto quantise = [](double value, double perCount) {
            return static_cast<std::int16_t>(
                std::clamp(std::lround(value / perCount), -32768L, 32767L));
        };
        for (int i = 0; i < TracePoints; ++i) {
            const double t = i * DtMs;
            current[static_cast<std::size_t>(i)] =
                (std::fmod(t, 1000) >= 200 && std::fmod(t, 1000) < 700) ? amplitude : 0;
        }
        double v = -70, spikeAt = -1;
        for (int i = 0; i < TracePoints && at < samples.size(); ++i) {
            const double t = i * DtMs;
            const double slow = 4 * std::sin(2 * std::numbers::pi * waveHz * t / 1000) +
                                1.5 * std::sin(2 * std::numbers::pi * 0.13 * t / 1000 + sweep);
            const double rest = -70 + slow;
            if (spikeAt >= 0) {
                spikeAt += DtMs;
                if (spikeAt < 0.3)
                    v = -50 + 80 * spikeAt / 0.3;
                else if (spikeAt < 1.2)
                    v = 30 - 105 * (spikeAt - 0.3) / 0.9;
                else
                    spikeAt = -1;
            }
            if (spikeAt < 0) {
                v += DtMs * (-(v - rest) + 100 * current[static_cast<std::size_t>(i)] / 1000) / 20;
                if (v >= -50)
                    spikeAt = 0;
            }
            samples[at++] = quantise(v + 0.15 * noise(random), VmPerCount);
        }
        for (int i = 0; i < TracePoints && at < samples.size(); ++i)
            samples[at++] =
                quantise(current[static_cast<std::size_t>(i)] + 0.3 * noise(random), ImPerCount);
    }
    Bytes out(bytes);
    std::memcpy(out.data(), samples.data(), samples.size() * 2);
    return out;
}

Bytes RandomBytes(std::size_t bytes) {
    std::mt19937_64 random(4242);
    Bytes out(bytes);
    for (std::size_t i = 0; i + 8 <= bytes; i += 8) {
        const std::uint64_t word = random();
        std::memcpy(out.data() + i, &word, 8);
    }
    return out;
}

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void DecodeOurs(TStream& source, TStream& dest) {
    lzss::Decompress(source, dest);
}
void DecodePlain(TStream& source, TStream& dest) {
    TPlainDecoder(source, dest).Run();
}

// The decoders write into a destination already as large as the result, so
// neither pays for growing it; only the decoding is timed.
double TimeDecode(void (*decode)(TStream&, TStream&), const Bytes& compressed, std::size_t size,
                  Bytes* result = nullptr) {
    TMemoryStream source(compressed);
    TMemoryStream dest{Bytes(size)};
    const double seconds = Seconds([&] { decode(source, dest); });
    if (result) {
        *result = dest.Bytes();
        result->resize(static_cast<std::size_t>(dest.Position()));
    }
    return seconds;
}

bool Verify(const char* what, const Bytes& compressed, const Bytes& input) {
    Bytes decoded;
    TimeDecode(DecodeOurs, compressed, input.size(), &decoded);
    const bool ours = decoded == input;
    TimeDecode(DecodePlain, compressed, input.size(), &decoded);
    const bool plain = decoded == input;
    if (!ours || !plain)
        std::printf("  VERIFY FAILED: %s stream decoded by %s\n", what,
                    !ours && !plain ? "both decoders"
                    : !ours         ? "our decoder"
                                    : "the plain decoder");
    return ours && plain;
}

const char* Verdict(bool met) {
    return met ? "met" : "NOT MET";
}

// Best of Repeats runs each, the two contenders alternating, so a busy
// machine slows both alike.
constexpr int Repeats = 3;

bool Run(const char* name, const Bytes& input) {
    const double mb = static_cast<double>(input.size()) / (1024.0 * 1024.0);
    std::printf("%s: %.1f MB\n", name, mb);
    std::fflush(stdout);

    Bytes ours, classic;
    double oursEncode = 1e30, classicEncode = 1e30;
    for (int k = 0; k < Repeats; ++k) {
        oursEncode = std::min(oursEncode,
                              Seconds([&] { ours = lzss::Compress(input.data(), input.size()); }));
        classicEncode =
            std::min(classicEncode, Seconds([&] { classic = TClassicEncoder().Encode(input); }));
    }
    const bool oursVerified = Verify("our", ours, input);
    const bool verified = Verify("the classic", classic, input) && oursVerified;

    double oursDecode = 1e30, plainDecode = 1e30;
    for (int k = 0; k < Repeats; ++k) {
        oursDecode = std::min(oursDecode, TimeDecode(DecodeOurs, ours, input.size()));
        plainDecode = std::min(plainDecode, TimeDecode(DecodePlain, ours, input.size()));
    }

    const auto percent = [&](const Bytes& b) {
        return 100.0 * static_cast<double>(b.size()) / static_cast<double>(input.size());
    };
    const double sizeRatio = static_cast<double>(ours.size()) / static_cast<double>(classic.size());
    const double encodeRatio = classicEncode / oursEncode;
    const double decodeRatio = plainDecode / oursDecode;
    std::printf("  %-22s %18s %18s %8s\n", "", "ours", "classic / plain", "ratio");
    std::printf("  %-22s %11zu (%4.1f%%) %11zu (%4.1f%%) %8.4f   size <= classic: %s\n",
                "compressed bytes", ours.size(), percent(ours), classic.size(), percent(classic),
                sizeRatio, Verdict(sizeRatio <= 1.0));
    std::printf("  %-22s %13.1f MB/s %13.1f MB/s %7.2fx   encode >= 4x classic: %s\n", "encode",
                mb / oursEncode, mb / classicEncode, encodeRatio, Verdict(encodeRatio >= 4.0));
    std::printf("  %-22s %13.1f MB/s %13.1f MB/s %7.2fx   decode >= 2x plain: %s\n",
                "decode (our stream)", mb / oursDecode, mb / plainDecode, decodeRatio,
                Verdict(decodeRatio >= 2.0));
    std::printf("  round trips (both streams, both decoders): %s\n",
                verified ? "all equal" : "FAILED");
    std::fflush(stdout);
    return verified;
}

} // namespace

int main() {
    bool ok = true;
    {
        const Bytes recording = Recording(std::size_t(64) << 20);
        ok = Run("(a) int16 samples of a recording", recording) && ok;
    }
    {
        const Bytes random = RandomBytes(std::size_t(8) << 20);
        ok = Run("(b) random bytes", random) && ok;
    }
    return ok ? 0 : 1;
}
