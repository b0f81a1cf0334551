/*
 * Wraps the HDF5 C calls the NWB writer needs. Each identifier is owned by a THandle that closes
 * it, and each failed call throws EHdf5Error with a reason taken from the library's error stack. A
 * custom file driver reads and writes through a descriptor the caller keeps open. Its first write
 * failure goes into a file-scope string and is hidden from the library; CheckDescriptorWrites
 * later raises it. CreateFileOnDescriptor clears that string before each new file. QuietErrors
 * switches off the library's own error printing once per process.
 */
#include "Hdf5.h"

#include <H5FDpublic.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::nwb::h5 {

namespace {

// The reason for the failure on top of the library's error stack. A failed
// write of the file driver carries the system's words ("error message =
// 'File too large'"), which say more than any frame above it; else the
// innermost description is the most precise.
std::string LibraryReason() {
    // Two candidates are gathered during the walk. System is the first text holding the driver's
    // marker, and Innermost is the first description visited, which walking upward is the deepest
    // frame.
    struct TFound {
        std::string System;
        std::string Innermost;
    } found;
    H5Ewalk2(
        H5E_DEFAULT, H5E_WALK_UPWARD,
        [](unsigned, const H5E_error2_t* error, void* data) -> herr_t {
            auto& f = *static_cast<TFound*>(data);
            const std::string text = error->desc ? error->desc : "";
            const std::string key = "error message = '";
            // Only the first marked frame counts. The text between the marker and the next quote
            // is kept, or the rest of the text when no closing quote follows. For example, "write
            // failed: error message = 'File too large'" gives "File too large".
            if (const auto at = text.find(key); at != std::string::npos && f.System.empty()) {
                const auto end = text.find('\'', at + key.size());
                f.System = text.substr(at + key.size(),
                                       end == std::string::npos ? end : end - at - key.size());
            }
            if (f.Innermost.empty())
                f.Innermost = text;
            return 0;
        },
        &found);
    // The stack is cleared once it has been read, so these frames are not reported again with a
    // later failure.
    H5Eclear2(H5E_DEFAULT);
    // The result is empty when the stack held nothing; Fail then uses its own word instead.
    return !found.System.empty() ? found.System : found.Innermost;
}

// Throws the library's reason when there is one, otherwise only the short name of what failed,
// such as "dataset".
[[noreturn]] void Fail(const char* what) {
    const std::string reason = LibraryReason();
    throw EHdf5Error(reason.empty() ? std::string(what) : reason);
}

THandle Space(H5S_class_t kind) {
    return THandle(H5Screate(kind), H5Sclose, "dataspace");
}

// The attribute handle closes when this returns, also when the write throws.
void WriteAttribute(hid_t object, const std::string& name, hid_t type, hid_t space,
                    const void* value) {
    THandle attribute(H5Acreate2(object, name.c_str(), type, space, H5P_DEFAULT, H5P_DEFAULT),
                      H5Aclose, "attribute");
    Check(H5Awrite(attribute.Id(), type, value), "attribute");
}

// The pointers stay valid only while `values` lives unchanged, so callers keep both alive across
// the write.
std::vector<const char*> Pointers(const std::vector<std::string>& values) {
    std::vector<const char*> pointers;
    pointers.reserve(values.size());
    for (const std::string& value : values)
        pointers.push_back(value.c_str());
    return pointers;
}

// ---- A file driver over an open descriptor --------------------------------

struct TDescriptorFile {
    // Placed first so a pointer to the library's H5FD_t and a pointer to this record share one
    // address; Own casts between them on that basis.
    H5FD_t Public; // what the library keeps of every file; must come first
    // The descriptor taken from the access property list; this record never closes it.
    int Handle = -1;
    // Eoa only stores what the library sets. Eof starts as the size fstat reports at open, grows
    // with each write and is cut by truncate.
    haddr_t Eoa = 0;
    haddr_t Eof = 0;
};

// The first failure to write the file being written. The library never
// hears of it: a file whose flush fails stays open in the library until it
// shuts down, and is flushed then, when the writer's module may be gone.
// So a failed write is recorded here, later writes are dropped (the file
// is given up anyway), and the writer asks CheckDescriptorWrites.
std::string DescriptorFailure;

// The address limit declared for the driver class; opens asking for more, or for zero, are
// refused.
constexpr haddr_t DescriptorMaxAddress = (static_cast<haddr_t>(1) << 62) - 1;

// Failures carry the system's words in the form LibraryReason looks for.
herr_t SystemFailure(const char* routine, hid_t minor, int error) {
    // Only the first failure is kept; later ones still push a frame but leave the recorded text
    // alone.
    if (DescriptorFailure.empty())
        DescriptorFailure = std::strerror(error);
    // The frame embeds strerror's text in the form LibraryReason extracts. The -1 it returns is
    // passed on by the callers that let the library see the failure.
    H5Epush2(H5E_DEFAULT, __FILE__, routine, __LINE__, H5E_ERR_CLS, H5E_IO, minor,
             "%s failed: error message = '%s'", routine, std::strerror(error));
    return -1;
}

// The name is ignored. The descriptor arrives as driver info on the access property list, which
// the class declares as one int (fapl_size).
H5FD_t* DescriptorOpen(const char*, unsigned flags, hid_t fapl, haddr_t maxaddr) {
    const auto* handle = static_cast<const int*>(H5Pget_driver_info(fapl));
    if (!handle || maxaddr == 0 || maxaddr > DescriptorMaxAddress)
        return nullptr;
    // With H5F_ACC_TRUNC the descriptor's file is emptied first, so no old bytes remain past the
    // new file's end.
    if ((flags & H5F_ACC_TRUNC) && ::ftruncate(*handle, 0) != 0) {
        SystemFailure("truncate", H5E_WRITEERROR, errno);
        return nullptr;
    }
    // fstat supplies the starting Eof, which is 0 after a truncation.
    struct stat st {};
    if (::fstat(*handle, &st) != 0) {
        SystemFailure("stat", H5E_READERROR, errno);
        return nullptr;
    }
    // calloc zeroes Public and Eoa. DescriptorClose releases the record with free, which matches
    // this allocation.
    auto* file = static_cast<TDescriptorFile*>(std::calloc(1, sizeof(TDescriptorFile)));
    if (!file)
        return nullptr;
    file->Handle = *handle;
    file->Eof = static_cast<haddr_t>(st.st_size);
    return &file->Public;
}

TDescriptorFile* Own(H5FD_t* file) {
    return reinterpret_cast<TDescriptorFile*>(file);
}
const TDescriptorFile* Own(const H5FD_t* file) {
    return reinterpret_cast<const TDescriptorFile*>(file);
}

// Only the driver's record is released; the descriptor stays open for its owner.
herr_t DescriptorClose(H5FD_t* file) {
    std::free(Own(file)); // the descriptor belongs to the caller
    return 0;
}

// Two files are the same file when they share a descriptor number.
int DescriptorCompare(const H5FD_t* a, const H5FD_t* b) {
    return Own(a)->Handle < Own(b)->Handle ? -1 : Own(a)->Handle > Own(b)->Handle ? 1 : 0;
}

herr_t DescriptorQuery(const H5FD_t*, unsigned long* flags) {
    // What the library's POSIX driver declares, less the POSIX handle,
    // which would make the library look the file up by name.
    *flags = H5FD_FEAT_AGGREGATE_METADATA | H5FD_FEAT_ACCUMULATE_METADATA | H5FD_FEAT_DATA_SIEVE |
             H5FD_FEAT_AGGREGATE_SMALLDATA;
    return 0;
}

haddr_t DescriptorGetEoa(const H5FD_t* file, H5FD_mem_t) {
    return Own(file)->Eoa;
}

herr_t DescriptorSetEoa(H5FD_t* file, H5FD_mem_t, haddr_t address) {
    Own(file)->Eoa = address;
    return 0;
}

// Reports the size as last known from open, writes and truncation, not from a fresh fstat.
haddr_t DescriptorGetEof(const H5FD_t* file, H5FD_mem_t) {
    return Own(file)->Eof;
}

// Hands out the address of the stored descriptor, which is valid only while this record lives.
herr_t DescriptorGetHandle(H5FD_t* file, hid_t, void** handle) {
    *handle = &Own(file)->Handle;
    return 0;
}

// Loops because pread may return fewer bytes than asked. EINTR retries the same range, and any
// other error is reported to the library.
herr_t DescriptorRead(H5FD_t* file, H5FD_mem_t, hid_t, haddr_t address, size_t size, void* buffer) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        const ssize_t n = ::pread(Own(file)->Handle, bytes, size, static_cast<off_t>(address));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return SystemFailure("read", H5E_READERROR, errno);
        if (n == 0) { // beyond the end of the file all is zero
            std::memset(bytes, 0, size);
            break;
        }
        bytes += n;
        address += static_cast<haddr_t>(n);
        size -= static_cast<size_t>(n);
    }
    return 0;
}

// Always reports success to the library; a failure is recorded in DescriptorFailure instead, for
// CheckDescriptorWrites to raise.
herr_t DescriptorWrite(H5FD_t* file, H5FD_mem_t, hid_t, haddr_t address, size_t size,
                       const void* buffer) {
    if (!DescriptorFailure.empty())
        return 0; // the file is lost already: nothing more is written to it
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    while (size > 0) {
        const ssize_t n = ::pwrite(Own(file)->Handle, bytes, size, static_cast<off_t>(address));
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write would loop forever, so it is treated as a full disk and ENOSPC
        // supplies the text. The frame just pushed is cleared, since this call reports success.
        if (n <= 0) {
            SystemFailure("write", H5E_WRITEERROR, n < 0 ? errno : ENOSPC);
            H5Eclear2(H5E_DEFAULT);
            return 0;
        }
        bytes += n;
        address += static_cast<haddr_t>(n);
        size -= static_cast<size_t>(n);
    }
    // Eof only grows here. For example, with Eof 100, a 50-byte write at 80 makes it 130.
    Own(file)->Eof = std::max(Own(file)->Eof, address);
    return 0;
}

// Sets the file's length to Eoa when the two differ, shrinking or growing it, but only while no
// write has failed. A failure here is recorded and hidden just like a write failure.
herr_t DescriptorTruncate(H5FD_t* file, hid_t, hbool_t) {
    TDescriptorFile& f = *Own(file);
    if (DescriptorFailure.empty() && f.Eoa != f.Eof) {
        if (::ftruncate(f.Handle, static_cast<off_t>(f.Eoa)) != 0) {
            SystemFailure("truncate", H5E_WRITEERROR, errno);
            H5Eclear2(H5E_DEFAULT);
            return 0;
        }
        f.Eof = f.Eoa;
    }
    return 0;
}

// Registers the class once per process on the first call. The class is static because the library
// keeps using it after registration. If registration fails, every call returns the same negative
// id.
hid_t DescriptorDriver() {
    static const hid_t driver = [] {
        static H5FD_class_t driverClass{};
        driverClass.name = "velmora_descriptor";
        driverClass.maxaddr = DescriptorMaxAddress;
        driverClass.fc_degree = H5F_CLOSE_STRONG;
        driverClass.fapl_size = sizeof(int);
        driverClass.open = DescriptorOpen;
        driverClass.close = DescriptorClose;
        driverClass.cmp = DescriptorCompare;
        driverClass.query = DescriptorQuery;
        driverClass.get_eoa = DescriptorGetEoa;
        driverClass.set_eoa = DescriptorSetEoa;
        driverClass.get_eof = DescriptorGetEof;
        driverClass.get_handle = DescriptorGetHandle;
        driverClass.read = DescriptorRead;
        driverClass.write = DescriptorWrite;
        driverClass.truncate = DescriptorTruncate;
        // The library's predefined map that splits free space into a metadata class and a raw-data
        // class.
        const H5FD_mem_t map[] = H5FD_FLMAP_DICHOTOMY;
        std::copy(std::begin(map), std::end(map), std::begin(driverClass.fl_map));
        return H5FDregister(&driverClass);
    }();
    return driver;
}

} // namespace

// An invalid id throws before the handle exists, so no destructor runs on it.
THandle::THandle(hid_t id, TCloseProc close, const char* what) : FId(id), FClose(close) {
    if (id < 0)
        Fail(what);
}

THandle::~THandle() {
    if (FId >= 0)
        FClose(FId);
}

// Closes its own id first and ignores any failure of that close. The source is left invalid, so
// its destructor does nothing.
THandle& THandle::operator=(THandle&& other) noexcept {
    if (this != &other) {
        if (FId >= 0)
            FClose(FId);
        FId = std::exchange(other.FId, H5I_INVALID_HID);
        FClose = other.FClose;
    }
    return *this;
}

// Does nothing on an empty or already closed handle.
void THandle::Close() {
    if (FId < 0)
        return;
    // A close that fails may leave the object open: the destructor tries
    // again, once the failed file drops its writes.
    if (FClose(FId) < 0)
        Fail("close");
    FId = H5I_INVALID_HID;
}

// Returns a successful status unchanged, so callers can use non-negative results.
herr_t Check(herr_t status, const char* what) {
    if (status < 0)
        Fail(what);
    return status;
}

// std::call_once makes the switch happen exactly once, even when several threads get here first.
void QuietErrors() {
    static std::once_flag once;
    std::call_once(once, [] { H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr); });
}

// H5F_ACC_TRUNC replaces any file already at the path.
THandle CreateFile(const std::string& path) {
    QuietErrors();
    return THandle(H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT), H5Fclose,
                   "file");
}

// The driver is registered and the failure record cleared before the file is created, so a failure
// left from an earlier file cannot abort this one. The name "descriptor" only satisfies H5Fcreate;
// DescriptorOpen ignores it.
THandle CreateFileOnDescriptor(int handle) {
    QuietErrors();
    const hid_t driver = DescriptorDriver();
    if (driver < 0)
        Fail("file driver");
    DescriptorFailure.clear();
    THandle access(H5Pcreate(H5P_FILE_ACCESS), H5Pclose, "property list");
    Check(H5Pset_driver(access.Id(), driver, &handle), "file driver");
    // Closing the file closes whatever a failed write left open in it.
    Check(H5Pset_fclose_degree(access.Id(), H5F_CLOSE_STRONG), "close degree");
    return THandle(H5Fcreate("descriptor", H5F_ACC_TRUNC, H5P_DEFAULT, access.Id()), H5Fclose,
                   "file");
}

// Call this after writing and again after closing the file. The text raised is strerror's message
// for the first failed write or truncate.
void CheckDescriptorWrites() {
    if (!DescriptorFailure.empty())
        throw EHdf5Error(DescriptorFailure);
}

THandle CreateGroup(hid_t parent, const std::string& name) {
    return THandle(H5Gcreate2(parent, name.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
                   H5Gclose, "group");
}

THandle OpenGroup(hid_t parent, const std::string& name) {
    return THandle(H5Gopen2(parent, name.c_str(), H5P_DEFAULT), H5Gclose, "group");
}

// Variable-length values of this type are passed as pointers to char pointers, as the text writers
// below do.
THandle TextType() {
    THandle type(H5Tcopy(H5T_C_S1), H5Tclose, "datatype");
    Check(H5Tset_size(type.Id(), H5T_VARIABLE), "datatype");
    Check(H5Tset_cset(type.Id(), H5T_CSET_UTF8), "datatype");
    return type;
}

THandle ScalarSpace() {
    return Space(H5S_SCALAR);
}

// A count of 0 gives an empty one-dimensional space.
THandle SimpleSpace(std::uint64_t count) {
    const hsize_t dims[1] = {count};
    return THandle(H5Screate_simple(1, dims, nullptr), H5Sclose, "dataspace");
}

// A variable-length string is written from the address of its char pointer, not from the
// characters themselves.
void WriteTextAttribute(hid_t object, const std::string& name, const std::string& value) {
    const THandle type = TextType();
    const THandle space = ScalarSpace();
    const char* text = value.c_str();
    WriteAttribute(object, name, type.Id(), space.Id(), &text);
}

void WriteTextArrayAttribute(hid_t object, const std::string& name,
                             const std::vector<std::string>& values) {
    const THandle type = TextType();
    const THandle space = SimpleSpace(values.size());
    const std::vector<const char*> texts = Pointers(values);
    const char* none = ""; // the library wants a buffer, also for no values
    WriteAttribute(object, name, type.Id(), space.Id(), texts.empty() ? &none : texts.data());
}

void WriteDoubleAttribute(hid_t object, const std::string& name, double value) {
    const THandle space = ScalarSpace();
    WriteAttribute(object, name, H5T_NATIVE_DOUBLE, space.Id(), &value);
}

void WriteInt32Attribute(hid_t object, const std::string& name, std::int32_t value) {
    const THandle space = ScalarSpace();
    WriteAttribute(object, name, H5T_NATIVE_INT32, space.Id(), &value);
}

void WriteUInt32Attribute(hid_t object, const std::string& name, std::uint32_t value) {
    const THandle space = ScalarSpace();
    WriteAttribute(object, name, H5T_NATIVE_UINT32, space.Id(), &value);
}

// Returns the dataset still open, so the caller can add attributes or close it explicitly to catch
// a failing close.
THandle WriteTextDataset(hid_t parent, const std::string& name, const std::string& value) {
    const THandle type = TextType();
    const THandle space = ScalarSpace();
    THandle dataset(H5Dcreate2(parent, name.c_str(), type.Id(), space.Id(), H5P_DEFAULT,
                               H5P_DEFAULT, H5P_DEFAULT),
                    H5Dclose, "dataset");
    const char* text = value.c_str();
    Check(H5Dwrite(dataset.Id(), type.Id(), H5S_ALL, H5S_ALL, H5P_DEFAULT, &text), "dataset");
    return dataset;
}

THandle WriteTextArrayDataset(hid_t parent, const std::string& name,
                              const std::vector<std::string>& values) {
    const THandle type = TextType();
    const THandle space = SimpleSpace(values.size());
    THandle dataset(H5Dcreate2(parent, name.c_str(), type.Id(), space.Id(), H5P_DEFAULT,
                               H5P_DEFAULT, H5P_DEFAULT),
                    H5Dclose, "dataset");
    const std::vector<const char*> texts = Pointers(values);
    // With no values nothing is written, and the dataset stays empty.
    if (!texts.empty())
        Check(H5Dwrite(dataset.Id(), type.Id(), H5S_ALL, H5S_ALL, H5P_DEFAULT, texts.data()),
              "dataset");
    return dataset;
}

// Stored as little-endian IEEE doubles in the file; the library converts from the native double in
// memory.
THandle WriteDoubleDataset(hid_t parent, const std::string& name, double value) {
    const THandle space = ScalarSpace();
    THandle dataset(H5Dcreate2(parent, name.c_str(), H5T_IEEE_F64LE, space.Id(), H5P_DEFAULT,
                               H5P_DEFAULT, H5P_DEFAULT),
                    H5Dclose, "dataset");
    Check(H5Dwrite(dataset.Id(), H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, &value),
          "dataset");
    return dataset;
}

// The chunk is capped at count, so count 10 with chunk 4096 gives chunks of 10. When chunk or
// count is 0 the dataset is contiguous, and deflateLevel is ignored. Shuffle is added before
// deflate, so it runs first.
THandle CreateVectorDataset(hid_t parent, const std::string& name, hid_t fileType,
                            std::uint64_t count, std::uint64_t chunk, int deflateLevel) {
    const THandle space = SimpleSpace(count);
    THandle create(H5Pcreate(H5P_DATASET_CREATE), H5Pclose, "property list");
    if (chunk > 0 && count > 0) {
        const hsize_t chunkDims[1] = {std::min<std::uint64_t>(chunk, count)};
        Check(H5Pset_chunk(create.Id(), 1, chunkDims), "chunking");
        if (deflateLevel > 0) {
            Check(H5Pset_shuffle(create.Id()), "shuffle filter");
            Check(H5Pset_deflate(create.Id(), static_cast<unsigned>(deflateLevel)),
                  "deflate filter");
        }
    }
    // Every element is written, so filling the dataset first is wasted work.
    Check(H5Pset_fill_time(create.Id(), H5D_FILL_TIME_NEVER), "fill time");
    return THandle(H5Dcreate2(parent, name.c_str(), fileType, space.Id(), H5P_DEFAULT, create.Id(),
                              H5P_DEFAULT),
                   H5Dclose, "dataset");
}

// Selects elements [start, start+count) of the file space and writes them from a count-element
// memory space. `values` must hold count elements of memType. A count of 0 writes nothing.
void WriteRange(hid_t dataset, hid_t memType, std::uint64_t start, std::uint64_t count,
                const void* values) {
    if (count == 0)
        return;
    const THandle fileSpace(H5Dget_space(dataset), H5Sclose, "dataspace");
    const hsize_t offset[1] = {start};
    const hsize_t size[1] = {count};
    Check(H5Sselect_hyperslab(fileSpace.Id(), H5S_SELECT_SET, offset, nullptr, size, nullptr),
          "selection");
    const THandle memSpace = SimpleSpace(count);
    Check(H5Dwrite(dataset, memType, memSpace.Id(), fileSpace.Id(), H5P_DEFAULT, values),
          "dataset write");
}

// Check throws when the path names no existing object of the file.
hobj_ref_t ObjectReference(hid_t file, const std::string& path) {
    hobj_ref_t reference{};
    Check(H5Rcreate(&reference, file, path.c_str(), H5R_OBJECT, -1), "object reference");
    return reference;
}

// The soft link stores the target path as text, so the target need not exist when the link is
// made.
void SoftLink(hid_t parent, const std::string& name, const std::string& targetPath) {
    Check(H5Lcreate_soft(targetPath.c_str(), parent, name.c_str(), H5P_DEFAULT, H5P_DEFAULT),
          "link");
}

} // namespace velmora::nwb::h5
