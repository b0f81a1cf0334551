// Replacing a file so that a failed write never damages the old one.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

// Writes bytes to a temporary file beside fileName (beside the file a
// symbolic link names), flushes it to disk and renames it over the target,
// which keeps its permissions. Raises EFCreateError or EWriteError naming
// fileName as what; the target is then untouched and no temporary file is
// left.
void ReplaceFileContents(const std::string& fileName, std::string_view bytes,
                         const std::string& what);

} // namespace velmora
