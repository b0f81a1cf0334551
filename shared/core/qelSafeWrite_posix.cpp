#include "qelSafeWrite.h"

#include "qelSysUtils.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

// As many links as the system itself follows in one path.
constexpr int MaxLinks = 40;
// The part of the target's name a temporary name keeps: with the rest of
// the temporary name it stays within the 255 bytes a name may have.
constexpr std::size_t KeptNameBytes = 200;
constexpr std::string_view SavingTag = ".saving-";
constexpr std::size_t RandomChars = 8;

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

// The file a write replaces: a chain of symbolic links is followed to the
// file its last link names (one that may not exist yet), so every link
// stays a link. A chain that does not end (a loop) raises ELOOP's reason.
std::string ResolveTarget(const std::string& fileName) {
    std::string path = fileName;
    for (int links = 0; links <= MaxLinks; ++links) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        char named[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), named, sizeof named);
        if (length <= 0 || length == static_cast<ssize_t>(sizeof named))
            WriteFailed(fileName, length < 0 ? errno : ENAMETOOLONG);
        const std::string link(named, static_cast<std::size_t>(length));
        // A relative link is read from the folder that holds it.
        path = link.front() == '/' ? link : ExtractFilePath(path) + link;
    }
    WriteFailed(fileName, ELOOP);
}

std::string FolderOf(const std::string& path) {
    const std::string folder = ExtractFilePath(path);
    return folder.empty() ? "./" : folder;
}

// Read-only: no write permission for the user who saves, or, because root
// may write anything, no write permission for anybody (mode bits alone: a
// file nobody may write was made read-only on purpose, whoever saves). A
// read-only file system is left to the write itself, which names it.
bool IsReadOnly(const std::string& path, const struct stat& st) {
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return true;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// FNV-1a: a hash that every build and process computes alike.
std::uint64_t NameHash(std::string_view name) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

// Every temporary name of a target begins with this, in the target's
// folder, followed by RandomChars letters or digits: the target's name cut
// to KeptNameBytes (never inside a UTF-8 character), ".saving-" and the
// hash of the whole name, so a 255-byte name still has a temporary name,
// and targets whose names begin alike never take each other's temporaries.
std::string TemporaryPrefix(const std::string& target) {
    const std::string name = ExtractFileName(target);
    std::size_t kept = std::min(name.size(), KeptNameBytes);
    while (kept > 0 && kept < name.size() &&
           (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80)
        --kept;
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(NameHash(name)));
    return FolderOf(target) + name.substr(0, kept) + std::string(SavingTag) + hash + "-";
}

std::string RandomText() {
    static std::mt19937_64 random{std::random_device{}()};
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string text;
    for (std::size_t i = 0; i < RandomChars; ++i)
        text += digits[random() % 36];
    return text;
}

bool IsTemporaryOf(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + RandomChars || name.substr(0, prefix.size()) != prefix)
        return false;
    for (const char c : name.substr(prefix.size()))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return false;
    return true;
}

// Whether name is, right now, the regular file open as handle.
bool IsNamed(int handle, const std::string& name) {
    struct stat held {};
    struct stat named {};
    return ::fstat(handle, &held) == 0 && S_ISREG(held.st_mode) &&
           ::lstat(name.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// A save holds an exclusive lock on its new file from its creation until it
// is renamed or dropped, so a temporary of the target that can be locked
// was left by a save that ended before its rename (killed, or the power
// gone) and is removed. One that is locked belongs to a save running now,
// in this process or another, and stays. Removing is only tidying: what
// cannot be opened or removed stays as well.
void RemoveAbandoned(const std::string& target) {
    const std::string folderName = FolderOf(target);
    DIR* folder = ::opendir(folderName.c_str());
    if (!folder)
        return;
    const std::string prefix = TemporaryPrefix(target);
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = folderName + entry->d_name;
        if (!IsTemporaryOf(name, prefix))
            continue;
        const int handle = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (handle < 0)
            continue;
        // The name must still be the file that was locked: another save's
        // tidying may have removed it, and a new save taken the name.
        if (::flock(handle, LOCK_EX | LOCK_NB) == 0 && IsNamed(handle, name))
            ::unlink(name.c_str());
        ::close(handle);
    }
    ::closedir(folder);
}

// A new, locked file under a free temporary name of the target, for a file
// system without unnamed files; -1 with errno when none can be made.
int CreateNamed(const std::string& target, std::string& name) {
    const std::string prefix = TemporaryPrefix(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix + RandomText();
        const int handle = ::open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        if (handle < 0 && errno == EEXIST)
            continue;
        if (handle < 0)
            return -1;
        // Another save's tidying may take the name between the creation and
        // the lock: then it is not ours any more, and another is tried.
        if (::flock(handle, LOCK_EX | LOCK_NB) == 0 && IsNamed(handle, name))
            return handle;
        ::close(handle);
    }
    errno = EEXIST;
    return -1;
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
    if (::stat(FTarget.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            throw EWriteError(fileName + " is not a regular file");
        if (IsReadOnly(FTarget, st))
            throw EWriteError(fileName + " is read-only");
    }
    RemoveAbandoned(FTarget);
    // Readable too: a writer may read back what it wrote (HDF5 does).
    int handle = ::open(FolderOf(FTarget).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (handle >= 0)
        ::flock(handle, LOCK_EX | LOCK_NB); // nobody else can hold the unnamed file
    else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
        handle = CreateNamed(FTarget, FNamed); // no unnamed files here
    if (handle < 0) {
        const int error = errno;
        FNamed.clear();
        WriteFailed(fileName, error);
    }
    // The lock lives as long as one handle on the file is open: this one
    // keeps it past the stream's close, up to the rename.
    FLockHandle = ::fcntl(handle, F_DUPFD_CLOEXEC, 0);
    FStream = std::make_unique<TStreamImpl>(handle, FNamed, fileName);
}

TSafeWrite::~TSafeWrite() {
    if (!FCommitted && FStream) {
        FStream->Close();
        if (!FNamed.empty())
            ::unlink(FNamed.c_str());
    }
    ReleaseLock();
}

void TSafeWrite::ReleaseLock() {
    if (FLockHandle >= 0)
        ::close(FLockHandle);
    FLockHandle = -1;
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
        const std::string prefix = TemporaryPrefix(FTarget);
        std::string name;
        int linked = -1;
        for (int attempt = 0; attempt < 100 && linked != 0; ++attempt) {
            name = prefix + RandomText();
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
        ReleaseLock();
        WriteFailed(FShown, error);
    }
    FCommitted = true;
    ReleaseLock();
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
