// The one way the program writes a file: the settings file, native files,
// frames files and every export go through it, so a save never loses data.
//
// - Only a regular file is replaced. A target that exists and is anything
//   else (a device, a FIFO, a socket, a folder) is refused ("X is not a
//   regular file") and left untouched. A chain of symbolic links is
//   followed to the file its last link names, which is written (or made,
//   when the chain dangles); every link stays a link. A chain that loops
//   is refused ("Cannot write X: Too many levels of symbolic links").
// - A read-only target is refused ("X is read-only") and left untouched:
//   one the user may not write, or one nobody may write (root may write
//   anything, but a file without any write permission was made read-only
//   on purpose).
// - The new file is written unnamed in the target's folder (O_TMPFILE), or
//   under a temporary name where the file system lacks that, flushed to
//   disk, and only then named and renamed over the target; the folder is
//   flushed after. A write that fails or is interrupted (a full disk, a
//   file-size limit, kill -9) leaves the old file as it was and, with the
//   unnamed file, nothing behind.
// - The temporary name is "NAME.saving-HASH-RANDOM", with NAME cut to 200
//   bytes and HASH the hash of the whole name, so a name of 255 bytes can
//   be saved. A save locks its new file (flock) until the rename; a save
//   killed after naming its file and before the rename leaves it behind,
//   and the next save to the same target removes every such temporary of
//   that target that no running save holds.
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
    void ReleaseLock();
    std::string FShown;  // the name as the user gave it, for messages
    std::string FTarget; // the file replaced: the last link's target
    std::string FNamed;  // the temporary name, once the new file has one
    std::unique_ptr<TStreamImpl> FStream;
    int FLockHandle = -1; // holds the new file's lock past the stream's close
    bool FCommitted = false;
};

// Replaces a file by the bytes, as TSafeWrite does.
QELCORE_EXPORT void SafeWriteFile(const std::string& fileName, std::string_view bytes);
// Replaces a file by what `write` writes to the stream, as TSafeWrite does.
QELCORE_EXPORT void SafeWriteFile(const std::string& fileName, const std::function<void(TStream&)>& write);

} // namespace velmora
