// Reading written NWB files back through the HDF5 library itself, apart
// from the writer's own layer, so a test sees what any reader sees.
#pragma once

#include "NwbWriter.h"
#include "TestSupport.h"

#include "qelTypes.h"

#include <gtest/gtest.h>
#include <hdf5.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace velmora::test {

// Read-only view of one HDF5 file through the C API. A failed open leaves FId negative, which
// Open() reports, and the destructor closes only a valid id. Copying is deleted so that two
// objects never close the same id.
class NwbFile {
public:
    explicit NwbFile(const std::string& path) {
        // Turns off HDF5's automatic error printing for the default error stack. Probing absent
        // paths then just returns negative values without printing error stacks. The setting
        // applies to the whole process, not only to this file.
        H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
        FId = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    }
    ~NwbFile() {
        if (FId >= 0)
            H5Fclose(FId);
    }
    NwbFile(const NwbFile&) = delete;
    NwbFile& operator=(const NwbFile&) = delete;
    bool Open() const { return FId >= 0; }

    // Whether an object is at the path, each group on the way checked.
    bool Exists(const std::string& path) const {
        // H5Lexists fails on a path whose intermediate group is missing, so each prefix is checked
        // from the root. For "/a/b" it checks "/a", then "/a/b". The parse starts at index 1, so
        // the path is expected to begin with '/'.
        std::string sofar;
        std::size_t from = 1;
        while (from <= path.size()) {
            // The last component has no following slash: find returns npos, and min turns that
            // into the end of the path.
            const std::size_t to = std::min(path.find('/', from), path.size());
            sofar += "/" + path.substr(from, to - from);
            if (H5Lexists(FId, sofar.c_str(), H5P_DEFAULT) <= 0)
                return false;
            from = to + 1;
        }
        return true;
    }
    // Names of the links directly in the group, in increasing name order. The lambda appends each
    // name to the vector passed as user data, and returns 0 so iteration goes on.
    std::vector<std::string> Children(const std::string& group) const {
        std::vector<std::string> names;
        H5Literate_by_name(
            FId, group.c_str(), H5_INDEX_NAME, H5_ITER_INC, nullptr,
            [](hid_t, const char* name, const H5L_info_t*, void* data) -> herr_t {
                static_cast<std::vector<std::string>*>(data)->push_back(name);
                return 0;
            },
            &names, H5P_DEFAULT);
        return names;
    }
    // The stored text of a soft link. If the lookup fails, or the link is not soft, it returns the
    // marker "(no soft link)", which never equals a real path. val_size counts the terminating
    // null, and returning c_str() drops it from the result.
    std::string LinkTarget(const std::string& path) const {
        H5L_info_t info{};
        if (H5Lget_info(FId, path.c_str(), &info, H5P_DEFAULT) < 0 || info.type != H5L_TYPE_SOFT)
            return "(no soft link)";
        std::string value(info.u.val_size, '\0');
        H5Lget_val(FId, path.c_str(), value.data(), value.size(), H5P_DEFAULT);
        return value.c_str();
    }

    // Reads a string dataset and takes its first element. at(0) throws std::out_of_range when
    // nothing could be read.
    std::string Text(const std::string& path) const { return Texts(path, true).at(0); }
    std::vector<std::string> TextArray(const std::string& path) const { return Texts(path, true); }
    std::string TextAttr(const std::string& path, const std::string& name) const {
        const auto texts = Texts(path, false, name);
        // A missing attribute gives the marker "(absent)" instead of an empty string, so a
        // comparison fails with readable output.
        return texts.empty() ? "(absent)" : texts[0];
    }
    std::vector<std::string> TextArrayAttr(const std::string& path, const std::string& name) const {
        return Texts(path, false, name);
    }
    // The stored value is converted to a native double. NAN is returned when the attribute cannot
    // be opened; it equals nothing, so the equality checks on it fail.
    double DoubleAttr(const std::string& path, const std::string& name) const {
        double value = NAN;
        const hid_t attribute =
            H5Aopen_by_name(FId, path.c_str(), name.c_str(), H5P_DEFAULT, H5P_DEFAULT);
        if (attribute >= 0) {
            H5Aread(attribute, H5T_NATIVE_DOUBLE, &value);
            H5Aclose(attribute);
        }
        return value;
    }
    // The attribute's type class and size (a float64 is H5T_FLOAT, 8).
    std::pair<H5T_class_t, std::size_t> AttrType(const std::string& path,
                                                 const std::string& name) const {
        const hid_t attribute =
            H5Aopen_by_name(FId, path.c_str(), name.c_str(), H5P_DEFAULT, H5P_DEFAULT);
        const hid_t type = H5Aget_type(attribute);
        const std::pair result{H5Tget_class(type), H5Tget_size(type)};
        H5Tclose(type);
        H5Aclose(attribute);
        return result;
    }
    // The value is read as uint32 and widened to int64. The -1 for a missing attribute therefore
    // cannot clash with any stored value.
    std::int64_t UIntAttr(const std::string& path, const std::string& name) const {
        std::uint32_t value = 0;
        const hid_t attribute =
            H5Aopen_by_name(FId, path.c_str(), name.c_str(), H5P_DEFAULT, H5P_DEFAULT);
        if (attribute < 0)
            return -1;
        H5Aread(attribute, H5T_NATIVE_UINT32, &value);
        H5Aclose(attribute);
        return value;
    }
    // Reads the whole dataset, converted to double, whatever its stored integer or float type. The
    // element count comes from the dataspace; a negative (failed) count is clamped to 0, and the
    // read is skipped when there are no elements.
    std::vector<double> Doubles(const std::string& path) const {
        std::vector<double> values;
        const hid_t dataset = H5Dopen2(FId, path.c_str(), H5P_DEFAULT);
        const hid_t space = H5Dget_space(dataset);
        values.resize(
            static_cast<std::size_t>(std::max<hssize_t>(H5Sget_simple_extent_npoints(space), 0)));
        if (!values.empty())
            H5Dread(dataset, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data());
        H5Sclose(space);
        H5Dclose(dataset);
        return values;
    }
    double Double(const std::string& path) const {
        const auto values = Doubles(path);
        // Only a dataset of exactly one value gives a number. Any other size gives NAN.
        return values.size() == 1 ? values[0] : NAN;
    }
    // The stored type of a dataset: class, size in bytes and sign.
    struct TType {
        H5T_class_t Class = H5T_NO_CLASS;
        std::size_t Size = 0;
        // True only for integers stored in two's complement. It is always false for floats.
        bool Signed = false;
        // Whether the layout is chunked with the shuffle and deflate filters.
        bool Compressed = false;
    };
    TType DataType(const std::string& path) const {
        TType result;
        const hid_t dataset = H5Dopen2(FId, path.c_str(), H5P_DEFAULT);
        const hid_t type = H5Dget_type(dataset);
        result.Class = H5Tget_class(type);
        result.Size = H5Tget_size(type);
        result.Signed = result.Class == H5T_INTEGER && H5Tget_sign(type) == H5T_SGN_2;
        const hid_t create = H5Dget_create_plist(dataset);
        bool shuffle = false, deflate = false;
        // Walks the filter pipeline, noting whether shuffle and deflate appear anywhere in it.
        for (int i = 0; i < H5Pget_nfilters(create); ++i) {
            unsigned flags = 0;
            std::size_t n = 0;
            const H5Z_filter_t filter = H5Pget_filter2(create, static_cast<unsigned>(i), &flags, &n,
                                                       nullptr, 0, nullptr, nullptr);
            shuffle |= filter == H5Z_FILTER_SHUFFLE;
            deflate |= filter == H5Z_FILTER_DEFLATE;
        }
        result.Compressed = H5Pget_layout(create) == H5D_CHUNKED && shuffle && deflate;
        H5Pclose(create);
        H5Tclose(type);
        H5Dclose(dataset);
        return result;
    }
    // Where an object lies in the file: references are compared by it,
    // since finding an object's name walks the whole file.
    haddr_t Address(const std::string& path) const {
        // HADDR_UNDEF for a path that cannot be inspected. A missing object therefore matches only
        // a reference that also failed to resolve.
        H5O_info_t info{};
        return H5Oget_info_by_name2(FId, path.c_str(), &info, H5O_INFO_BASIC, H5P_DEFAULT) < 0
                   ? HADDR_UNDEF
                   : info.addr;
    }
    // The addresses of the objects references point to.
    std::vector<haddr_t> ObjectReferences(const std::string& path) const {
        // The references are read as one array and resolved in file order. The result can then be
        // compared position by position with the addresses collected per series.
        const hid_t dataset = H5Dopen2(FId, path.c_str(), H5P_DEFAULT);
        const hid_t space = H5Dget_space(dataset);
        std::vector<hobj_ref_t> references(
            static_cast<std::size_t>(H5Sget_simple_extent_npoints(space)));
        if (!references.empty())
            H5Dread(dataset, H5T_STD_REF_OBJ, H5S_ALL, H5S_ALL, H5P_DEFAULT, references.data());
        H5Sclose(space);
        H5Dclose(dataset);
        std::vector<haddr_t> addresses;
        for (hobj_ref_t& reference : references)
            addresses.push_back(ReferenceAddress(&reference));
        return addresses;
    }
    struct TSeriesReference {
        std::int32_t Start = 0;
        std::int32_t Count = 0;
        haddr_t Series = HADDR_UNDEF;
    };
    std::vector<TSeriesReference> SeriesReferences(const std::string& path) const {
        // In-memory layout for one table row. HDF5 matches compound members by name when reading,
        // so the names idx_start, count and timeseries must equal the stored member names, and the
        // offsets come from the struct.
        struct TRaw {
            std::int32_t Start;
            std::int32_t Count;
            hobj_ref_t Series;
        };
        const hid_t type = H5Tcreate(H5T_COMPOUND, sizeof(TRaw));
        H5Tinsert(type, "idx_start", HOFFSET(TRaw, Start), H5T_NATIVE_INT32);
        H5Tinsert(type, "count", HOFFSET(TRaw, Count), H5T_NATIVE_INT32);
        H5Tinsert(type, "timeseries", HOFFSET(TRaw, Series), H5T_STD_REF_OBJ);
        const hid_t dataset = H5Dopen2(FId, path.c_str(), H5P_DEFAULT);
        const hid_t space = H5Dget_space(dataset);
        std::vector<TRaw> raw(static_cast<std::size_t>(H5Sget_simple_extent_npoints(space)));
        if (!raw.empty())
            H5Dread(dataset, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, raw.data());
        H5Sclose(space);
        H5Dclose(dataset);
        H5Tclose(type);
        std::vector<TSeriesReference> result;
        for (TRaw& r : raw)
            result.push_back({r.Start, r.Count, ReferenceAddress(&r.Series)});
        return result;
    }

private:
    // Opens the referenced object only to read its address, then closes it. Any failure gives
    // HADDR_UNDEF.
    haddr_t ReferenceAddress(hobj_ref_t* reference) const {
        const hid_t object = H5Rdereference2(FId, H5P_DEFAULT, H5R_OBJECT, reference);
        if (object < 0)
            return HADDR_UNDEF;
        H5O_info_t info{};
        const herr_t status = H5Oget_info2(object, &info, H5O_INFO_BASIC);
        H5Oclose(object);
        return status < 0 ? HADDR_UNDEF : info.addr;
    }
    // Shared reader for text datasets and text attributes. An object that cannot be opened gives
    // an empty list. Only variable-length strings are read, into UTF-8 variable-length memory. A
    // non-empty fixed-length string gives the single marker "(not variable-length text)", so
    // comparisons fail visibly.
    std::vector<std::string> Texts(const std::string& path, bool dataset,
                                   const std::string& name = "") const {
        std::vector<std::string> texts;
        const hid_t object =
            dataset ? H5Dopen2(FId, path.c_str(), H5P_DEFAULT)
                    : H5Aopen_by_name(FId, path.c_str(), name.c_str(), H5P_DEFAULT, H5P_DEFAULT);
        if (object < 0)
            return texts;
        const hid_t space = dataset ? H5Dget_space(object) : H5Aget_space(object);
        const hid_t stored = dataset ? H5Dget_type(object) : H5Aget_type(object);
        const hssize_t n = H5Sget_simple_extent_npoints(space);
        if (H5Tget_class(stored) == H5T_STRING && H5Tis_variable_str(stored) > 0 && n > 0) {
            const hid_t type = H5Tcopy(H5T_C_S1);
            H5Tset_size(type, H5T_VARIABLE);
            H5Tset_cset(type, H5T_CSET_UTF8);
            std::vector<char*> pointers(static_cast<std::size_t>(n));
            if ((dataset ? H5Dread(object, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, pointers.data())
                         : H5Aread(object, type, pointers.data())) >= 0)
                for (char* p : pointers)
                    texts.push_back(p ? p : "");
            // Frees the strings HDF5 allocated during the read, for attributes as well as
            // datasets, since both were read into the same variable-length memory type.
            H5Dvlen_reclaim(type, space, H5P_DEFAULT, pointers.data());
            H5Tclose(type);
        } else if (n > 0) {
            texts.push_back("(not variable-length text)");
        }
        H5Tclose(stored);
        H5Sclose(space);
        dataset ? H5Dclose(object) : H5Aclose(object);
        return texts;
    }
    // -1 until the constructor's open succeeds.
    hid_t FId = -1;
};

// ---- The NWB project's validator ----------------------------------------------

// ../shared/tools/nwb-validate.sh beside the project, or "" when absent.
inline std::string NwbValidator() {
    // VELMORA_SHARED_TOOLS_DIR is a string literal macro, joined to the file name at compile time.
    // Being readable is the test for presence.
    const std::string tool = VELMORA_SHARED_TOOLS_DIR "/nwb-validate.sh";
    return std::ifstream(tool).good() ? tool : std::string();
}

// The do-while(0) makes the macro a single statement inside if/else. GTEST_SKIP returns from the
// calling test body.
#define VELMORA_REQUIRE_NWB_VALIDATOR()                                                            \
    do {                                                                                           \
        if (::velmora::test::NwbValidator().empty())                                               \
            GTEST_SKIP() << "../shared/tools/nwb-validate.sh is absent: files not validated";      \
    } while (0)

// Runs the validator on the files; its exit status and what it printed.
// One run at a time on this machine: on first use the validator installs
// its Python packages, and a second run beside it would find the package
// manager locked and fail for that alone.
inline std::pair<int, std::string> ValidateNwb(const TempDir& dir,
                                               const std::vector<std::string>& files) {
    // Holds an exclusive flock on a fixed file in /tmp for the whole call. The lock is released
    // when the descriptor closes at scope end, after the output has been read. If the open fails,
    // the validator runs without the lock. O_NOFOLLOW refuses a symbolic link at that path.
    struct MachineLock {
        int Fd = ::open("/tmp/velmora-nwb-validate.lock", O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                        0666);
        MachineLock() {
            if (Fd >= 0)
                ::flock(Fd, LOCK_EX);
        }
        ~MachineLock() {
            if (Fd >= 0)
                ::close(Fd);
        }
    } lock;
    // The validator and each file are single-quoted for the shell. Standard output and errors both
    // go to validate.txt in the given folder.
    std::string command = "'" + NwbValidator() + "'";
    for (const std::string& file : files)
        command += " '" + file + "'";
    command += " >'" + dir.File("validate.txt") + "' 2>&1";
    const int status = std::system(command.c_str());
    // A validator ended by a signal reports -1 instead of an exit status.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFileText(dir.File("validate.txt"))};
}

// ---- Times --------------------------------------------------------------------

// An ISO 8601 local time with offset, split into its OLE date and the
// offset in minutes; false when the text has another form.
inline bool ParseIsoTime(const std::string& text, TDateTime& local, int& offsetMinutes) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, oh = 0, om = 0;
    char fraction[16] = "", sign = 0;
    // Accepts only the form YYYY-MM-DDTHH:MM:SS.ffffff±HH:MM. sscanf must fill all 10 fields, the
    // fraction must have exactly six digits, and the whole text must be 32 characters, so nothing
    // may trail the offset.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%6[0-9]%c%2d:%2d", &y, &mo, &d, &h, &mi,
                    &s, fraction, &sign, &oh, &om) != 10 ||
        std::string(fraction).size() != 6 || (sign != '+' && sign != '-') || text.size() != 32)
        return false;
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    // timegm gives the seconds of that date's midnight in UTC. Dividing by 86400 and flooring
    // gives whole days since 1970-01-01, and adding 25569 moves the count to OLE day numbers.
    // Example: ten days after 1970-01-01 gives 25579.
    const double days = std::floor(static_cast<double>(timegm(&t)) / 86400.0) + 25569; // 1970-01-01
    // The time of day becomes a fraction of a day: 12:00:00.000000 adds 0.5.
    local = days + (h * 3600 + mi * 60 + s + std::atoi(fraction) / 1e6) / 86400.0;
    // Example: "-05:30" gives -(5·60 + 30) = -330.
    offsetMinutes = (sign == '-' ? -1 : 1) * (oh * 60 + om);
    return true;
}

// The offset from UTC of a local time on this machine, in minutes, found
// apart from the writer's code: the local fields against their UTC reading.
inline int LocalOffsetMinutes(TDateTime local) {
    // The local OLE time is treated as if it were UTC seconds and split into fields with gmtime.
    // mktime then reads those fields as local time, and the difference is the offset. Example: in
    // a zone at +60 minutes, local 12:00 is real 11:00 UTC, so asUtc - real = 3600 s, giving 60.
    const double seconds = std::round((local - 25569) * 86400.0);
    const auto asUtc = static_cast<std::time_t>(seconds);
    std::tm fields{};
    gmtime_r(&asUtc, &fields);
    // -1 lets mktime decide whether daylight saving applies on that date, so the offset fits the
    // trace's own date and not today's.
    fields.tm_isdst = -1;
    const std::time_t real = std::mktime(&fields);
    return static_cast<int>((asUtc - real) / 60);
}

// ---- The whole file against its blocks ---------------------------------------

// Expects the file to hold the blocks as the NWB writer maps them: every
// value, every time, every name, the sweep numbers, the electrodes and the
// recordings table.
inline void ExpectFileHoldsBlocks(const std::string& path,
                                  const std::vector<const TBlock*>& blocks) {
    NwbFile file(path);
    ASSERT_TRUE(file.Open()) << path;
    EXPECT_EQ(file.TextAttr("/", "neurodata_type"), "NWBFile");
    EXPECT_EQ(file.TextAttr("/", "namespace"), "core");
    EXPECT_EQ(file.TextAttr("/", "nwb_version"), "2.7.0");

    // The session starts at the earliest trace; times of day are dated by
    // their block's source file.
    const TDateTime today = std::floor(nwb::LocalNow());
    std::vector<TDateTime> days;
    // 1e300 means no trace yet. If no block has a trace it stays there, and the start checks below
    // are skipped.
    TDateTime start = 1e300;
    for (const TBlock* block : blocks) {
        days.push_back(block->SourceFile.empty() ? today : nwb::FileDay(block->SourceFile));
        for (int t = 0; t < block->Count(); ++t)
            start = std::min(start, nwb::TraceDateTime(*block->Items(t), days.back()));
    }
    const std::string startText = file.Text("/session_start_time");
    TDateTime written = 0;
    int offset = 0;
    ASSERT_TRUE(ParseIsoTime(startText, written, offset)) << startText;
    if (start < 1e300) {
        // 1e-6 / 86400 is one microsecond in days, matching the six fraction digits of the written
        // time.
        EXPECT_NEAR(written, start, 1e-6 / 86400) << startText;
        EXPECT_EQ(offset, LocalOffsetMinutes(start)) << startText;
    }
    EXPECT_EQ(file.Text("/timestamps_reference_time"), startText);
    EXPECT_EQ(file.TextArray("/file_create_date").size(), 1u);
    EXPECT_EQ(file.Text("/identifier").size(), 36u);
    const std::string description = file.Text("/session_description");
    for (const TBlock* block : blocks) {
        if (!block->SourceFile.empty()) {
            EXPECT_NE(description.find(ExtractFileName(block->SourceFile)), std::string::npos)
                << description;
        }
        for (int i = 0; i < block->Comment.Count(); ++i)
            EXPECT_NE(description.find(block->Comment.Strings(i)), std::string::npos)
                << description;
    }

    // Sweep numbers are handed out in first-seen order, keyed by the trace's position in its block
    // (from 1) and its date-time. Traces at the same position and time in different blocks share a
    // number: with the mixed fixtures, the first Vm and first Im traces at SweepTime(0) both get
    // 0.
    std::map<std::pair<int, TDateTime>, std::int64_t> sweeps;
    std::vector<haddr_t> seriesPaths, electrodePaths;
    std::vector<std::int32_t> counts;
    std::size_t seriesCount = 0;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const TBlock& block = *blocks[b];
        // Devices, electrodes and series are numbered from 1 in the names the writer gives them:
        // device_b1, electrode_b1, b1_t1.
        const std::string number = std::to_string(b + 1);
        const std::string device = "/general/devices/device_b" + number;
        const std::string electrode = "/general/intracellular_ephys/electrode_b" + number;
        EXPECT_EQ(file.TextAttr(device, "neurodata_type"), "Device");
        EXPECT_EQ(file.TextAttr(device, "description"), block.Name);
        EXPECT_EQ(file.TextAttr(electrode, "neurodata_type"), "IntracellularElectrode");
        EXPECT_EQ(file.Text(electrode + "/description"), block.Name);
        EXPECT_EQ(file.LinkTarget(electrode + "/device"), device);
        // SeriesUnits gives the series kind, the written unit and a factor. The expected
        // conversion is the trace's Scale times that factor.
        const nwb::TSeriesUnits units = nwb::SeriesUnits(block.YUnits);
        for (int t = 0; t < block.Count(); ++t) {
            const TTrace& trace = *block.Items(t);
            const std::string series = "/acquisition/b" + number + "_t" + std::to_string(t + 1);
            SCOPED_TRACE(series);
            ++seriesCount;
            ASSERT_TRUE(file.Exists(series));
            seriesPaths.push_back(file.Address(series));
            electrodePaths.push_back(file.Address(electrode));
            counts.push_back(trace.Count());
            EXPECT_EQ(file.TextAttr(series, "neurodata_type"), nwb::SeriesTypeName(units.Kind));
            EXPECT_EQ(file.TextAttr(series, "namespace"), "core");
            EXPECT_EQ(file.TextAttr(series, "object_id").size(), 36u);
            EXPECT_EQ(file.TextAttr(series, "description"),
                      trace.Comment.empty() ? "no description" : trace.Comment);
            EXPECT_EQ(file.TextAttr(series, "stimulus_description"), "N/A");
            EXPECT_EQ(file.LinkTarget(series + "/electrode"), electrode);
            const TDateTime time = nwb::TraceDateTime(trace, days[b]);
            const auto sweep =
                sweeps.try_emplace({t + 1, time}, static_cast<std::int64_t>(sweeps.size()))
                    .first->second;
            EXPECT_EQ(file.UIntAttr(series, "sweep_number"), sweep);

            const std::string data = series + "/data";
            EXPECT_EQ(file.TextAttr(data, "unit"), units.Unit);
            EXPECT_DOUBLE_EQ(file.DoubleAttr(data, "conversion"),
                             static_cast<double>(trace.Scale) * units.Factor);
            EXPECT_EQ(file.DoubleAttr(data, "offset"), 0.0);
            for (const char* name : {"conversion", "offset"})
                EXPECT_EQ(file.AttrType(data, name), std::make_pair(H5T_FLOAT, std::size_t{8}))
                    << name;
            const NwbFile::TType type = file.DataType(data);
            // The mask drops the top bit. An int16 trace typed with the top bit set, like the
            // gapped fixture trace, is still expected as signed 16-bit integers.
            if ((trace.DataType() & 0x7F) == dtSmallInt) {
                EXPECT_EQ(type.Class, H5T_INTEGER);
                EXPECT_EQ(type.Size, 2u);
                EXPECT_TRUE(type.Signed);
            } else {
                EXPECT_EQ(type.Class, H5T_FLOAT);
                // Single samples are expected as 4-byte floats. Every other non-int16 type,
                // extended and byte included, is expected as 8-byte floats.
                EXPECT_EQ(type.Size, (trace.DataType() & 0x7F) == dtSingle ? 4u : 8u);
            }
            const std::vector<double> values = file.Doubles(data);
            ASSERT_EQ(values.size(), static_cast<std::size_t>(trace.Count()));
            int wrong = 0;
            // Stops after five mismatches to keep the output short. Two NaNs count as equal. The
            // comma operator ties ++wrong to the ADD_FAILURE statement.
            for (int i = 0; i < trace.Count() && wrong < 5; ++i)
                if (values[i] != static_cast<double>(trace.Get(i)) &&
                    !(std::isnan(values[i]) && std::isnan(static_cast<double>(trace.Get(i)))))
                    ADD_FAILURE() << "sample " << i << ": " << values[i]
                                  << " != " << static_cast<double>(trace.Get(i)),
                        ++wrong;

            // Times: the series' start against the session's, to the
            // precision of the time model; samples against each other to 1 ns.
            const double expectedStart = static_cast<double>(
                (static_cast<Extended>(time) - start) * 86400 + trace.IndexToTime(0) / 1000);
            std::vector<double> times;
            // A series holds either starting_time with a rate or a timestamps dataset, and the
            // check insists on exactly one.
            if (file.Exists(series + "/starting_time")) {
                EXPECT_FALSE(file.Exists(series + "/timestamps"));
                const double first = file.Double(series + "/starting_time");
                const double rate = file.DoubleAttr(series + "/starting_time", "rate");
                EXPECT_EQ(file.TextAttr(series + "/starting_time", "unit"), "seconds");
                EXPECT_EQ(file.AttrType(series + "/starting_time", "rate"),
                          std::make_pair(H5T_FLOAT, std::size_t{8}));
                // Times are rebuilt as first + i / rate, so both forms go through the same
                // per-sample check below.
                for (int i = 0; i < trace.Count(); ++i)
                    times.push_back(first + i / rate);
                // An empty trace has no times[0] to check, so its starting_time is compared
                // directly.
                if (trace.Count() == 0) {
                    EXPECT_NEAR(first, expectedStart, 2e-6);
                }
            } else {
                ASSERT_TRUE(file.Exists(series + "/timestamps"));
                EXPECT_EQ(file.TextAttr(series + "/timestamps", "unit"), "seconds");
                times = file.Doubles(series + "/timestamps");
            }
            ASSERT_EQ(times.size(), static_cast<std::size_t>(trace.Count()));
            if (!times.empty()) {
                EXPECT_NEAR(times[0], expectedStart, 2e-6);
            }
            wrong = 0;
            // Sample times are checked relative to the first, within 1 ns plus 1e-12 of the value.
            // For an expected 10 s the tolerance is 1e-9 + 1e-11 s.
            for (int i = 1; i < trace.Count() && wrong < 5; ++i) {
                const double expected =
                    static_cast<double>((trace.IndexToTime(i) - trace.IndexToTime(0)) / 1000);
                if (std::fabs((times[i] - times[0]) - expected) >
                    1e-9 + 1e-12 * std::fabs(expected))
                    ADD_FAILURE() << "time of sample " << i << ": " << times[i] - times[0]
                                  << " s after the first, not " << expected,
                        ++wrong;
            }
        }
    }
    // /acquisition may hold nothing beyond the series checked above.
    EXPECT_EQ(file.Children("/acquisition").size(), seriesCount);

    const std::string table = "/general/intracellular_ephys/intracellular_recordings";
    // With no series at all, the recordings table must be absent, and the remaining checks have
    // nothing to compare.
    if (seriesCount == 0) {
        EXPECT_FALSE(file.Exists(table));
        return;
    }
    EXPECT_EQ(file.TextAttr(table, "neurodata_type"), "IntracellularRecordingsTable");
    EXPECT_EQ(file.TextArrayAttr(table, "categories"),
              (std::vector<std::string>{"electrodes", "stimuli", "responses"}));
    EXPECT_EQ(file.Doubles(table + "/id").size(), seriesCount);
    // One electrode reference per series, in series order, so a block's electrode repeats for each
    // of its traces.
    EXPECT_EQ(file.ObjectReferences(table + "/electrodes/electrode"), electrodePaths);
    const auto responses = file.SeriesReferences(table + "/responses/response");
    const auto stimuli = file.SeriesReferences(table + "/stimuli/stimulus");
    ASSERT_EQ(responses.size(), seriesCount);
    ASSERT_EQ(stimuli.size(), seriesCount);
    for (std::size_t i = 0; i < seriesCount; ++i) {
        // Each response covers its whole series from index 0. Each stimulus row holds -1 for start
        // and count, while its reference points to the same series as the response.
        EXPECT_EQ(responses[i].Start, 0);
        EXPECT_EQ(responses[i].Count, counts[i]);
        EXPECT_EQ(responses[i].Series, seriesPaths[i]);
        EXPECT_EQ(stimuli[i].Start, -1);
        EXPECT_EQ(stimuli[i].Count, -1);
        EXPECT_EQ(stimuli[i].Series, seriesPaths[i]);
    }
}

// The blocks of a store as a list.
inline std::vector<const TBlock*> BlockList(const TCustomStore& store) {
    // Const pointers to the store's blocks in store order, the form ExpectFileHoldsBlocks takes.
    std::vector<const TBlock*> blocks;
    for (int i = 0; i < store.Count(); ++i)
        blocks.push_back(store.Items(i));
    return blocks;
}

} // namespace velmora::test
