// What a reader may take from a file and how it says what it could not take:
// the memory bound of one read, the truncation report, and the decoding of
// texts stored in files.
#pragma once

#include "qelcore_export.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// One read may allocate at most ReadBudgetFactor times the size of its file
// plus ReadBudgetAllowance. The factor leaves room for what legitimately
// grows beyond the file's bytes: a per-sample time table (10 bytes beside a
// 2-byte sample, 6 times the file), LZSS expansion (at most 144 bytes from
// 17, about 8.5 times) and each trace's own bookkeeping (TraceOverhead).
// A header whose counts would pass the bound is read as far as the bound
// goes, as if the file ended there: what was read is kept and the file is
// reported as truncated. So a 4 MB file never takes more than 128 MB.
constexpr std::int64_t ReadBudgetFactor = 16;
constexpr std::int64_t ReadBudgetAllowance = std::int64_t{64} << 20;
// What a trace costs beside its samples and times: the object, its
// parameter vector and the allocator's headers.
constexpr std::int64_t TraceOverhead = 256;

class QELCORE_EXPORT TReadBudget {
public:
    explicit TReadBudget(std::int64_t fileSize);
    // Takes the memory of one trace of `samples` samples of `sampleBytes`
    // bytes with `timeBytes` of time table; false (and nothing taken) when
    // that would pass the bound.
    bool TakeTrace(std::int64_t samples, int sampleBytes, std::int64_t timeBytes = 0);
    // Takes `bytes`; false (and nothing taken) when that would pass the bound.
    bool Take(std::int64_t bytes);
    std::int64_t Left() const { return FLeft; }

private:
    std::int64_t FLeft;
};

// Says once, for a file that holds less than its header announces (or whose
// read stopped where its data ended), how much was read: "NAME: File is
// truncated: N of M samples read." (unit "samples" or "blocks"), in a
// warning (a message box in the program, stderr in the command line).
QELCORE_EXPORT void ReportTruncated(const std::string& fileName, std::int64_t read, std::int64_t announced,
                                    const char* unit);
// How many truncations the process has reported: the data store tells by it
// which files were not read whole.
QELCORE_EXPORT std::int64_t TruncationReportCount();

// A text as a file stores it, made valid UTF-8: kept when it is UTF-8
// already, otherwise every byte is taken as Latin-1 (as Windows programs
// wrote them; 0xB5 is the micro sign).
QELCORE_EXPORT std::string TextFromFile(std::string_view bytes);

// Whether two unit texts mean the same unit: equal, or equal once "u" at
// the start is read as the micro sign.
QELCORE_EXPORT bool SameUnits(std::string_view a, std::string_view b);

} // namespace velmora
