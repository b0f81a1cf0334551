// The one way the program writes a file: the settings file, native files,
// frames files and every export go through it, so a save never loses data.
//
// - Only a regular file is replaced. A target that exists and is anything
//   else (a device, a FIFO, a socket, a folder) is refused ("X is not a
//   regular file") and left untouched. A symbolic link is written through
//   to the file it names, and stays a link.
// - The new file is written unnamed in the target's folder (O_TMPFILE), or
//   under a temporary name where the file system lacks that, flushed to
//   disk, and only then named and renamed over the target; the folder is
//   flushed after. A write that fails or is interrupted (a full disk, a
//   file-size limit, kill -9) leaves the old file as it was and, with the
//   unnamed file, nothing behind.
// - SIGXFSZ is ignored once a write starts, so passing a file-size limit is
//   an ordinary write error ("File too large"), not the end of the program.
// - Every failure raises with the system's reason: "Cannot write X: No
//   space left on device".
#pragma once

#include "qelClasses.h"
#include "qelcore_export.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace velmora {

class QELCORE_EXPORT TSafeWrite {
public:
    // Checks the target and opens the new file; raises EWriteError.
    explicit TSafeWrite(const std::string& fileName);
    // Without Commit the new file is dropped.
    ~TSafeWrite();
    TSafeWrite(const TSafeWrite&) = delete;
    TSafeWrite& operator=(const TSafeWrite&) = delete;

    // Writes raise EWriteError "Cannot write X: <reason>" when short.
    TStream& Stream();
    // The new file, open for reading and writing.
    int Handle() const;
    // A name of the open new file ("/proc/self/fd/N"), for libraries that
    // open files only by name; valid until Commit.
    std::string OpenPath() const;
    // Flushes the new file and puts it in the target's place, with the
    // target's permissions (a new file gets the usual ones). Raises
    // EWriteError; the old file is then untouched.
    void Commit();

private:
    class TStreamImpl;
    std::string FShown;  // the name as the user gave it, for messages
    std::string FTarget; // the file replaced: a link's target
    std::string FNamed;  // the temporary name, when O_TMPFILE was not to be had
    std::unique_ptr<TStreamImpl> FStream;
    bool FCommitted = false;
};

// Replaces a file by the bytes, as TSafeWrite does.
QELCORE_EXPORT void SafeWriteFile(const std::string& fileName, std::string_view bytes);
// Replaces a file by what `write` writes to the stream, as TSafeWrite does.
QELCORE_EXPORT void SafeWriteFile(const std::string& fileName, const std::function<void(TStream&)>& write);

} // namespace velmora
