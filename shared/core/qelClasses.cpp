/*
 * Implements the class library's bounds-checked lists and its byte streams, one over a POSIX file
 * descriptor and one over a growing byte vector. A bad list index goes to ListIndexError, which
 * raises EListError, and mutators run the checking accessor first, so the vector is never touched
 * out of range. ReadBuffer and WriteBuffer sit on the virtual Read and Write, which here keep
 * going until the count is done, the data ends or the system fails. TFileStream either creates a
 * file anew or opens an existing regular file.
 */
#include "qelClasses.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

TObject::~TObject() = default;

void ListIndexError(std::int64_t index) {
    throw EListError(Format("List index out of bounds (%d)", index));
}

TComponent::TComponent(TComponent* owner) : FOwner(owner) {}
TComponent::~TComponent() = default;

void* TList::Items(int index) const {
    if (index < 0 || index >= Count())
        ListIndexError(index);
    return FItems[static_cast<std::size_t>(index)];
}

int TList::Add(void* item) {
    FItems.push_back(item);
    return Count() - 1;
}

// Count itself is a valid index here, so inserting at Count appends.
void TList::Insert(int index, void* item) {
    if (index < 0 || index > Count())
        ListIndexError(index);
    FItems.insert(FItems.begin() + index, item);
}

void TList::Delete(int index) {
    // Called only for its bounds check; a bad index raises before erase runs.
    Items(index);
    FItems.erase(FItems.begin() + index);
}

int TList::IndexOf(const void* item) const {
    const auto it = std::find(FItems.begin(), FItems.end(), item);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

// Removes only the first match and returns the index it had, or -1 when the item is absent.
int TList::Remove(const void* item) {
    const int index = IndexOf(item);
    if (index >= 0)
        Delete(index);
    return index;
}

const TStringList::TItem& TStringList::Item(int index) const {
    if (index < 0 || index >= Count())
        ListIndexError(index);
    return FItems[static_cast<std::size_t>(index)];
}

const std::string& TStringList::Strings(int index) const { return Item(index).Text; }

void TStringList::SetStrings(int index, const std::string& text) {
    Item(index);
    FItems[static_cast<std::size_t>(index)].Text = text;
}

void* TStringList::Objects(int index) const { return Item(index).Object; }

void TStringList::SetObjects(int index, void* object) {
    Item(index);
    FItems[static_cast<std::size_t>(index)].Object = object;
}

int TStringList::AddObject(const std::string& text, void* object) {
    FItems.push_back({text, object});
    return Count() - 1;
}

void TStringList::Insert(int index, const std::string& text, void* object) {
    if (index < 0 || index > Count())
        ListIndexError(index);
    FItems.insert(FItems.begin() + index, TItem{text, object});
}

void TStringList::Delete(int index) {
    Item(index);
    FItems.erase(FItems.begin() + index);
}

// Both indices are checked before anything changes. The item is copied out first, so after erasing
// at from, inserting at to puts it at final index to: from 0 to 2 in [a,b,c] gives [b,c,a].
void TStringList::Move(int from, int to) {
    if (from == to)
        return;
    TItem item = Item(from);
    Item(to);
    FItems.erase(FItems.begin() + from);
    FItems.insert(FItems.begin() + to, std::move(item));
}

int TStringList::IndexOf(const std::string& text) const {
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].Text == text)
            return static_cast<int>(i);
    return -1;
}

std::string TStringList::Text() const {
    std::string text;
    for (const auto& item : FItems)
        text += item.Text + LineBreak;
    return text;
}

// CR, LF or CR LF each end a line, and a final break adds no empty line because the loop stops
// once start reaches the end: "a\r\nb\n" gives "a" and "b", "a\n\nb" keeps the empty middle line,
// and "" gives none.
void TStringList::SetText(const std::string& text) {
    FItems.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            FItems.push_back({text.substr(start), nullptr});
            break;
        }
        FItems.push_back({text.substr(start, end - start), nullptr});
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
}

// Equal only when texts and object pointers match item by item, in order.
bool TStringList::operator==(const TStringList& other) const { return FItems == other.FItems; }

TStream::~TStream() = default;

std::int64_t TStream::Size() { return -1; }

// A position past the end, which Seek allows, gives 0 rather than a negative count.
std::int64_t TStream::Remaining() {
    const std::int64_t size = Size();
    if (size < 0)
        return -1;
    return std::max<std::int64_t>(0, size - Position());
}

// A count of zero or less transfers nothing and never raises.
void TStream::ReadBuffer(void* buffer, std::int64_t count) {
    if (count > 0 && Read(buffer, count) != count)
        throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
    if (count > 0 && Write(buffer, count) != count)
        throw EWriteError("Stream write error");
}

TFileStream::TFileStream(const std::string& fileName, unsigned mode) : FFileName(fileName) {
    if (mode == fmCreate) {
        // Creates the file or truncates an existing one to empty; the 0666 mode is further
        // narrowed by the process umask.
        FHandle = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (FHandle < 0)
            throw EFCreateError(Format("Cannot create %s: %s", fileName, std::strerror(errno)));
        return;
    }
    // Only the low two bits pick the access; any value but write or read-write opens read-only.
    const int access = (mode & 3) == fmOpenWrite       ? O_WRONLY
                       : (mode & 3) == fmOpenReadWrite ? O_RDWR
                                                       : O_RDONLY;
    // Opened without blocking, so a FIFO or a device never stalls the
    // program; anything but a regular file is refused before a byte is read.
    FHandle = ::open(fileName.c_str(), access | O_CLOEXEC | O_NONBLOCK);
    if (FHandle < 0) {
        if (errno == EISDIR)
            throw EFOpenError(fileName + " is a directory");
        throw EFOpenError(Format("Cannot open %s: %s", fileName, std::strerror(errno)));
    }
    struct stat st {};
    if (::fstat(FHandle, &st) != 0 || !S_ISREG(st.st_mode)) {
        // Close first: a constructor that throws never runs the destructor, so the handle would
        // leak. If fstat failed, st stays zeroed and the message says "not a regular file".
        const bool directory = S_ISDIR(st.st_mode);
        Close();
        throw EFOpenError(fileName + (directory ? " is a directory" : " is not a regular file"));
    }
    ::fcntl(FHandle, F_SETFL, ::fcntl(FHandle, F_GETFL) & ~O_NONBLOCK);
}

TFileStream::TFileStream(int handle, const std::string& fileName) : FFileName(fileName), FHandle(handle) {}

TFileStream::~TFileStream() { Close(); }

bool TFileStream::Close() {
    // The handle is cleared before closing, so a second Close or the destructor does nothing and
    // returns true.
    if (FHandle < 0)
        return true;
    const int handle = FHandle;
    FHandle = -1;
    return ::close(handle) == 0;
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
    auto* out = static_cast<char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        // At most 1 GiB (2^30 bytes) per system call, so a 3 GiB request takes three calls. EINTR
        // is retried; end of file or any other error stops the loop and returns the bytes done so
        // far.
        const auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(count - done, 1 << 30));
        const ssize_t n = ::read(FHandle, out + done, chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
    const auto* in = static_cast<const char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(count - done, 1 << 30));
        const ssize_t n = ::write(FHandle, in + done, chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                       : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                          : SEEK_END;
    return ::lseek(FHandle, offset, whence);
}

std::int64_t TFileStream::Size() {
    struct stat st {};
    return ::fstat(FHandle, &st) == 0 ? st.st_size : -1;
}

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
    // n lies between 0 and count: with 10 bytes, position 8 and count 5, two bytes are read; a
    // position at or past the end reads none.
    const std::int64_t n = std::clamp<std::int64_t>(Size() - FPosition, 0, std::max<std::int64_t>(count, 0));
    if (n > 0)
        std::memcpy(buffer, FBytes.data() + FPosition, static_cast<std::size_t>(n));
    FPosition += n;
    return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0)
        return 0;
    // Writing past the end zero-fills the gap: 4 bytes, position 6, count 2 gives 8 bytes with
    // bytes 4 and 5 zero.
    const auto end = static_cast<std::size_t>(FPosition + count);
    if (end > FBytes.size())
        FBytes.resize(end);
    std::memcpy(FBytes.data() + FPosition, buffer, static_cast<std::size_t>(count));
    FPosition += count;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    const std::int64_t base = origin == TSeekOrigin::soBeginning ? 0
                              : origin == TSeekOrigin::soCurrent ? FPosition
                                                                 : Size();
    // Clamped only below; a position beyond the end is kept, and Read then returns 0.
    FPosition = std::max<std::int64_t>(0, base + offset);
    return FPosition;
}

} // namespace velmora
