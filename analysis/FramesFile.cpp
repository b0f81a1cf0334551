/*
 * Reads and writes the frames text: a header line, then comment lines starting with '#', one
 * "frame" line per frame with its function type, bounds, invert flag, extremum width, shift of the
 * bounds and store mark, and a closing "end" line that repeats the frame count. FramesFileText
 * writes each frame's Params from fsLeftBound up. TFramesReader walks the lines in order and
 * throws EReadError naming the file and line at the first fault. ReadFramesText swaps the loaded
 * frames in only once the whole text has passed, and LoadFramesFile hands it at most one byte past
 * the size limit.
 */
#include "FramesFile.h"

#include "qelSafeWrite.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace velmora {

namespace {

constexpr std::string_view HeaderPrefix = "Velmora Frames ";
constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";
constexpr std::size_t FrameFields = 8; // "frame" and seven values

// The shortest text that reads back to the same extended value, with '.'
// whatever the locale.
std::string NumberText(Extended value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Splits on runs of spaces and tabs, so no field is ever empty and blanks at either end add
// nothing: "  frame\t3 " gives "frame" and "3".
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

// Tab is allowed, and a '\r' ending a line is already stripped by NextLine, so CRLF text passes;
// bytes from 0x80 up pass, so UTF-8 text is accepted.
bool HasControlBytes(std::string_view line) {
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t') || byte == 0x7F)
            return true;
    }
    return false;
}

// Reads the lines of one frames text and builds the frames it lists.
class TFramesReader {
public:
    // A negative sample count becomes 0 before it reaches NewFrameTrace.
    TFramesReader(std::string_view text, const std::string& fileName, std::int32_t sampleCount)
        : FText(text), FFileName(fileName), FSampleCount(sampleCount < 0 ? 0 : sampleCount) {}

    // The checks run in this order: size first, then emptiness after trimming, then the header,
    // and only then the lines, so an oversized file is never scanned.
    std::vector<std::unique_ptr<TTrace>> Read() {
        if (FText.size() > static_cast<std::size_t>(FramesFileMaxBytes))
            Fail(Format("\"%s\" is too large for a frames file (more than %d bytes).", FFileName,
                        FramesFileMaxBytes));
        if (Trim(FText).empty())
            Fail(Format("The frames file \"%s\" is empty.", FFileName));
        ReadHeader();
        bool ended = false;
        std::string_view line;
        while (NextLine(line)) {
            if (HasControlBytes(line))
                Damaged("it holds binary data");
            const std::vector<std::string_view> fields = Fields(line);
            if (fields.empty())
                continue;
            // This runs before the '#' test, so a comment after the end line is damage too; only
            // blank lines may follow it.
            if (ended)
                Damaged("text after the end line");
            // fields[0] has at least one character, since Fields drops empty ones. Only a '#' at
            // the start of the first field makes a comment, and "#x" counts as one.
            if (fields[0].front() == '#')
                continue;
            if (fields[0] == "frame")
                ReadFrame(fields);
            else if (fields[0] == "end")
                ended = ReadEnd(fields);
            else
                Damaged(Format("unknown line \"%s\"", Shortened(line)));
        }
        if (!ended)
            Fail(
                Format("The frames file \"%s\" is truncated: its end line is missing.", FFileName));
        return std::move(FFrames);
    }

private:
    [[noreturn]] void Fail(const std::string& message) const { throw EReadError(message); }
    [[noreturn]] void Damaged(const std::string& what) const {
        Fail(Format("The frames file \"%s\" is damaged: line %d: %s.", FFileName, FLineNumber,
                    what));
    }

    static std::string Shortened(std::string_view text) {
        return text.size() <= 40 ? std::string(text) : std::string(text.substr(0, 40)) + "...";
    }

    // Sets FPosition one past the newline, so a final '\n' yields no extra empty line: "a\nb\n"
    // and "a\nb" both give the lines "a" and "b".
    bool NextLine(std::string_view& line) {
        if (FPosition >= FText.size())
            return false;
        std::size_t end = FText.find('\n', FPosition);
        if (end == std::string_view::npos)
            end = FText.size();
        line = FText.substr(FPosition, end - FPosition);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        FPosition = end + 1;
        ++FLineNumber;
        return true;
    }

    // The header is compared after trimming on the right. One that starts with the prefix but
    // differs is reported as an unreadable version, unless it holds control bytes, in which case
    // it is simply not a frames file.
    void ReadHeader() {
        if (FText.substr(0, Utf8Bom.size()) == Utf8Bom)
            FPosition = Utf8Bom.size();
        std::string_view line;
        NextLine(line);
        const std::string header = TrimRight(line);
        if (header == FramesFileHeader)
            return;
        if (header.compare(0, HeaderPrefix.size(), HeaderPrefix) == 0 && !HasControlBytes(header))
            Fail(Format("The frames file \"%s\" has the version \"%s\", which this program cannot "
                        "read.",
                        FFileName, Shortened(header.substr(HeaderPrefix.size()))));
        Fail(Format("\"%s\" is not a Velmora Frames file.", FFileName));
    }

    // The whole field as a number. The field is copied first: the standard
    // library reads a long double through a C routine that looks for the
    // terminating zero, which a view into the file's text does not have.
    static bool ParseWhole(std::string_view field, Extended& value) {
        const std::string text(field);
        const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
        return result.ec == std::errc() && result.ptr == text.data() + text.size();
    }

    // A number the program can measure with: finite also in double
    // precision, where the bounds are compared with sample times.
    Extended Number(std::string_view field, const char* setting) const {
        Extended value = 0;
        if (!ParseWhole(field, value) || !std::isfinite(value))
            Damaged(Format("%s \"%s\" is not a number", setting, Shortened(field)));
        // Catches values finite in extended precision that overflow a double, such as 1e400.
        if (!std::isfinite(static_cast<double>(value)))
            Damaged(Format("%s \"%s\" is out of range", setting, Shortened(field)));
        return value;
    }

    std::int32_t Integer(std::string_view field, const char* setting) const {
        const Extended value = Number(field, setting);
        // "2.5" fails, while "3.0" and "1e3" pass as 3 and 1000. The bounds keep the cast to int32
        // in range.
        if (value != std::trunc(value) || value < -2147483648.0L || value > 2147483647.0L)
            Damaged(Format("%s \"%s\" is not an integer", setting, Shortened(field)));
        return static_cast<std::int32_t>(value);
    }

    // A name from FunctionTypeNames gives its index. Otherwise, text that is no number is
    // "unknown", a fraction is "not an integer", and an integer with no FunctionTypeName names no
    // function.
    std::int32_t FunctionType(std::string_view field) const {
        for (std::size_t i = 0; i < FunctionTypeNames.size(); ++i)
            if (SameText(field, FunctionTypeNames[i]))
                return static_cast<std::int32_t>(i);
        Extended value = 0;
        if (!ParseWhole(field, value))
            Damaged(Format("the function type \"%s\" is unknown", Shortened(field)));
        const std::int32_t type = Integer(field, "the function type");
        if (FunctionTypeName(type).empty())
            Damaged(Format("the function type %d names no function", type));
        return type;
    }

    // Every field is checked before the frame is built, so a failing line adds nothing to FFrames.
    void ReadFrame(const std::vector<std::string_view>& fields) {
        if (fields.size() != FrameFields)
            Damaged(Format("a frame line holds %d values instead of %d",
                           static_cast<int>(fields.size()) - 1, static_cast<int>(FrameFields) - 1));
        const std::int32_t type = FunctionType(fields[1]);
        const Extended left = Number(fields[2], "the left bound");
        const Extended right = Number(fields[3], "the right bound");
        const std::int32_t invert = Integer(fields[4], "the invert flag");
        if (invert != 0 && invert != 1)
            Damaged(Format("the invert flag %d is neither 0 nor 1", invert));
        const Extended width = Number(fields[5], "the extremum width");
        const std::int32_t shift = Integer(fields[6], "the shift of the bounds");
        if (shift < -1)
            Damaged(Format("the shift of the bounds %d names no parameter", shift));
        // The store mark must be exactly "0" or "1", while the invert flag goes through Integer
        // and so also accepts "1.0".
        if (fields[7] != "0" && fields[7] != "1")
            Damaged(Format("the store mark \"%s\" is neither 0 nor 1", Shortened(fields[7])));

        auto frame = NewFrameTrace(FSampleCount);
        // The Params hold FrameSettingCount extended values. Settings other than the six put below
        // keep their initial values.
        frame->Params.Assign(TData(FrameSettingCount, dtExtended));
        frame->Params.Put(fsFunctionType, type);
        frame->Params.Put(fsLeftBound, left);
        frame->Params.Put(fsRightBound, right);
        frame->Params.Put(fsInvert, invert);
        frame->Params.Put(fsExtremumWidth, width);
        frame->Params.Put(fsShiftBoundsBy, shift);
        frame->Marked = fields[7] == "1";
        FFrames.push_back(std::move(frame));
    }

    // The count must equal the frames read so far. Frame lines after it cannot occur, since Read
    // rejects any text after the end line.
    bool ReadEnd(const std::vector<std::string_view>& fields) const {
        std::int32_t count = -1;
        if (fields.size() != 2 || !TryStrToInt(fields[1], count))
            Damaged("the end line does not give the number of frames");
        if (count != static_cast<std::int32_t>(FFrames.size()))
            Damaged(Format("the end line counts %d frames, the file lists %d", count,
                           static_cast<int>(FFrames.size())));
        return true;
    }

    std::string_view FText;
    const std::string& FFileName;
    std::int32_t FSampleCount;
    std::size_t FPosition = 0;
    int FLineNumber = 0;
    std::vector<std::unique_ptr<TTrace>> FFrames;
};

} // namespace

// The invert setting is written as 0 or 1 from its flag; every other setting from fsLeftBound up
// goes through NumberText, so it reads back to the same value.
std::string FramesFileText(const TFrames& frames) {
    std::string text(FramesFileHeader);
    text += "\n# type left right invert extremum-width shift-bounds-by store\n";
    for (std::int32_t i = 0; i < frames.Count(); ++i) {
        const TTrace& frame = *frames.Items(i);
        const TData& settings = frame.Params;
        const std::int32_t type = settings.GetInt(fsFunctionType);
        text += "frame ";
        text += FunctionName(type);
        for (std::int32_t setting = fsLeftBound; setting < FrameSettingCount; ++setting)
            text += " " + (setting == fsInvert ? std::string(settings.GetFlag(fsInvert) ? "1" : "0")
                                               : NumberText(settings.Get(setting)));
        text += frame.Marked ? " 1\n" : " 0\n";
    }
    text += "end " + IntToStr(frames.Count()) + "\n";
    return text;
}

void ReadFramesText(std::string_view text, const std::string& fileName, std::int32_t sampleCount,
                    TFrames& frames) {
    std::vector<std::unique_ptr<TTrace>> loaded = TFramesReader(text, fileName, sampleCount).Read();
    // Room for the old and the new frames first: from here on nothing can
    // fail, so the frames are either all replaced or left alone.
    const std::int32_t old = frames.Count();
    frames.SetCapacity(old + static_cast<std::int32_t>(loaded.size()));
    for (auto& frame : loaded)
        frames.Add(std::move(frame));
    // The old frames sit before the new ones, so deleting index 0 old times removes exactly them
    // and leaves the loaded frames in file order.
    for (std::int32_t i = 0; i < old; ++i)
        frames.Delete(0);
}

void SaveFramesFile(const std::string& fileName, const TFrames& frames) {
    SafeWriteFile(fileName, FramesFileText(frames));
}

void LoadFramesFile(const std::string& fileName, TFrames& frames, std::int32_t sampleCount) {
    TFileStream file(fileName, fmOpenRead);
    // One byte more than allowed tells an oversized file from a full one;
    // the size the system reports is not trusted (a device, a growing file).
    std::string text(static_cast<std::size_t>(FramesFileMaxBytes) + 1, '\0');
    // The text is cut to the bytes actually read. Reading one past the limit makes Read reject a
    // file that is too large.
    text.resize(static_cast<std::size_t>(file.Read(text.data(), FramesFileMaxBytes + 1)));
    ReadFramesText(text, fileName, sampleCount, frames);
}

} // namespace velmora
