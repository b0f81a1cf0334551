/*
 * Bounds what one file read may allocate, reports truncated reads, and turns stored texts into
 * UTF-8. A TReadBudget starts from the file's size and is drawn down by Take and TakeTrace. A
 * refused request leaves the remainder untouched, so a reader can stop and keep what it already
 * has. ReportTruncated adds to a process-wide counter that TruncationReportCount exposes.
 * TextFromFile checks the whole text with the strict UTF-8 validator before it decides to keep or
 * convert it.
 */
#include "qelReadLimits.h"

#include "qelHooks.h"
#include "qelSysUtils.h"

#include <limits>

namespace velmora {

TReadBudget::TReadBudget(std::int64_t fileSize) {
    // A negative size counts as an empty file, so only the allowance remains.
    const std::int64_t size = std::max<std::int64_t>(fileSize, 0);
    // Size times factor plus allowance, saturating at the int64 maximum instead of overflowing: a
    // 4 MB file gives 4 × 16 + 64 = 128 MB.
    FLeft = size > (std::numeric_limits<std::int64_t>::max() - ReadBudgetAllowance) / ReadBudgetFactor
                ? std::numeric_limits<std::int64_t>::max()
                : size * ReadBudgetFactor + ReadBudgetAllowance;
}

bool TReadBudget::Take(std::int64_t bytes) {
    // A negative request is refused, so Take can never add to the remainder.
    if (bytes < 0 || bytes > FLeft)
        return false;
    FLeft -= bytes;
    return true;
}

bool TReadBudget::TakeTrace(std::int64_t samples, int sampleBytes, std::int64_t timeBytes) {
    std::int64_t sampleMemory = 0;
    // The product is checked for overflow, so a huge sample count times the sample width fails
    // here rather than wrapping.
    if (samples < 0 || sampleBytes < 0 || timeBytes < 0 || !TryMul(samples, sampleBytes, sampleMemory))
        return false;
    // Each part is compared with the remainder on its own first; Take then refuses the sum with
    // the overhead when that passes the remainder.
    if (sampleMemory > FLeft || timeBytes > FLeft)
        return false;
    return Take(sampleMemory + timeBytes + TraceOverhead);
}

namespace {
std::int64_t TruncationsReported = 0;
}

void ReportTruncated(const std::string& fileName, std::int64_t read, std::int64_t announced,
                     const char* unit) {
    ++TruncationsReported;
    FileMessageBox(ApplicationHandle(), fileName,
                   Format("File is truncated: %d of %d %s read.", read, announced, unit),
                   ApplicationTitle(), MB_OK | MB_ICONWARNING);
}

std::int64_t TruncationReportCount() {
    return TruncationsReported;
}

namespace {

// The length of the UTF-8 sequence at `at`, or 0 when it is not one
// (overlong forms, surrogates and code points past U+10FFFF included).
std::size_t Utf8Sequence(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Bytes below 0x80 are ASCII and stand alone.
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    std::uint32_t code = 0;
    // Leads 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms;
    // leads above 0xF4 would pass U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid, and no byte past the end is read.
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // The smallest code point each length may encode: E0 80 80 decodes to 0, below 0x800, so it is
    // refused as overlong.
    const std::uint32_t least = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0x80;
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

bool IsUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8Sequence(text, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

} // namespace

std::string TextFromFile(std::string_view bytes) {
    if (IsUtf8(bytes))
        return std::string(bytes);
    std::string utf8;
    // Each byte grows to at most two, so one reservation is enough.
    utf8.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            utf8 += ch;
        } else {
            // Latin-1 byte c is code point c, which takes two bytes from 0x80 up: 0xB5 becomes C2
            // B5.
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

bool SameUnits(std::string_view a, std::string_view b) {
    // The micro sign in UTF-8, and as a Greek mu, both read as "u".
    const auto normal = [](std::string_view units) {
        std::string text(units);
        // Only a micro sign at the very start is replaced, and both forms are two bytes long.
        for (const char* micro : {"\xC2\xB5", "\xCE\xBC"})
            if (text.rfind(micro, 0) == 0)
                text.replace(0, 2, "u");
        return text;
    };
    return normal(a) == normal(b);
}

} // namespace velmora
