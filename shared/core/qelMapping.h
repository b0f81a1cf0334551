// A recording's file mapped into memory, so that traces can take their
// samples where they lie in the file instead of copies of them. The
// mapping is private: writing to its pages gives the writer copies of its
// own, and the file is never written.
//
// A file that shrinks while it is mapped would end the program (a read of
// a page past the file's new end raises SIGBUS). Here such a read finds
// zeros instead: a handler puts fresh zero pages in place of the mapping's
// pages from the faulting one on and notes that the file changed on disk,
// which the program then says. Faults outside every mapping go on to the
// handler that was there before.
#pragma once

#include "qelcore_export.h"

#include <cstdint>
#include <memory>
#include <string>

namespace velmora {

class QELCORE_EXPORT TFileMapping {
public:
    // The whole file mapped; none when it cannot be (it does not open, is
    // empty, or the system refuses the mapping), and the caller reads the
    // file the ordinary way.
    static std::shared_ptr<TFileMapping> Open(const std::string& path);
    ~TFileMapping();
    TFileMapping(const TFileMapping&) = delete;
    TFileMapping& operator=(const TFileMapping&) = delete;

    std::uint8_t* Bytes() const { return FBytes; }
    std::int64_t Size() const { return FSize; }
    const std::string& Path() const { return FPath; }
    // Whether a read found the file shorter than it was when mapped.
    bool Changed() const;

private:
    TFileMapping() = default;
    std::uint8_t* FBytes = nullptr;
    std::int64_t FSize = 0;
    std::string FPath;
    int FSlot = -1; // where the fault handler finds it
};

// The path of a mapped file a read found changed on disk since the last
// call, and the note taken back; empty when there is none.
QELCORE_EXPORT std::string TakeChangedFile();

} // namespace velmora
