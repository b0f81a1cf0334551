// A small owning layer over the HDF5 C library: every identifier the NWB
// writer opens (file, group, dataset, attribute, dataspace, datatype,
// property list) has one owner that closes it, and every failing call
// raises EHdf5Error with the library's own reason, so the writer never
// leaks an identifier on the way out of a failed save.
#pragma once

#include "qelSysUtils.h"

#include <hdf5.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velmora::nwb::h5 {

// What the library said, without the file name; the writer puts the file
// name in front ("Cannot write X: File too large").
class EHdf5Error : public Exception {
public:
    using Exception::Exception;
};

// One HDF5 identifier and the routine that closes it.
class THandle {
public:
    using TCloseProc = herr_t (*)(hid_t);
    THandle() = default;
    // Raises EHdf5Error naming `what` when the identifier is invalid.
    THandle(hid_t id, TCloseProc close, const char* what);
    ~THandle();
    THandle(THandle&& other) noexcept
        : FId(std::exchange(other.FId, H5I_INVALID_HID)), FClose(other.FClose) {}
    THandle& operator=(THandle&& other) noexcept;
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;

    hid_t Id() const { return FId; }
    // Closes now and raises when closing fails: closing a dataset or the
    // file writes what the library still holds, so its failure matters.
    void Close();

private:
    hid_t FId = H5I_INVALID_HID;
    TCloseProc FClose = nullptr;
};

// Raises EHdf5Error naming `what` when an HDF5 call failed.
herr_t Check(herr_t status, const char* what);

// Turns the library's printing of errors off, once per process: failures
// reach the user as exceptions.
void QuietErrors();

// A new file (truncating what is at the path).
THandle CreateFile(const std::string& path);
// A new file written into an open file descriptor, which stays open and
// owned by the caller: the safe-write routine's unnamed file. HDF5's own
// POSIX driver takes only names, and a name of an unnamed file
// ("/proc/self/fd/N") is refused by its check of real paths.
THandle CreateFileOnDescriptor(int handle);
// Raises with the system's reason when a write of the last file created on
// a descriptor failed; a failure may surface only as a file closes.
void CheckDescriptorWrites();
THandle CreateGroup(hid_t parent, const std::string& name);
THandle OpenGroup(hid_t parent, const std::string& name);

// Datatypes: UTF-8 text of any length, object references, and the native
// numeric types HDF5 provides (H5T_NATIVE_* are the library's own).
THandle TextType();

// Dataspaces.
THandle ScalarSpace();
THandle SimpleSpace(std::uint64_t count);

// Attributes on any object.
void WriteTextAttribute(hid_t object, const std::string& name, const std::string& value);
void WriteTextArrayAttribute(hid_t object, const std::string& name,
                             const std::vector<std::string>& values);
void WriteDoubleAttribute(hid_t object, const std::string& name, double value);
void WriteInt32Attribute(hid_t object, const std::string& name, std::int32_t value);
void WriteUInt32Attribute(hid_t object, const std::string& name, std::uint32_t value);

// Datasets.
THandle WriteTextDataset(hid_t parent, const std::string& name, const std::string& value);
THandle WriteTextArrayDataset(hid_t parent, const std::string& name,
                              const std::vector<std::string>& values);
THandle WriteDoubleDataset(hid_t parent, const std::string& name, double value);
// A one-dimensional dataset of `count` elements of a file type, chunked
// and compressed (shuffle, deflate) when `chunk` > 0, to be filled with
// WriteRange.
THandle CreateVectorDataset(hid_t parent, const std::string& name, hid_t fileType,
                            std::uint64_t count, std::uint64_t chunk, int deflateLevel);
// Writes `count` elements from memory of type memType at `start`.
void WriteRange(hid_t dataset, hid_t memType, std::uint64_t start, std::uint64_t count,
                const void* values);

// A reference to the object at an absolute path of the file.
hobj_ref_t ObjectReference(hid_t file, const std::string& path);
// A link at `name` in `parent` to the object at an absolute path.
void SoftLink(hid_t parent, const std::string& name, const std::string& targetPath);

} // namespace velmora::nwb::h5
