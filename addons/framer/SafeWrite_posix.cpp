#include "SafeWrite.h"

#include "qelClasses.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

// The file a save replaces: a symbolic link is followed to its file, so
// the link stays a link.
std::string ReplaceTarget(const std::string& fileName) {
    struct stat st {};
    char resolved[PATH_MAX];
    if (::lstat(fileName.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
        ::realpath(fileName.c_str(), resolved))
        return resolved;
    return fileName;
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The rename is durable only once the folder itself is on disk; a folder
// that cannot be opened or synced costs durability, never the save.
void SyncFolderOf(const std::string& path) {
    const std::string folder = ExtractFilePath(path);
    const int handle =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle >= 0) {
        ::fsync(handle);
        ::close(handle);
    }
}

} // namespace

void ReplaceFileContents(const std::string& fileName, std::string_view bytes,
                         const std::string& what) {
    const std::string target = ReplaceTarget(fileName);
    std::string temp = target + ".saving-XXXXXX";
    const int handle = ::mkstemp(temp.data());
    if (handle < 0)
        throw EFCreateError(
            Format("Cannot write %s \"%s\". %s", what, fileName, std::strerror(errno)));
    TFileStream file(handle, temp);
    struct stat st {};
    const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : NewFileMode();
    const auto size = static_cast<std::int64_t>(bytes.size());
    errno = 0;
    bool ok = file.Write(bytes.data(), size) == size;
    ok = ok && ::fchmod(handle, mode) == 0 && ::fsync(handle) == 0;
    int error = errno;
    if (!file.Close() && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        // A short write of a full disk leaves no errno of its own.
        throw EWriteError(Format("Cannot write %s \"%s\". %s", what, fileName,
                                 std::strerror(error != 0 ? error : ENOSPC)));
    }
    SyncFolderOf(target);
}

} // namespace velmora
