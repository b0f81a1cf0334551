/*
 * Writes blocks of traces as an NWB file in HDF5 through the h5 layer. SaveNwbFile opens a
 * TSafeWrite, hands its descriptor to WriteNwb, and commits only when writing returns without
 * throwing. TWriter::Write first works out each block's day and the session start. It then writes
 * the file fields and fixed groups, a device and electrode per block, one acquisition series per
 * trace with its samples and times, and last the recordings table, which refers to every series
 * written. TDateTime values are local OLE dates: whole days since OLE day 0, plus the fraction of
 * the day.
 */
#include "NwbWriter.h"

#include "Hdf5.h"

#include "qelFloat.h"
#include "qelReadLimits.h"
#include "qelSafeWrite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <sys/stat.h>
#include <utility>

namespace velmora::nwb {

namespace {

using h5::THandle;

// Values converted or computed for the file are written in pieces of this
// many, so a long trace never needs a second copy of itself in memory.
constexpr std::int64_t PieceSize = 1 << 20;
// Deflate's fastest level: shuffled samples compress nearly as well at it as
// at the higher levels, in a fraction of the time.
constexpr int DeflateLevel = 1;

// ---- Dates -----------------------------------------------------------------

// Days from 1970-01-01 to a proleptic Gregorian date, and back.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Shifts the year to begin in March so the leap day falls last, then counts 400-year eras of
    // 146097 days. 719468 is the day count from the shifted year 0 to the Unix epoch. Tracing
    // January 1 of 1970 gives y 1969, era 4, yoe 369, doy 306, doe 135080 and a result of 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil: 0 traces back through doe 135080, yoe 369 and mp 10 to day 1 of
// month 1 of 1970.
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

// OLE day 0 is 1899-12-30.
const std::int64_t OleEpochDays = DaysFromCivil(1899, 12, 30);

// Midnight at the Unix epoch gives 25569, and noon of that day gives 25569.5. fractionSeconds
// carries the part below a second.
TDateTime OleFromLocal(const std::tm& local, double fractionSeconds = 0) {
    const std::int64_t days =
        DaysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                      static_cast<unsigned>(local.tm_mday)) -
        OleEpochDays;
    const double seconds =
        local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fractionSeconds;
    return static_cast<double>(days) + seconds / 86400.0;
}

// Random version-4 UUID text. The generator is seeded from random_device on the first call and
// shared by all later calls.
std::string NewUuid() {
    static std::mt19937_64 random = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    std::uint64_t high = random(), low = random();
    // The version nibble sits in bits 12 to 15 of `high`, and the variant's two top bits of `low`
    // are set to binary 10. The format splits `high` into 32, 16 and 16 bits, and `low` into 16
    // and 48.
    high = (high & ~0xF000ull) | 0x4000ull;     // version 4
    low = (low & ~(3ull << 62)) | (2ull << 62); // RFC 4122 variant
    char text[37];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx",
                  static_cast<unsigned>(high >> 32), static_cast<unsigned>((high >> 16) & 0xFFFF),
                  static_cast<unsigned>(high & 0xFFFF), static_cast<unsigned>(low >> 48),
                  static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
    return text;
}

// Empty lines are dropped.
std::vector<std::string> Lines(const TStringList& list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i)
        if (!list.Strings(i).empty())
            lines.push_back(list.Strings(i));
    return lines;
}

// ---- The file --------------------------------------------------------------

class TWriter {
public:
    // Keeps a reference to `blocks`, so the vector must outlive Write.
    TWriter(const std::vector<const TBlock*>& blocks, bool compress)
        : FBlocks(blocks), FCompress(compress) {}
    void Write(int handle);

private:
    // One written acquisition series, kept for the recordings table: its path, its electrode's
    // path and its sample count.
    struct TSeries {
        std::string Path;
        std::string ElectrodePath;
        std::int64_t Count = 0;
    };

    void Typed(hid_t object, const char* type, const char* nameSpace = "core");
    void WriteFileFields(hid_t root);
    void WriteBlockObjects();
    void WriteSeries(const TBlock& block, int blockNumber, const TTrace& trace, int traceNumber,
                     TDateTime day);
    void WriteData(hid_t series, const TTrace& trace, const TSeriesUnits& units);
    void WriteTimes(hid_t series, const TTrace& trace, double startingTime);
    void WriteRecordingsTable();
    std::uint32_t SweepNumber(int traceIndex, TDateTime time);

    const std::vector<const TBlock*>& FBlocks;
    bool FCompress;
    THandle FFile;
    // FDays is filled first in Write and indexed by block position afterwards.
    std::vector<TDateTime> FDays; // each block's source-file day
    TDateTime FSessionStart = 0;
    // Maps a trace number and trace time to a sweep number, counted from 0 in order of first
    // appearance.
    std::map<std::pair<int, TDateTime>, std::uint32_t> FSweeps;
    std::vector<TSeries> FSeries;
};

void TWriter::Typed(hid_t object, const char* type, const char* nameSpace) {
    h5::WriteTextAttribute(object, "namespace", nameSpace);
    h5::WriteTextAttribute(object, "neurodata_type", type);
    h5::WriteTextAttribute(object, "object_id", NewUuid());
}

void TWriter::Write(int handle) {
    // Every block's day is found before anything is written: the session
    // starts at the earliest trace, which any block may hold.
    const TDateTime today = std::floor(LocalNow());
    // The session start is the least TraceDateTime over all traces. With no traces it is the first
    // block's day, or today when there are no blocks.
    bool any = false;
    for (const TBlock* block : FBlocks) {
        const TDateTime day = block->SourceFile.empty() ? today : FileDay(block->SourceFile);
        FDays.push_back(day);
        for (int t = 0; t < block->Count(); ++t) {
            const TDateTime time = TraceDateTime(*block->Items(t), day);
            if (!any || time < FSessionStart)
                FSessionStart = time;
            any = true;
        }
    }
    if (!any)
        FSessionStart = FDays.empty() ? today : FDays.front();

    // FFile is a member because the later steps open groups by absolute path within it.
    FFile = h5::CreateFileOnDescriptor(handle);
    THandle root = h5::OpenGroup(FFile.Id(), "/");
    WriteFileFields(root.Id());
    WriteBlockObjects();
    {
        // Series are written in block order, then trace order, and the recordings table rows
        // follow that same order.
        THandle acquisition = h5::OpenGroup(FFile.Id(), "/acquisition");
        for (std::size_t b = 0; b < FBlocks.size(); ++b)
            for (int t = 0; t < FBlocks[b]->Count(); ++t) {
                WriteSeries(*FBlocks[b], static_cast<int>(b) + 1, *FBlocks[b]->Items(t), t + 1,
                            FDays[b]);
                h5::CheckDescriptorWrites(); // a full disk ends the save here, not at the end
            }
    }
    if (!FSeries.empty())
        WriteRecordingsTable();
    // The root is closed, then the whole file is flushed, then closed. A failure may only surface
    // as the file closes, so the last check comes after that close.
    root.Close();
    h5::Check(H5Fflush(FFile.Id(), H5F_SCOPE_GLOBAL), "flush");
    FFile.Close();
    h5::CheckDescriptorWrites();
}

void TWriter::WriteFileFields(hid_t root) {
    // Blocks from "a.dat", "b.dat" and "a.dat" give "Converted by Velmora from a.dat, b.dat". Each
    // non-empty comment line of each block is then appended on its own line.
    Typed(root, "NWBFile");
    h5::WriteTextAttribute(root, "nwb_version", NwbVersion);

    std::vector<std::string> sources;
    std::vector<std::string> comments;
    for (const TBlock* block : FBlocks) {
        const std::string name = ExtractFileName(block->SourceFile);
        if (!name.empty() && std::find(sources.begin(), sources.end(), name) == sources.end())
            sources.push_back(name);
        for (const std::string& line : Lines(block->Comment))
            comments.push_back(line);
    }
    std::string description = "Converted by Velmora";
    for (std::size_t i = 0; i < sources.size(); ++i) {
        description += i == 0 ? " from " : ", ";
        description += sources[i];
    }
    for (const std::string& line : comments)
        description += "\n" + line;

    const std::string start = IsoLocalTime(FSessionStart);
    // file_create_date is stored as an array holding one text.
    h5::WriteTextArrayDataset(root, "file_create_date", {IsoLocalTime(LocalNow())});
    h5::WriteTextDataset(root, "identifier", NewUuid());
    h5::WriteTextDataset(root, "session_description", description);
    h5::WriteTextDataset(root, "session_start_time", start);
    h5::WriteTextDataset(root, "timestamps_reference_time", start);

    // Parents are listed before their children because group creation does not make missing
    // intermediate groups by default. Each returned handle is a temporary that closes at the end
    // of its statement.
    for (const char* group :
         {"acquisition", "analysis", "processing", "stimulus", "stimulus/presentation",
          "stimulus/templates", "general", "general/devices", "general/intracellular_ephys"})
        h5::CreateGroup(root, group);
}

// Block b gets device_b<b+1> and electrode_b<b+1>, with the electrode linked to its device.
// WriteSeries builds the same electrode path from the block number.
void TWriter::WriteBlockObjects() {
    THandle devices = h5::OpenGroup(FFile.Id(), "/general/devices");
    THandle electrodes = h5::OpenGroup(FFile.Id(), "/general/intracellular_ephys");
    for (std::size_t b = 0; b < FBlocks.size(); ++b) {
        const std::string number = std::to_string(b + 1);
        const std::string& name = FBlocks[b]->Name;
        THandle device = h5::CreateGroup(devices.Id(), "device_b" + number);
        Typed(device.Id(), "Device");
        h5::WriteTextAttribute(device.Id(), "description", name);
        THandle electrode = h5::CreateGroup(electrodes.Id(), "electrode_b" + number);
        Typed(electrode.Id(), "IntracellularElectrode");
        h5::WriteTextDataset(electrode.Id(), "description", name);
        h5::SoftLink(electrode.Id(), "device", "/general/devices/device_b" + number);
    }
}

// try_emplace keeps an existing number and gives a new key the current map size. For example,
// (1,t), (2,t), (1,t) yields 0, 1, 0. Traces with the same number and time share a sweep even
// across blocks.
std::uint32_t TWriter::SweepNumber(int traceIndex, TDateTime time) {
    const auto [at, added] =
        FSweeps.try_emplace({traceIndex, time}, static_cast<std::uint32_t>(FSweeps.size()));
    return at->second;
}

void TWriter::WriteSeries(const TBlock& block, int blockNumber, const TTrace& trace,
                          int traceNumber, TDateTime day) {
    // The block's Y units choose the series type and the unit and factor used in WriteData.
    const TSeriesUnits units = SeriesUnits(block.YUnits);
    const std::string name = "b" + std::to_string(blockNumber) + "_t" + std::to_string(traceNumber);
    const std::string electrodePath =
        "/general/intracellular_ephys/electrode_b" + std::to_string(blockNumber);
    THandle series = h5::CreateGroup(FFile.Id(), "/acquisition/" + name);
    Typed(series.Id(), SeriesTypeName(units.Kind));
    h5::WriteTextAttribute(series.Id(), "description",
                           trace.Comment.empty() ? "no description" : trace.Comment);
    h5::WriteTextAttribute(series.Id(), "comments", "no comments");
    h5::WriteTextAttribute(series.Id(), "stimulus_description", "N/A");
    const TDateTime time = TraceDateTime(trace, day);
    h5::WriteUInt32Attribute(series.Id(), "sweep_number", SweepNumber(traceNumber, time));
    h5::SoftLink(series.Id(), "electrode", electrodePath);
    WriteData(series.Id(), trace, units);
    // The gain is not known. The format lets it be left out, but pynwb
    // before 3.0 cannot read a clamp series without one; NaN says "not
    // known" to both.
    h5::WriteDoubleDataset(series.Id(), "gain", std::nan("")).Close();
    // Seconds from the session start, worked out in Extended. A trace a quarter day after the
    // start gives 21600.
    const double startingTime =
        static_cast<double>((static_cast<Extended>(time) - FSessionStart) * 86400);
    WriteTimes(series.Id(), trace, startingTime);
    // Count is stored for the response column of the recordings table.
    FSeries.push_back({"/acquisition/" + name, electrodePath, trace.Count()});
}

void TWriter::WriteData(hid_t series, const TTrace& trace, const TSeriesUnits& units) {
    const std::int64_t count = trace.Count();
    // Only traces longer than ChunkThreshold are chunked, and only chunked data can be compressed.
    const std::int64_t chunk = count > ChunkThreshold ? ChunkSamples : 0;
    const int level = FCompress ? DeflateLevel : 0;
    THandle data;
    // The type's top bit is a mark the samples' layout ignores.
    const std::uint8_t type = trace.DataType() & 0x7F;
    // Int16 and float32 samples are written in one call straight from trace.Data(). Every other
    // type is converted to double through trace.Get, one piece at a time.
    if (type == dtSmallInt || type == dtSingle) {
        // The recorded width is kept: the samples go out as they lie in memory.
        const bool integer = type == dtSmallInt;
        data = h5::CreateVectorDataset(series, "data", integer ? H5T_STD_I16LE : H5T_IEEE_F32LE,
                                       static_cast<std::uint64_t>(count), chunk, level);
        h5::WriteRange(data.Id(), integer ? H5T_NATIVE_INT16 : H5T_NATIVE_FLOAT, 0,
                       static_cast<std::uint64_t>(count), trace.Data());
    } else {
        data = h5::CreateVectorDataset(series, "data", H5T_IEEE_F64LE,
                                       static_cast<std::uint64_t>(count), chunk, level);
        std::vector<double> piece;
        for (std::int64_t start = 0; start < count; start += PieceSize) {
            const std::int64_t n = std::min(PieceSize, count - start);
            piece.resize(static_cast<std::size_t>(n));
            for (std::int64_t i = 0; i < n; ++i)
                piece[static_cast<std::size_t>(i)] =
                    static_cast<double>(trace.Get(static_cast<std::int32_t>(start + i)));
            h5::WriteRange(data.Id(), H5T_NATIVE_DOUBLE, static_cast<std::uint64_t>(start),
                           static_cast<std::uint64_t>(n), piece.data());
        }
    }
    // Readers multiply stored values by conversion to get volts or amperes. For example, mV data
    // with Scale 0.5 gives 0.0005. A resolution of -1 is NWB's value for "unknown".
    h5::WriteDoubleAttribute(data.Id(), "conversion",
                             static_cast<double>(trace.Scale * units.Factor));
    h5::WriteDoubleAttribute(data.Id(), "offset", 0.0);
    h5::WriteDoubleAttribute(data.Id(), "resolution", -1.0);
    h5::WriteTextAttribute(data.Id(), "unit", units.Unit);
    data.Close();
}

void TWriter::WriteTimes(hid_t series, const TTrace& trace, double startingTime) {
    const std::int64_t count = trace.Count();
    // The time of sample 0 in seconds, since IndexToTime works in milliseconds. With an even rate
    // only starting_time and its rate attribute are written; otherwise every sample gets a
    // timestamp.
    const double first = count > 0 ? static_cast<double>(trace.IndexToTime(0) / 1000) : 0.0;
    if (const double rate = EvenRate(trace); rate > 0) {
        THandle start = h5::WriteDoubleDataset(series, "starting_time", startingTime + first);
        h5::WriteDoubleAttribute(start.Id(), "rate", rate);
        h5::WriteTextAttribute(start.Id(), "unit", "seconds");
        start.Close();
        return;
    }
    const std::int64_t chunk = count > ChunkThreshold ? ChunkSamples : 0;
    THandle stamps = h5::CreateVectorDataset(series, "timestamps", H5T_IEEE_F64LE,
                                             static_cast<std::uint64_t>(count), chunk,
                                             FCompress ? DeflateLevel : 0);
    std::vector<double> piece;
    // TimeCount -1 means the trace keeps a table of sample times in milliseconds, read sample by
    // sample.
    if (trace.TimeCount() == -1) {
        for (std::int64_t start = 0; start < count; start += PieceSize) {
            const std::int64_t n = std::min(PieceSize, count - start);
            piece.resize(static_cast<std::size_t>(n));
            for (std::int64_t i = 0; i < n; ++i)
                piece[static_cast<std::size_t>(i)] =
                    startingTime +
                    static_cast<double>(trace.SampleTime(static_cast<std::int32_t>(start + i)) /
                                        1000);
            h5::WriteRange(stamps.Id(), H5T_NATIVE_DOUBLE, static_cast<std::uint64_t>(start),
                           static_cast<std::uint64_t>(n), piece.data());
        }
    } else {
        // Segments are walked once, sample by sample, rather than summing
        // them again for every sample.
        std::int64_t index = 0, segment = 0, inSegment = 0;
        // us holds microseconds from the first sample. Each stamp is taken before its own interval
        // is added, so sample 0 sits at startingTime. With segments {2 points at 100}, {0 points},
        // {last at 50}, the stamps run 0, 100, 200, 250 µs.
        Extended us = 0;
        while (index < count) {
            const std::int64_t n = std::min(PieceSize, count - index);
            piece.resize(static_cast<std::size_t>(n));
            for (std::int64_t i = 0; i < n; ++i) {
                piece[static_cast<std::size_t>(i)] =
                    startingTime + static_cast<double>(us / 1000000);
                // With no segments this branch never runs, so every stamp equals startingTime.
                if (segment < trace.TimeCount()) {
                    // A segment other than the last holds its Points samples,
                    // none when it has none; the last goes on for whatever
                    // samples remain.
                    const std::int64_t last = trace.TimeCount() - 1;
                    while (segment < last &&
                           inSegment >= std::max(
                                            trace.Segment(static_cast<std::int32_t>(segment)).Points,
                                            0)) {
                        ++segment;
                        inSegment = 0;
                    }
                    us += trace.Segment(static_cast<std::int32_t>(segment)).Interval;
                    ++inSegment;
                }
            }
            h5::WriteRange(stamps.Id(), H5T_NATIVE_DOUBLE, static_cast<std::uint64_t>(index),
                           static_cast<std::uint64_t>(n), piece.data());
            index += n;
        }
    }
    // Both attributes go on the timestamps dataset itself.
    h5::WriteInt32Attribute(stamps.Id(), "interval", 1);
    h5::WriteTextAttribute(stamps.Id(), "unit", "seconds");
    stamps.Close();
}

void TWriter::WriteRecordingsTable() {
    // One row per written series; the ids 0 to rows-1 go into the table and into each of its
    // category groups.
    const std::uint64_t rows = FSeries.size();
    THandle table =
        h5::CreateGroup(FFile.Id(), "/general/intracellular_ephys/intracellular_recordings");
    Typed(table.Id(), "IntracellularRecordingsTable");
    h5::WriteTextAttribute(
        table.Id(), "description",
        "A table to group together a stimulus and response from a single electrode and a "
        "single simultaneous recording and for storing metadata about the intracellular "
        "recording.");
    // The top table lists no columns of its own; its columns live in the three category groups.
    h5::WriteTextArrayAttribute(table.Id(), "colnames", {});
    h5::WriteTextArrayAttribute(table.Id(), "categories", {"electrodes", "stimuli", "responses"});

    std::vector<std::int64_t> ids(rows);
    for (std::uint64_t i = 0; i < rows; ++i)
        ids[i] = static_cast<std::int64_t>(i);
    const auto writeIds = [&](hid_t group) {
        THandle id = h5::CreateVectorDataset(group, "id", H5T_STD_I64LE, rows, 0, 0);
        h5::WriteRange(id.Id(), H5T_NATIVE_INT64, 0, rows, ids.data());
        Typed(id.Id(), "ElementIdentifiers", "hdmf-common");
        id.Close();
    };
    writeIds(table.Id());

    // Returns the group still open so the caller can add its one column before it closes.
    const auto category = [&](const char* name, const char* type, const char* description,
                              const char* column) {
        THandle group = h5::CreateGroup(table.Id(), name);
        Typed(group.Id(), type);
        h5::WriteTextAttribute(group.Id(), "description", description);
        h5::WriteTextArrayAttribute(group.Id(), "colnames", {column});
        writeIds(group.Id());
        return group;
    };

    {
        THandle group =
            category("electrodes", "IntracellularElectrodesTable",
                     "Table for storing intracellular electrode related metadata.", "electrode");
        // One reference per row to that row's electrode, in FSeries order.
        std::vector<hobj_ref_t> references;
        for (const TSeries& series : FSeries)
            references.push_back(h5::ObjectReference(FFile.Id(), series.ElectrodePath));
        THandle column =
            h5::CreateVectorDataset(group.Id(), "electrode", H5T_STD_REF_OBJ, rows, 0, 0);
        h5::WriteRange(column.Id(), H5T_STD_REF_OBJ, 0, rows, references.data());
        Typed(column.Id(), "VectorData", "hdmf-common");
        h5::WriteTextAttribute(column.Id(), "description",
                               "Column for storing the reference to the intracellular electrode.");
        column.Close();
    }

    // A reference to a range of a series: (-1, -1) says there is none.
    struct TReference {
        std::int32_t Start;
        std::int32_t Count;
        hobj_ref_t Series;
    };
    // The compound is built at TReference's offsets, so the vector of values is written as it
    // lies. It serves as both the file type and the memory type.
    THandle referenceType(H5Tcreate(H5T_COMPOUND, sizeof(TReference)), H5Tclose, "datatype");
    h5::Check(
        H5Tinsert(referenceType.Id(), "idx_start", HOFFSET(TReference, Start), H5T_NATIVE_INT32),
        "datatype");
    h5::Check(H5Tinsert(referenceType.Id(), "count", HOFFSET(TReference, Count), H5T_NATIVE_INT32),
              "datatype");
    h5::Check(
        H5Tinsert(referenceType.Id(), "timeseries", HOFFSET(TReference, Series), H5T_STD_REF_OBJ),
        "datatype");
    // A response refers to the whole series, from 0 for Count samples. Stimuli use (-1, -1), since
    // no series is written as a stimulus.
    const auto references = [&](hid_t group, const char* name, const char* description,
                                bool response) {
        std::vector<TReference> values;
        for (const TSeries& series : FSeries)
            values.push_back({response ? 0 : -1,
                              response ? static_cast<std::int32_t>(series.Count) : -1,
                              h5::ObjectReference(FFile.Id(), series.Path)});
        THandle column = h5::CreateVectorDataset(group, name, referenceType.Id(), rows, 0, 0);
        h5::WriteRange(column.Id(), referenceType.Id(), 0, rows, values.data());
        Typed(column.Id(), "TimeSeriesReferenceVectorData");
        h5::WriteTextAttribute(column.Id(), "description", description);
        column.Close();
    };
    {
        THandle group =
            category("stimuli", "IntracellularStimuliTable",
                     "Table for storing intracellular stimulus related metadata.", "stimulus");
        references(
            group.Id(), "stimulus",
            "Column storing the reference to the recorded stimulus for the recording (rows).",
            false);
    }
    {
        THandle group =
            category("responses", "IntracellularResponsesTable",
                     "Table for storing intracellular response related metadata.", "response");
        references(group.Id(), "response",
                   "Column storing the reference to the recorded response for the recording (rows)",
                   true);
    }
}

} // namespace

// Units that SameUnits matches to an entry pick the clamp kind, the NWB unit and the factor to SI;
// "mV" gives CurrentClamp, "volts" and 1e-3. Any other units give PatchClamp, with the units
// passed through and a factor of 1.
TSeriesUnits SeriesUnits(const std::string& yUnits) {
    struct TKnown {
        const char* Units;
        TSeriesKind Kind;
        double Factor;
    };
    static const TKnown known[] = {
        {"V", TSeriesKind::CurrentClamp, 1},     {"mV", TSeriesKind::CurrentClamp, 1e-3},
        {"uV", TSeriesKind::CurrentClamp, 1e-6}, {"A", TSeriesKind::VoltageClamp, 1},
        {"mA", TSeriesKind::VoltageClamp, 1e-3}, {"uA", TSeriesKind::VoltageClamp, 1e-6},
        {"nA", TSeriesKind::VoltageClamp, 1e-9}, {"pA", TSeriesKind::VoltageClamp, 1e-12},
    };
    for (const TKnown& k : known)
        if (SameUnits(yUnits, k.Units))
            return {k.Kind, k.Kind == TSeriesKind::CurrentClamp ? "volts" : "amperes", k.Factor};
    return {TSeriesKind::PatchClamp, yUnits, 1};
}

const char* SeriesTypeName(TSeriesKind kind) {
    switch (kind) {
    case TSeriesKind::CurrentClamp:
        return "CurrentClampSeries";
    case TSeriesKind::VoltageClamp:
        return "VoltageClampSeries";
    case TSeriesKind::PatchClamp:
        break;
    }
    return "PatchClampSeries";
}

std::string IsoLocalTime(TDateTime localTime) {
    // Splits into a day and rounded microseconds of that day. A rounding that reaches a full day
    // carries into the next day.
    auto day = static_cast<std::int64_t>(std::floor(localTime));
    auto micro =
        static_cast<std::int64_t>(std::llround((localTime - static_cast<double>(day)) * 86400e6));
    if (micro >= 86400000000LL) {
        ++day;
        micro -= 86400000000LL;
    }
    std::int64_t year = 0;
    unsigned month = 0, mday = 0;
    CivilFromDays(day + OleEpochDays, year, month, mday);
    const int hour = static_cast<int>(micro / 3600000000LL);
    const int minute = static_cast<int>(micro / 60000000LL % 60);
    const int second = static_cast<int>(micro / 1000000 % 60);
    // The offset from UTC this machine's time zone has at that local time.
    std::tm local{};
    local.tm_year = static_cast<int>(year - 1900);
    local.tm_mon = static_cast<int>(month) - 1;
    local.tm_mday = static_cast<int>(mday);
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // tm_isdst -1 lets mktime decide whether daylight time applies. If mktime or localtime_r
    // fails, the offset stays 0 and "+00:00" is printed.
    local.tm_isdst = -1;
    const std::time_t utc = std::mktime(&local);
    std::tm back{};
    long offset = 0;
    if (utc != static_cast<std::time_t>(-1) && localtime_r(&utc, &back))
        offset = back.tm_gmtoff;
    // The sign is printed separately, so an offset of -5400 s gives 90 minutes and "-01:30".
    const long offsetMinutes = std::labs(offset) / 60;
    char text[96];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%02d.%06lld%c%02ld:%02ld",
                  static_cast<long long>(year), month, mday, hour, minute, second,
                  static_cast<long long>(micro % 1000000), offset < 0 ? '-' : '+',
                  offsetMinutes / 60, offsetMinutes % 60);
    return text;
}

TDateTime LocalNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    // Nanoseconds become the fraction of a second.
    return OleFromLocal(local, now.tv_nsec / 1e9);
}

// The file's modification day at local midnight. A path that cannot be read gives today.
TDateTime FileDay(const std::string& path) {
    struct stat st {};
    std::tm local{};
    if (::stat(path.c_str(), &st) != 0 || !localtime_r(&st.st_mtime, &local))
        return std::floor(LocalNow());
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    return OleFromLocal(local);
}

TDateTime TraceDateTime(const TTrace& trace, TDateTime sourceDay) {
    // A Time in [0, 1) is only a time of day and is added to the source day; any other value is
    // taken as a full date.
    return trace.Time >= 0 && trace.Time < 1 ? sourceDay + trace.Time : trace.Time;
}

// With segments, the rate is 1e6 over the shared interval in µs, so 50 µs gives 20000 Hz. Segments
// holding no samples are skipped, and differing intervals give 0. If no segment holds samples, the
// first segment's interval is used.
double EvenRate(const TTrace& trace) {
    const std::int32_t count = trace.Count();
    if (trace.TimeCount() >= 1) {
        // The segments that hold samples must share one interval; the last
        // one goes on for whatever samples remain.
        std::int64_t left = count;
        std::int32_t interval = trace.Segment(0).Interval;
        bool seen = false;
        for (std::int32_t k = 0; k < trace.TimeCount() && left > 0; ++k) {
            const TTimeSegment s = trace.Segment(k);
            const std::int64_t points = k == trace.TimeCount() - 1 ? left : std::max(s.Points, 0);
            if (points == 0)
                continue; // a segment without samples sets no interval
            if (!seen)
                interval = s.Interval;
            else if (s.Interval != interval)
                return 0;
            seen = true;
            left -= points;
        }
        return interval > 0 ? 1e6 / interval : 0;
    }
    // Traces with TimeCount 0, or with a time table of fewer than two samples, get no rate.
    if (trace.TimeCount() != -1 || count < 2)
        return 0;
    // A table of sample times at one interval (a fractional number of
    // microseconds, which segments cannot hold) is a rate: every time must
    // lie within 100 ps of the evenly spaced one.
    const Extended first = trace.SampleTime(0);
    // The step comes from the end points, in milliseconds, so a step of 0.05 gives 1000/0.05 =
    // 20000 Hz.
    const Extended step = (trace.SampleTime(count - 1) - first) / (count - 1);
    if (!(step > 0))
        return 0;
    constexpr Extended Tolerance = 1e-7; // ms
    for (std::int32_t i = 1; i < count - 1; ++i)
        if (std::fabs(trace.SampleTime(i) - (first + step * i)) > Tolerance)
            return 0;
    return static_cast<double>(1000 / step);
}

void WriteNwb(int handle, const std::vector<const TBlock*>& blocks, bool compress) {
    TWriter(blocks, compress).Write(handle);
}

// Commit runs only after WriteNwb returns. HDF5 errors are rethrown with the file name in front,
// and any exception makes the call return false, with its message placed in `why` when `why` is
// given.
bool SaveNwbFile(const std::string& fileName, const std::vector<const TBlock*>& blocks,
                 bool compress, std::string* why) {
    try {
        TSafeWrite save(fileName);
        try {
            WriteNwb(save.Handle(), blocks, compress);
        } catch (const h5::EHdf5Error& error) {
            throw EWriteError("Cannot write " + fileName + ": " + error.Message());
        }
        save.Commit();
        return true;
    } catch (...) {
        if (why)
            *why = ExceptionMessage(std::current_exception());
        return false;
    }
}

} // namespace velmora::nwb
