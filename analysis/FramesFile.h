// The frames file (".frs", "Velmora Frames file"): the settings and the
// Store mark of every frame, as plain text that a person can read and edit.
//
//   Velmora Frames 1
//   # type left right invert extremum-width shift-bounds-by store
//   frame Mean 1 3 0 0 -1 1
//   frame Maximum 0.5 2.25 1 0 -1 0
//   end 2
//
// - Line 1 names the format and its version, exactly "Velmora Frames 1".
// - Then one "frame" line per frame, in order, with seven fields separated
//   by blanks: the function type ("Mean", "Maximum", "Minimum", "Area",
//   "Peak", read in any letter case, or its number 0 to 4), Left Bound and
//   Right Bound in ms, Invert (0 or 1), Extremum Width, Shift Bounds by (an
//   integer, -1 for none) and the Store mark (1 or 0). Numbers must be
//   finite in double precision ("1e4000" is refused). A line that breaks
//   a rule is refused with its number.
// - "end N" closes the list, N being the number of frame lines; only blank
//   lines may follow it. A file cut short loses it and is refused.
// - Blank lines and lines starting with '#' are ignored. Lines end with LF
//   (CR LF is read too).
// - Numbers are written with '.' whatever the locale, in the shortest form
//   that reads back to the same extended value ("0.1", "1e-07").
//
// Results are not stored: the window computes them again.
#pragma once

#include "uFunction.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

inline constexpr std::string_view FramesFileHeader = "Velmora Frames 1";
inline constexpr std::string_view FramesFileExtension = ".frs";
inline constexpr std::string_view FramesFileFilter =
    "Velmora Frames file (*.frs)|*.frs|All files (*.*)|*.*";
// A frames file larger than this is refused unread (about 20000 frames).
inline constexpr std::int64_t FramesFileMaxBytes = 1 << 20;

// The file's text for frames.
std::string FramesFileText(const TFrames& frames);

// Replaces the frames by those that text lists, each with sampleCount zero
// samples (the number of traces the window lists). The frames change only
// when the whole text is valid; otherwise EReadError says what is wrong,
// naming fileName. The frames' Block and Baseline stay.
void ReadFramesText(std::string_view text, const std::string& fileName, std::int32_t sampleCount,
                    TFrames& frames);

// Writes the frames to fileName through the safe-write routine
// (qelSafeWrite.h): a failed save leaves an existing file as it was and
// raises EWriteError with the reason; only a regular file is replaced.
void SaveFramesFile(const std::string& fileName, const TFrames& frames);

// Reads fileName and replaces the frames as ReadFramesText does. A missing
// file raises EFOpenError; an empty, truncated, damaged, foreign, binary or
// oversized file raises EReadError. Either way the frames stay as they were.
void LoadFramesFile(const std::string& fileName, TFrames& frames, std::int32_t sampleCount);

} // namespace velmora
