// The command line's commands. Each returns the process exit status:
// 0 done, 1 a file missing, of no known format or truncated (what it held
// is still printed or saved), 2 a usage error.
#pragma once

#include "qelTypes.h"

#include <string>
#include <vector>

namespace velmora::cli {

enum TExitCode { ExitOk = 0, ExitFileError = 1, ExitUsage = 2 };

int InfoCommand(const std::vector<std::string>& files, bool json);
// Block and trace numbers count from 1; 0 means all.
int DumpCommand(const std::string& file, int block, int trace, bool csv);
// Several files get their blocks renamed after their files; every block is
// marked for saving unless markedOnly.
int ConvertCommand(const std::vector<std::string>& files, const std::string& outFile, bool compress,
                   bool markedOnly);
// The frames of framesFile measured on every trace (only the marked ones
// when markedTraces) of every block of the files, as CSV on stdout. The
// baseline window is baseline ("FROM,TO" in ms) or, when empty, each
// block's own. A bad frames file or baseline: ExitUsage before any row.
int MeasureCommand(const std::vector<std::string>& files, const std::string& framesFile,
                   const std::string& baseline, bool markedTraces);
// A model fitted over the window ("FROM,TO" in ms) of every trace (only the
// marked ones when markedTraces) of every block, as CSV on stdout: a row
// per parameter. fixOffset holds a model's offset at the baseline's mean
// (baseline "FROM,TO", or each block's own window); start gives start
// values ("NAME=VALUE,..."). A bad model, window, baseline or start:
// ExitUsage before any row.
int FitCommand(const std::vector<std::string>& files, const std::string& model,
               const std::string& window, const std::string& baseline, bool fixOffset,
               const std::string& start, bool markedTraces);
// The options of the events command as typed; empty ones take the
// defaults (template matching, 0.5 ms rise, 3 ms decay, threshold 4, down).
struct TEventOptions {
    std::string Method = "template";
    std::string Rise, Decay, Threshold;
    std::string Direction = "down";
    bool MarkedTraces = false;
};
// The events of every trace (only the marked ones when asked) of every
// block, found and measured, as CSV on stdout: a row per event. A bad
// option: ExitUsage before any row.
int EventsCommand(const std::vector<std::string>& files, const TEventOptions& options);
// An ABF file, or a native one when the name ends in ".vmr".
int DemoCommand(const std::string& outFile);

// "FROM,TO" in ms, both finite as a double keeps them ("1e309" is no time).
bool ParseTimePair(const std::string& text, TDPoint& range);

// The name of a sample type as the command line prints it.
std::string SampleTypeName(unsigned char dataType);

} // namespace velmora::cli
