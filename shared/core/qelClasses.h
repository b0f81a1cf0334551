// The small class library the system is written against: objects and
// components, pointer and string lists, owning lists, byte streams.
#pragma once

#include "qelcore_export.h"
#include "qelSysUtils.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

class QELCORE_EXPORT TObject {
public:
    virtual ~TObject();
};

using TNotifyEvent = std::function<void(TObject* sender)>;

[[noreturn]] QELCORE_EXPORT void ListIndexError(std::int64_t index);

// A named, non-visual component. The owner is informational (C++ ownership
// decides lifetime); Destroying() marks the object as being torn down, which
// destructors call first so that events stay silent.
class QELCORE_EXPORT TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner = nullptr);
    ~TComponent() override;
    TComponent* Owner() const { return FOwner; }
    std::string Name;
    bool IsDestroying() const { return FDestroying; }
    void Destroying() { FDestroying = true; }

private:
    TComponent* FOwner;
    bool FDestroying = false;
};

// A list of pointers it does not own.
class QELCORE_EXPORT TList {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    void* Items(int index) const;
    int Add(void* item);
    void Insert(int index, void* item);
    void Delete(int index);
    int IndexOf(const void* item) const;
    int Remove(const void* item);
    void Clear() { FItems.clear(); }

private:
    std::vector<void*> FItems;
};

// An ordered list of objects it owns, freed in exactly one place (Clear and
// Delete). Indices are checked: a bad one raises EListError.
template <class T> class TOwnedList {
public:
    TOwnedList() = default;
    TOwnedList(const TOwnedList&) = delete;
    TOwnedList& operator=(const TOwnedList&) = delete;
    ~TOwnedList() { Clear(); }

    int Count() const { return static_cast<int>(FItems.size()); }
    T* Items(int index) const {
        if (index < 0 || index >= Count())
            ListIndexError(index);
        return FItems[static_cast<std::size_t>(index)].get();
    }
    T* operator[](int index) const { return Items(index); }
    T* Last() const { return Items(Count() - 1); }

    // Takes ownership and appends; returns the item.
    T* Add(std::unique_ptr<T> item) {
        FItems.push_back(std::move(item));
        return FItems.back().get();
    }
    T* Insert(int index, std::unique_ptr<T> item) {
        if (index < 0 || index > Count())
            ListIndexError(index);
        return FItems.insert(FItems.begin() + index, std::move(item))->get();
    }
    // Frees the item at index.
    void Delete(int index) { Extract(index).reset(); }
    // Hands the item at index back to the caller.
    std::unique_ptr<T> Extract(int index) {
        Items(index);
        auto item = std::move(FItems[static_cast<std::size_t>(index)]);
        FItems.erase(FItems.begin() + index);
        return item;
    }
    int IndexOf(const T* item) const {
        for (std::size_t i = 0; i < FItems.size(); ++i)
            if (FItems[i].get() == item)
                return static_cast<int>(i);
        return -1;
    }
    void Move(int from, int to) {
        auto item = Extract(from);
        Insert(to, std::move(item));
    }
    int Capacity() const { return static_cast<int>(FItems.capacity()); }
    void SetCapacity(int capacity) {
        if (capacity > 0)
            FItems.reserve(static_cast<std::size_t>(capacity));
    }
    // Frees every item, first to last. The list is emptied before the first
    // item is freed, so code that runs inside a destructor never sees a
    // half-freed list.
    void Clear() {
        auto items = std::move(FItems);
        FItems.clear();
        for (auto& item : items)
            item.reset();
    }

private:
    std::vector<std::unique_ptr<T>> FItems;
};

// Strings with an associated pointer each (the object is not owned).
class QELCORE_EXPORT TStringList {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    const std::string& Strings(int index) const;
    void SetStrings(int index, const std::string& text);
    void* Objects(int index) const;
    void SetObjects(int index, void* object);
    int Add(const std::string& text) { return AddObject(text, nullptr); }
    int AddObject(const std::string& text, void* object);
    void Insert(int index, const std::string& text, void* object = nullptr);
    void Delete(int index);
    void Move(int from, int to);
    int IndexOf(const std::string& text) const; // exact, case-sensitive
    void Clear() { FItems.clear(); }
    // All lines, each followed by LineBreak; assigning splits on CR LF, LF or CR.
    std::string Text() const;
    void SetText(const std::string& text);
    static constexpr const char* LineBreak = "\r\n";

    bool operator==(const TStringList& other) const;

private:
    struct TItem {
        std::string Text;
        void* Object = nullptr;
        bool operator==(const TItem&) const = default;
    };
    const TItem& Item(int index) const;
    std::vector<TItem> FItems;
};

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// A byte stream. Read delivers what is there and does not fail at the end of
// the data; ReadBuffer and WriteBuffer raise on a short transfer. Readers of
// recordings read with Read and keep what it gave: a file may shrink while
// it is read, and a short read must end the read there, not raise with the
// trace in hand half filled.
class QELCORE_EXPORT TStream {
public:
    virtual ~TStream();
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
    // The total size, or -1 when the stream cannot tell.
    virtual std::int64_t Size();

    std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
    // Bytes between the position and the end, or -1 when the size is unknown.
    std::int64_t Remaining();
    void ReadBuffer(void* buffer, std::int64_t count);   // EReadError "Stream read error"
    void WriteBuffer(const void* buffer, std::int64_t count); // EWriteError "Stream write error"
};

enum TFileMode : unsigned {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmCreate = 0xFF00,
};

// A file opened read-only leaves it open to other programs for reading and
// writing. Opening fails with EFOpenError, creating with EFCreateError.
class QELCORE_EXPORT TFileStream : public TStream {
public:
    TFileStream(const std::string& fileName, unsigned mode);
    // Takes over a handle the caller opened (a temporary file, say).
    TFileStream(int handle, const std::string& fileName);
    ~TFileStream() override;
    int Handle() const { return FHandle; }
    // Closes now; false when the system reports an error (a delayed write).
    bool Close();
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override;
    const std::string& FileName() const { return FFileName; }

private:
    std::string FFileName;
    int FHandle = -1;
};

class QELCORE_EXPORT TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<std::uint8_t> bytes) : FBytes(std::move(bytes)) {}
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override { return static_cast<std::int64_t>(FBytes.size()); }
    const std::vector<std::uint8_t>& Bytes() const { return FBytes; }

private:
    std::vector<std::uint8_t> FBytes;
    std::int64_t FPosition = 0;
};

} // namespace velmora
