#include "qelSafeWrite.h"

#include "qelSysUtils.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

std::string Reason(int error) { return std::strerror(error != 0 ? error : ENOSPC); }

[[noreturn]] void WriteFailed(const std::string& shown, int error) {
    throw EWriteError(Format("Cannot write %s: %s", shown, Reason(error)));
}

void IgnoreFileSizeSignal() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = SIG_IGN;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGXFSZ, &action, nullptr);
    });
}

// The file a write replaces: a symbolic link is followed to the file it
// names (also one that does not exist yet), so the link stays a link.
std::string ResolveTarget(const std::string& fileName) {
    struct stat st {};
    if (::lstat(fileName.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return fileName;
    char resolved[PATH_MAX];
    if (::realpath(fileName.c_str(), resolved))
        return resolved;
    char link[PATH_MAX];
    const ssize_t length = ::readlink(fileName.c_str(), link, sizeof link - 1);
    if (length <= 0)
        return fileName;
    const std::string named(link, static_cast<std::size_t>(length));
    return named[0] == '/' ? named : ExtractFilePath(fileName) + named;
}

std::string FolderOf(const std::string& path) {
    const std::string folder = ExtractFilePath(path);
    return folder.empty() ? "." : folder;
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

std::string UniqueSuffix() {
    static std::mt19937_64 random{std::random_device{}()};
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix = ".saving-";
    for (int i = 0; i < 8; ++i)
        suffix += digits[random() % 36];
    return suffix;
}

// The rename lasts only once the folder itself is on disk; a folder that
// cannot be opened or flushed costs that certainty, never the save.
void SyncFolder(const std::string& folder) {
    const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle >= 0) {
        ::fsync(handle);
        ::close(handle);
    }
}

} // namespace

// The new file's stream: a short write raises with the system's reason.
class TSafeWrite::TStreamImpl : public TFileStream {
public:
    TStreamImpl(int handle, const std::string& name, const std::string& shown)
        : TFileStream(handle, name), FShown(shown) {}
    std::int64_t Write(const void* buffer, std::int64_t count) override {
        errno = 0;
        const std::int64_t done = TFileStream::Write(buffer, count);
        if (done < count)
            WriteFailed(FShown, errno);
        return done;
    }

private:
    std::string FShown;
};

TSafeWrite::TSafeWrite(const std::string& fileName) : FShown(fileName), FTarget(ResolveTarget(fileName)) {
    IgnoreFileSizeSignal();
    struct stat st {};
    if (::stat(FTarget.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw EWriteError(fileName + " is not a regular file");
    const std::string folder = FolderOf(FTarget);
    // Readable too: a writer may read back what it wrote (HDF5 does).
    int handle = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (handle < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without unnamed files: a named one beside the target.
        FNamed = FTarget + ".saving-XXXXXX";
        handle = ::mkstemp(FNamed.data());
        if (handle < 0)
            FNamed.clear();
    }
    if (handle < 0)
        WriteFailed(fileName, errno);
    FStream = std::make_unique<TStreamImpl>(handle, FNamed, fileName);
}

TSafeWrite::~TSafeWrite() {
    if (FCommitted || !FStream)
        return;
    FStream->Close();
    if (!FNamed.empty())
        ::unlink(FNamed.c_str());
}

TStream& TSafeWrite::Stream() { return *FStream; }

int TSafeWrite::Handle() const { return FStream->Handle(); }

std::string TSafeWrite::OpenPath() const { return "/proc/self/fd/" + std::to_string(Handle()); }

void TSafeWrite::Commit() {
    struct stat st {};
    const mode_t mode = ::stat(FTarget.c_str(), &st) == 0 ? (st.st_mode & 07777) : NewFileMode();
    const int handle = Handle();
    if (::fchmod(handle, mode) != 0 || ::fsync(handle) != 0)
        WriteFailed(FShown, errno);
    if (FNamed.empty()) {
        // The unnamed file gets a name only now that it is complete.
        std::string name;
        int linked = -1;
        for (int attempt = 0; attempt < 100 && linked != 0; ++attempt) {
            name = FTarget + UniqueSuffix();
            linked = ::linkat(AT_FDCWD, OpenPath().c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
            if (linked != 0 && errno == ENOENT) // no /proc: link the handle itself
                linked = ::linkat(handle, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
            if (linked != 0 && errno != EEXIST)
                break;
        }
        if (linked != 0)
            WriteFailed(FShown, errno);
        FNamed = name;
    }
    const bool closed = FStream->Close();
    const int closeError = errno;
    if (!closed || ::rename(FNamed.c_str(), FTarget.c_str()) != 0) {
        const int error = closed ? errno : closeError;
        ::unlink(FNamed.c_str());
        FCommitted = true; // nothing is left to drop
        WriteFailed(FShown, error);
    }
    FCommitted = true;
    SyncFolder(FolderOf(FTarget));
}

void SafeWriteFile(const std::string& fileName, std::string_view bytes) {
    SafeWriteFile(fileName, [&](TStream& stream) {
        stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    });
}

void SafeWriteFile(const std::string& fileName, const std::function<void(TStream&)>& write) {
    TSafeWrite file(fileName);
    write(file.Stream());
    file.Commit();
}

} // namespace velmora
