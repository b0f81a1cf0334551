// Decisions the format leaves open:
// - Every read of the tree is bounded by the file: a record size the rest
//   of the file cannot hold, or a tree that ends early (also one that
//   shrinks while it is read), ends the walk; the blocks and traces read so
//   far stay, and the file is reported truncated with the records read of
//   those the tree announced before it ended (when it announced more).
// - A sweep gets the samples the data file holds: a sweep whose data lie
//   (partly) beyond its end gets those that exist; a negative "DataPoints"
//   or "Data" gives none. Nothing is allocated for samples that are not
//   there.
// - The data file beside "x.pul" is "x.DAT", or "x.dat" in any case on a
//   file system that tells case apart (the exact ".DAT" wins). Without one
//   the reader says "Data file x.DAT not found" and takes the tree with no
//   block: it is a Pulse file that cannot be read.
// - Sweeps whose data lie (partly) beyond the data file are reported once
//   per file, with the samples read against those the sweeps announce. A
//   data file that ends before a read of its samples does (it shrank since
//   its size was taken) ends the reading of samples there: the sweep keeps
//   the samples read, later sweeps get none, and the file is reported the
//   same way.
// - Every message names the tree file: "NAME: message".
// - One read takes at most the read budget of the tree and data files
//   together: a sweep (or series) that would pass it ends the reading of
//   samples; the rest of the tree is still walked, without allocating, to
//   count what it announces, and the file is reported as truncated.
// - Texts (group, series, stimulus names) are taken as UTF-8 when they are,
//   otherwise as Latin-1.
#include "PulseReader.h"

#include "ReaderSettings.h"
#include "qelHooks.h"
#include "qelReadLimits.h"
#include "qelSysUtils.h"
#include "qelTools.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

namespace velmora::pulse {

static_assert(std::endian::native == std::endian::little,
              "records are read as stored: little-endian hosts");

const std::array<const char*, ParamCount> ParamNames = {"StimCount",
                                                        "SweepCount",
                                                        "AverageCount",
                                                        "Leak",
                                                        "SecondTrace",
                                                        "DataPoints",
                                                        "Data",
                                                        "DataPointer",
                                                        "DataFactor1, A/unit",
                                                        "DataFactor2, V/unit",
                                                        "CSlow, Farad",
                                                        "GSeries, Siemens",
                                                        "RsValue, Ohms",
                                                        "RsFraction, %",
                                                        "ZeroCurrent, A",
                                                        "OnlineYResult",
                                                        "OnlineXResult",
                                                        "TotalPoints",
                                                        "Offset",
                                                        "SweepKind",
                                                        "FuraPoints",
                                                        "FuraData",
                                                        "FuraPointer",
                                                        "OnlineYResult2",
                                                        "OnlineXResult2",
                                                        "DispFactor1",
                                                        "DispFactor2",
                                                        "DataFormat",
                                                        "DataAbscissa",
                                                        "Timer"};

namespace {

constexpr const char* Section = "HEKA Pulse 7";
constexpr const char* Caption = "HEKA Pulse 7 file reading...";
// What a block costs beside its traces: the object, its name and its
// comment list of parameter names.
constexpr std::int64_t BlockCost = 4096;

// The tree ended before the walk did.
struct TTreeEnded {};

template <class T> T At(const std::vector<std::uint8_t>& r, std::size_t offset) {
    T v{};
    std::memcpy(&v, r.data() + offset, sizeof v);
    return v;
}

std::string TextAt(const std::vector<std::uint8_t>& r, std::size_t offset, std::size_t room) {
    std::size_t n = 0;
    while (n < room && offset + n < r.size() && r[offset + n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(r.data() + offset), n);
}

class TWalk {
public:
    TWalk(TStream& tree, TStream& data, const std::string& fileName, const TPulseSettings& settings,
          TBlockList& blocks)
        : FTree(tree), FData(data), FFileName(fileName), FSettings(settings), FBlocks(blocks),
          FBudget(std::max<std::int64_t>(tree.Size(), 0) + std::max<std::int64_t>(data.Size(), 0)) {
        for (int i = 0; i < ParamCount; ++i)
            if (settings.ReadParams[static_cast<std::size_t>(i)] != 0)
                FMarked.AddObject(ParamNames[static_cast<std::size_t>(i)],
                                  reinterpret_cast<void*>(static_cast<std::intptr_t>(i)));
    }

    bool Reversed = false;
    std::vector<std::int32_t> Sizes;
    TBlock* Current = nullptr;
    // Samples announced by the sweeps (with a readable offset) and read.
    std::int64_t Announced = 0;
    std::int64_t Read = 0;
    // Records the tree announced (the root and every child count walked)
    // and those read.
    std::int64_t RecordsAnnounced = 1;
    std::int64_t RecordsRead = 0;

    std::int32_t Int32() {
        std::uint8_t b[4];
        if (FTree.Read(b, 4) != 4)
            throw TTreeEnded{};
        if (Reversed)
            std::reverse(b, b + 4);
        std::int32_t v;
        std::memcpy(&v, b, 4);
        return v;
    }

    void Walk(std::size_t level) {
        const std::int32_t size = Sizes[level];
        const std::int64_t left = FTree.Remaining();
        if (size < 0 || (left >= 0 && size > left))
            throw TTreeEnded{};
        std::vector<std::uint8_t> record(static_cast<std::size_t>(size));
        if (FTree.Read(record.data(), size) != size)
            throw TTreeEnded{};
        ++RecordsRead;
        switch (level) {
        case 0:
            Root(record);
            break;
        case 1:
            Group(record);
            break;
        case 2:
            Series(record);
            break;
        case 3:
            Sweep(record);
            break;
        default:
            break;
        }
        const std::int32_t children = Int32();
        if (level + 1 < Sizes.size()) {
            RecordsAnnounced += std::max(children, 0);
            for (std::int32_t c = 0; c < children; ++c)
                Walk(level + 1);
        }
    }

private:
    void Root(const std::vector<std::uint8_t>& r) {
        if (r.size() < 2)
            return;
        std::uint16_t raw = At<std::uint16_t>(r, 0);
        if (Reversed)
            raw = static_cast<std::uint16_t>(raw << 8 | raw >> 8);
        const auto version = static_cast<std::int16_t>(raw);
        if (version != 7 && version != 8)
            FileMessageBox(nullptr, FFileName, Format("Unknown file version (%d)...", version),
                           Caption, MB_OK);
    }

    void Group(const std::vector<std::uint8_t>& r) {
        if (r.size() < 106) {
            FGroupName.clear();
            return;
        }
        std::uint8_t b[4];
        std::memcpy(b, r.data() + 94, 4);
        if (Reversed)
            std::reverse(b, b + 4);
        std::int32_t number;
        std::memcpy(&number, b, 4);
        FGroupName = Format("%s [%d].", TextFromFile(TextAt(r, 0, 94)), number);
    }

    void Series(const std::vector<std::uint8_t>& r) {
        if (FStopped || !FBudget.Take(BlockCost)) {
            FStopped = true;
            return; // the sweeps that follow are counted under the last block
        }
        Current = FBlocks.Add(std::make_unique<TBlock>());
        Current->Comment = FMarked;
        Current->Name = FGroupName + (r.size() < 398 ? std::string("Unknown")
                                                     : TextFromFile(TextAt(r, 122, 80)));
    }

    Extended Param(const std::vector<std::uint8_t>& r, int index) const {
        static const std::uint8_t offsets[ParamCount] = {
            8,   12,  16,  20,  21,  36,  40,  44,  48,  56,  64,  72,  80,  88,  96,
            104, 112, 120, 124, 128, 130, 134, 138, 142, 150, 158, 166, 174, 175, 176};
        const std::size_t at = offsets[index];
        switch (index) {
        case 3:
        case 4:
        case 27:
        case 28:
            return r[at];
        case 19:
            return At<std::uint16_t>(r, at);
        case 0:
        case 1:
        case 2:
        case 5:
        case 6:
        case 7:
        case 17:
        case 18:
        case 20:
        case 21:
        case 22:
            return At<std::int32_t>(r, at);
        default:
            return At<double>(r, at);
        }
    }

    void Sweep(const std::vector<std::uint8_t>& r) {
        if (!Current)
            return; // a sweep without a series in this file
        std::int64_t points = 0;
        std::int64_t offset = 0;
        if (r.size() >= 194) {
            points = At<std::int32_t>(r, 36) / 2;
            offset = At<std::int32_t>(r, 40);
            if (points > 0 && offset >= 0)
                Announced += points;
        }
        const std::int64_t present = PresentPoints(points, offset);
        if (FStopped || !FBudget.TakeTrace(present, 2)) {
            FStopped = true;
            return;
        }
        auto trace = std::make_unique<TTrace>(0, 0, dtSmallInt);
        TTrace* t = trace.get();
        // The trace joins its block whatever happens while it is filled.
        struct TAppend {
            TBlock* Block;
            std::unique_ptr<TTrace>& Trace;
            ~TAppend() { Block->Add(std::move(Trace)); }
        };
        const bool firstSweep = Current->Count() == 0;
        TAppend append{Current, trace};
        if (r.size() < 194) {
            t->Comment = "Unknown RecordInfo size";
            return;
        }
        t->Time = 25569 + At<double>(r, 0) / 86400;
        t->Params.SetCount(FMarked.Count());
        for (int k = 0; k < FMarked.Count(); ++k)
            t->Params.Put(
                k, Param(r, static_cast<int>(reinterpret_cast<std::intptr_t>(FMarked.Objects(k)))));
        const std::uint16_t kind = At<std::uint16_t>(r, 128);
        std::string bits;
        for (int b = 15; b >= 0; --b)
            bits += (kind >> b) & 1 ? '1' : '0';
        t->Comment =
            bits + " " +
            Format("%s %s", TextFromFile(TextAt(r, 22, 14)), TextFromFile(TextAt(r, 184, 10)));
        t->Scale = FSettings.DataFactorNum == 0 ? At<double>(r, 48) * 1000000.0L
                                                : At<double>(r, 56) * 1000.0L;
        if (firstSweep)
            Current->YUnits = FSettings.DataFactorNum == 0 ? "pA" : "mV";
        ReadSamples(*t, present, offset);
        Read += t->Count();
    }

    // How many of a sweep's points the data file holds: point i is the
    // int16 in the first two bytes of the word at offset + 4i.
    std::int64_t PresentPoints(std::int64_t points, std::int64_t offset) {
        const std::int64_t size = FData.Size();
        if (points <= 0 || offset < 0 || offset + 2 > size)
            return 0;
        return std::min({points, (size - offset - 2) / 4 + 1, std::int64_t{TData::MaxCount(2)}});
    }

    // Reads the `present` points the data file holds (PresentPoints); a
    // data file that ends before them (it shrank) leaves the trace the
    // points read and stops the reading of samples.
    void ReadSamples(TTrace& t, std::int64_t present, std::int64_t offset) {
        if (present <= 0)
            return;
        const std::int64_t size = FData.Size();
        t.SetCount(static_cast<std::int32_t>(present));
        auto* out = static_cast<std::int16_t*>(t.Data());
        FData.SetPosition(offset);
        constexpr std::int64_t Chunk = 1 << 16; // words per read
        for (std::int64_t done = 0; done < t.Count();) {
            const std::int64_t words = std::min(Chunk, t.Count() - done);
            const std::int64_t bytes = std::min(words * 4, size - (offset + done * 4));
            FBuffer.resize(static_cast<std::size_t>(words * 4));
            const std::int64_t got = FData.Read(FBuffer.data(), bytes);
            // Point i is there when the first two bytes of its word are.
            const std::int64_t whole = got >= 2 ? (got - 2) / 4 + 1 : 0;
            for (std::int64_t i = 0; i < std::min(words, whole); ++i)
                std::memcpy(out + done + i, FBuffer.data() + 4 * i, 2);
            if (got < bytes) {
                t.SetCount(static_cast<std::int32_t>(done + std::min(words, whole)));
                FStopped = true;
                return;
            }
            done += words;
        }
    }

    TStream& FTree;
    TStream& FData;
    const std::string& FFileName;
    const TPulseSettings& FSettings;
    TBlockList& FBlocks;
    TStringList FMarked;
    std::string FGroupName;
    std::vector<std::uint8_t> FBuffer;
    TReadBudget FBudget;
    // The budget ran out: the walk goes on counting, making nothing.
    bool FStopped = false;
};

} // namespace

void TPulseSettings::Load(const TIniFile& ini) {
    TextToInts(ini.ReadString(Section, "ReadParams", ""), ReadParams, ParamCount - 1);
    // Kept modulo 2: any odd stored value means volts.
    DataFactorNum = ini.ReadInteger(Section, "DataFactorNum", 0) % 2 != 0 ? 1 : 0;
}

void TPulseSettings::Save(TIniFile& ini) const {
    ini.WriteString(Section, "ReadParams", IntsToText(ReadParams));
    ini.WriteInteger(Section, "DataFactorNum", DataFactorNum);
}

std::string FilterText() {
    return "HEKA Pulse 7 (?>) files (*.pul)|*.pul";
}

std::string DataFileFor(const std::string& treeFile) {
    const std::string exact = ChangeFileExt(treeFile, ".DAT");
    if (FileExists(exact))
        return exact;
    TStringList found;
    const std::string folder = ExtractFilePath(treeFile);
    FindFiles(folder.empty() ? "./" : folder, ExtractFileName(exact), found); // case-blind
    for (int i = 0; i < found.Count(); ++i)
        if (FileExists(found.Strings(i)))
            return folder.empty() ? ExtractFileName(found.Strings(i)) : found.Strings(i);
    return exact;
}

bool ReadPulse(TStream& tree, TStream& data, const std::string& fileName,
               const TPulseSettings& settings, TBlockList& blocks, TBlock*& lastBlock) {
    lastBlock = nullptr;
    char magic[4];
    if (tree.Read(magic, 4) != 4)
        return false;
    TWalk walk(tree, data, fileName, settings, blocks);
    if (std::memcmp(magic, "eerT", 4) == 0)
        walk.Reversed = false;
    else if (std::memcmp(magic, "Tree", 4) == 0)
        walk.Reversed = true;
    else
        return false;
    bool ended = false;
    try {
        const std::int32_t levels = walk.Int32();
        if (levels < 1 || levels > 1000) {
            FileMessageBox(nullptr, fileName, "5-Error: number of level either <= 0 or too large!",
                           Caption, MB_OK);
            return true;
        }
        for (std::int32_t i = 0; i < levels; ++i)
            walk.Sizes.push_back(walk.Int32());
        walk.Walk(0);
    } catch (const TTreeEnded&) {
        // a tree that ends early ends the walk; what was read stays
        ended = true;
    }
    lastBlock = walk.Current;
    if (walk.Read < walk.Announced)
        ReportTruncated(fileName, walk.Read, walk.Announced, "samples");
    else if (ended && walk.RecordsRead < walk.RecordsAnnounced)
        ReportTruncated(fileName, walk.RecordsRead, walk.RecordsAnnounced, "records");
    return true;
}

bool ReadPulse(const std::string& fileName, const TPulseSettings& settings, TBlockList& blocks,
               TBlock*& lastBlock) {
    lastBlock = nullptr;
    if (IsNonRegularFile(fileName))
        return false;
    TFileStream tree(fileName, fmOpenRead);
    // Only a tree looks for its data file: anything else is refused first.
    char magic[4];
    if (tree.Read(magic, 4) != 4 ||
        (std::memcmp(magic, "eerT", 4) != 0 && std::memcmp(magic, "Tree", 4) != 0))
        return false;
    tree.SetPosition(0);
    const std::string dataName = DataFileFor(fileName);
    if (!FileExists(dataName)) {
        FileMessageBox(ApplicationHandle(), fileName,
                       Format("Data file %s not found", ExtractFileName(dataName)), Caption,
                       MB_OK | MB_ICONERROR);
        return true;
    }
    TFileStream data(dataName, fmOpenRead);
    return ReadPulse(tree, data, fileName, settings, blocks, lastBlock);
}

} // namespace velmora::pulse
