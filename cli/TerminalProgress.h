// The command line's progress display: a bar on stderr, only when stderr is
// a terminal (scripts and logs get no control characters).
#pragma once

namespace velmora::cli {

void InstallTerminalProgress();

} // namespace velmora::cli
