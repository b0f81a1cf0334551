#include "qelMapping.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

// The mappings the fault handler knows, in slots it reads without a lock:
// a slot is taken by setting End last and given back by clearing End
// first, so the handler never sees half a slot.
struct TSlot {
    std::atomic<std::uintptr_t> Begin{0};
    std::atomic<std::uintptr_t> End{0};
    std::atomic<bool> Changed{false};
    std::atomic<bool> Told{false};
};
constexpr int SlotCount = 1024;
std::array<TSlot, SlotCount> Slots;
std::mutex SlotLock; // taking and giving back slots
struct sigaction Previous {};
std::uintptr_t PageSize = 4096; // read once, before the handler is installed

void OnBusError(int signal, siginfo_t* info, void* context) {
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    const std::uintptr_t page = PageSize;
    for (TSlot& slot : Slots) {
        const std::uintptr_t end = slot.End.load(std::memory_order_acquire);
        if (end == 0 || at < slot.Begin.load(std::memory_order_relaxed) || at >= end)
            continue;
        // The file ends before this page: from here to the mapping's end
        // the pages become zeros of their own, and the read is retried.
        const std::uintptr_t from = at & ~(page - 1);
        if (::mmap(reinterpret_cast<void*>(from), end - from, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED)
            break;
        slot.Changed.store(true, std::memory_order_release);
        return;
    }
    // Not ours: what was there before handles it.
    if (Previous.sa_flags & SA_SIGINFO) {
        if (Previous.sa_sigaction) {
            Previous.sa_sigaction(signal, info, context);
            return;
        }
    } else if (Previous.sa_handler != SIG_DFL && Previous.sa_handler != SIG_IGN) {
        Previous.sa_handler(signal);
        return;
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void InstallHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        PageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = &OnBusError;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &Previous);
    });
}

int TakeSlot(std::uint8_t* bytes, std::int64_t size) {
    const std::lock_guard<std::mutex> lock(SlotLock);
    for (int k = 0; k < SlotCount; ++k) {
        TSlot& slot = Slots[static_cast<std::size_t>(k)];
        if (slot.End.load(std::memory_order_relaxed) != 0)
            continue;
        slot.Changed.store(false);
        slot.Told.store(false);
        slot.Begin.store(reinterpret_cast<std::uintptr_t>(bytes), std::memory_order_relaxed);
        slot.End.store(reinterpret_cast<std::uintptr_t>(bytes) + static_cast<std::uintptr_t>(size),
                       std::memory_order_release);
        return k;
    }
    return -1;
}

// The paths of the slots, for TakeChangedFile; written under SlotLock.
std::array<std::string, SlotCount> SlotPaths;

} // namespace

std::shared_ptr<TFileMapping> TFileMapping::Open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) {
        ::close(fd);
        return nullptr;
    }
    void* bytes = ::mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ | PROT_WRITE,
                         MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (bytes == MAP_FAILED)
        return nullptr;
    InstallHandler();
    std::shared_ptr<TFileMapping> mapping(new TFileMapping);
    mapping->FBytes = static_cast<std::uint8_t*>(bytes);
    mapping->FSize = status.st_size;
    mapping->FPath = path;
    mapping->FSlot = TakeSlot(mapping->FBytes, mapping->FSize);
    if (mapping->FSlot < 0)
        return nullptr; // no slot left: a fault could not be caught
    const std::lock_guard<std::mutex> lock(SlotLock);
    SlotPaths[static_cast<std::size_t>(mapping->FSlot)] = path;
    return mapping;
}

TFileMapping::~TFileMapping() {
    if (FSlot >= 0) {
        const std::lock_guard<std::mutex> lock(SlotLock);
        TSlot& slot = Slots[static_cast<std::size_t>(FSlot)];
        slot.End.store(0, std::memory_order_release);
        slot.Begin.store(0, std::memory_order_relaxed);
        SlotPaths[static_cast<std::size_t>(FSlot)].clear();
    }
    if (FBytes)
        ::munmap(FBytes, static_cast<std::size_t>(FSize));
}

bool TFileMapping::Changed() const {
    return FSlot >= 0 && Slots[static_cast<std::size_t>(FSlot)].Changed.load(std::memory_order_acquire);
}

std::string TakeChangedFile() {
    const std::lock_guard<std::mutex> lock(SlotLock);
    for (std::size_t k = 0; k < Slots.size(); ++k) {
        TSlot& slot = Slots[k];
        if (slot.End.load() != 0 && slot.Changed.load() && !slot.Told.exchange(true))
            return SlotPaths[k];
    }
    return {};
}

} // namespace velmora
