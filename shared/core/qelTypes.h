// The trace data model that every module shares: TData (a typed array of
// samples), TTrace (one sweep with its time base and properties), TBlock (a
// named record of traces with its value range and the state of the viewer
// that last showed it), and TCustomStore, the list of loaded blocks.
#pragma once

#include "qelClasses.h"
#include "qelcore_export.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

class TFileMapping;

// The error every check of the model raises; the object is left unchanged.
VELMORA_DECLARE_EXCEPTION(EDataIndexOfBounds, Exception)

enum TDataType : std::uint8_t {
    dtSmallInt = 0, // signed 16-bit, little-endian
    dtSingle = 1,   // IEEE single
    dtExtended = 2, // x87 extended, 10 bytes
    dtByte = 3,     // unsigned 8-bit
    dtReal48 = 4,   // 6-byte real
};

// Bytes per sample of a type code (bit 7 ignored); 0 for an unknown code.
QELCORE_EXPORT int DataTypeSize(std::uint8_t dataType);

// A typed array of samples. Samples keep the width they were recorded in;
// Get and Put convert one at a time through extended values, bulk users
// address the buffer through Data() and ItemPtr().
//
// Decisions the model makes for values and streams it cannot represent:
// - A type code whose low seven bits are not 0..4 is refused by the
//   constructor and by ReadStream ("Wrong DataType (%d)").
// - Put into an integer sample rounds to nearest (ties to even) and keeps
//   the low 16 or 8 bits of the result, also beyond the 32-bit range (the
//   value wraps modulo 2^16 or 2^8); NaN and infinities store 0. Put into a
//   single stores the value rounded to single, a magnitude beyond the
//   single range storing an infinity of its sign. The 6-byte real: see
//   Real48FromExtended.
// - Samples gained by SetCount or opened by Insert are zero.
class QELCORE_EXPORT TData : public TObject {
public:
    explicit TData(std::int32_t count = 0, std::uint8_t dataType = dtSmallInt);
    ~TData() override;
    TData(const TData&) = delete;
    TData& operator=(const TData&) = delete;

    std::uint8_t ElemSize() const { return FElemSize; }
    std::uint8_t DataType() const { return FDataType; }
    std::uint8_t GetDataType() const { return FDataType; }
    void* Data() const { return FData; }
    std::int32_t Count() const { return FCount; }
    // The largest Count a type of this element size may hold.
    static std::int32_t MaxCount(int elemSize) { return 2147483647 / elemSize; }

    virtual void SetCount(std::int32_t newCount);
    virtual void AppendData(const TData& source);
    virtual void Delete(std::int32_t index, std::int32_t count);
    virtual void Insert(std::int32_t index, std::int32_t count);
    virtual void Add(Extended value);
    // 1 byte type, 4 bytes count (little-endian), Count * ElemSize bytes.
    virtual void WriteStream(TStream& stream) const;
    // Reads what WriteStream wrote. Never reads or allocates more than the
    // stream holds: a stream that ends early, a negative count or one above
    // the type's bound raises EReadError, an unknown type code
    // EDataIndexOfBounds; either way the array is left empty with its old
    // type.
    virtual void ReadStream(TStream& stream);
    virtual void Assign(const TData& source);

    Extended Get(std::int32_t index) const;
    void Put(std::int32_t index, Extended value);
    void* ItemPtr(std::int32_t index) const { return FData + static_cast<std::size_t>(index) * FElemSize; }
    void ZeroValues();
    std::int32_t GetInt(std::int32_t index) const; // EInvalidOp beyond 32 bits
    bool GetFlag(std::int32_t index) const;
    void SetFlag(std::int32_t index, bool value);
    std::int32_t CheckRange(std::int32_t& lo, std::int32_t& hi) const;
    Extended MinValue(std::int32_t lo, std::int32_t hi, std::int32_t& pos) const;
    Extended MaxValue(std::int32_t lo, std::int32_t hi, std::int32_t& pos) const;
    Extended Sum(std::int32_t lo, std::int32_t hi) const;
    Extended Mean(std::int32_t lo, std::int32_t hi) const;

    // Same type and the same bytes.
    bool SameSamples(const TData& other) const;

    // The samples where they lie in a mapped file: count samples of this
    // type from byte offset on, which must lie within the mapping at a
    // multiple of the element size from its start (EDataIndexOfBounds
    // otherwise). The mapping lives as long as any data on it. Samples
    // written go to private copies of their pages, never to the file; a
    // new count moves the samples into memory of their own.
    void MapSamples(std::shared_ptr<TFileMapping> mapping, std::int64_t offset, std::int32_t count);
    bool IsMapped() const { return FMapping != nullptr; }

private:
    void Resize(std::int32_t newCount);
    void FreeSamples();
    std::uint8_t FElemSize;
    std::uint8_t FDataType;
    std::uint8_t* FData = nullptr;
    std::int32_t FCount = 0;
    std::shared_ptr<TFileMapping> FMapping; // set while FData points into it
};

// Consecutive samples at one interval.
struct TTimeSegment {
    std::int32_t Interval; // microseconds between samples
    std::int32_t Points;   // samples in the segment
};
static_assert(sizeof(TTimeSegment) == 8, "a time segment is stored as two 32-bit words");

// One sweep. The time base is a table of segments (TimeCount >= 0) or, with
// TimeCount -1, one time per sample in milliseconds, stored as 10-byte
// extended values. A per-sample table follows the sample count: SetCount
// resizes it with the samples (new entries are time 0), so TimesSize and
// every copy of the table always match what is stored.
class QELCORE_EXPORT TTrace : public TData {
public:
    explicit TTrace(std::int32_t count = 0, std::int32_t timeCount = 0,
                    std::uint8_t dataType = dtSmallInt);
    ~TTrace() override;
    TTrace(const TTrace&) = delete;
    TTrace& operator=(const TTrace&) = delete;

    void SetCount(std::int32_t newCount) override;
    // The source must be a TTrace (EDataIndexOfBounds otherwise).
    void Assign(const TData& source) override;

    // N >= 0: N segments; -1: one time per sample; below -1 raises
    // EDataIndexOfBounds "Wrong TimeCount (%d)".
    void SetTimeCount(std::int32_t n);
    std::int32_t TimeCount() const { return FTimeCount; }
    const std::uint8_t* Times() const { return FTimes; }
    std::uint8_t* Times() { return FTimes; }
    // Bytes in the table (wider than 32 bits: a per-sample table of a long
    // trace holds ten bytes a sample).
    std::int64_t TimesSize() const { return static_cast<std::int64_t>(FTimesSize); }
    // Checked access to the table (EDataIndexOfBounds on a bad index or
    // the wrong kind of table).
    TTimeSegment Segment(std::int32_t k) const;
    void SetSegment(std::int32_t k, TTimeSegment segment);
    Extended SampleTime(std::int32_t index) const;
    void SetSampleTime(std::int32_t index, Extended milliseconds);
    void AssignTimes(const TTrace& source);
    void AssignProps(const TTrace& source);
    // The sample at a time in milliseconds: the nearest one, halfway
    // between two the even one (a decimal half such as 2.525 ms at 50 us
    // counts as halfway), for both kinds of table. False when the time lies
    // outside the trace (Index clamped to its first or last sample) and,
    // with segments, at time 0 or before. An empty time base gives False
    // and Index 0.
    bool TimeToIndex(std::int32_t& index, Extended time) const;
    // The time of a sample in milliseconds, from either kind of table.
    Extended IndexToTime(std::int32_t index) const;

    TDateTime Time = 0;   // recording date and time, OLE Automation date
    std::string Comment;  // "NO comments" is shown when empty
    bool Marked = false;  // the trace's mark
    Extended Scale = 1.0; // physical value = stored sample * Scale
    TData Params{0, dtExtended};

private:
    void ResizeTimes(std::size_t bytes);
    std::int32_t FTimeCount = 0;
    std::uint8_t* FTimes = nullptr;
    std::size_t FTimesSize = 0;
};

struct TFPoint {
    float X = 0;
    float Y = 0;
    bool operator==(const TFPoint&) const = default;
};

// A pair of times kept in double precision, so that a bound typed as
// "2.525" selects the same sample wherever it is kept.
struct TDPoint {
    double X = 0;
    double Y = 0;
    bool operator==(const TDPoint&) const = default;
};

// The state of the viewer that last showed a block, copied as one unit.
struct TBlockViewState {
    std::int32_t TopIndex = 0;
    std::int32_t ItemIndex = 0;
    TFPoint ViewScale{1, 1};
    TFPoint ViewShift{0, 0};
    TDPoint BaseRange{0, 0}; // the baseline window: X start, Y end in milliseconds
    TFPoint ViewReserved{0, 0};
    std::uint8_t ViewMode = 0;
    bool operator==(const TBlockViewState&) const = default;
};

class TBlock;

// What a block knows of the viewers that show it (the viewers implement it).
class QELCORE_EXPORT IBlockViewer {
public:
    // True while the viewer itself is being destroyed.
    virtual bool ViewerDestroying() const = 0;
    // The block is being destroyed; the viewer may detach itself.
    virtual void BlockDestroyed(TBlock* block) = 0;

protected:
    ~IBlockViewer() = default;
};

// One record of related traces, which it owns.
class QELCORE_EXPORT TBlock : public TObject, public TOwnedList<TTrace>, public TBlockViewState {
public:
    TBlock();
    ~TBlock() override;
    TBlock(const TBlock&) = delete;
    TBlock& operator=(const TBlock&) = delete;

    // Copies name, range, units, comment, source file and deep copies of the traces;
    // the view state, Save and the viewers stay as they were.
    virtual void Assign(const TBlock& source);
    void AddViewer(IBlockViewer* viewer);
    void RemoveViewer(IBlockViewer* viewer);
    const std::vector<IBlockViewer*>& Viewers() const { return FViewers; }
    TBlockViewState& ViewState() { return *this; }
    const TBlockViewState& ViewState() const { return *this; }

    std::string Name = "NONAME";
    Extended YMin = 0;
    Extended YMax = 1000;
    std::string YUnits = "p-s";
    std::string XUnits = "ms";
    TStringList Comment;
    bool Save = false;
    // The file the block was read from, as the data store was given it;
    // empty for blocks made otherwise. Writers that need more than the
    // samples (the NWB writer dates times of day by it) look here.
    std::string SourceFile;

private:
    std::vector<IBlockViewer*> FViewers;
};

// The number of marked traces of a block.
QELCORE_EXPORT std::int32_t MarkedCount(const TBlock* block);

// Sets YMin and YMax to the smallest and largest stored sample of all the
// block's traces (NaNs skipped). A block without samples keeps its range;
// when every sample has one value v the range becomes v - 1 .. v + 1, so a
// view never divides by an empty range.
QELCORE_EXPORT void FindBlockMinMax(TBlock& block);

using TBlockList = TOwnedList<TBlock>;

// The blocks loaded in the program, in the order they were appended; it
// owns them. Readers only ever append.
class QELCORE_EXPORT TCustomStore : public TComponent {
public:
    explicit TCustomStore(TComponent* owner = nullptr);
    ~TCustomStore() override;

    // Frees every block first to last, then fires OnChange (also when the
    // store was empty; never while it is being destroyed).
    virtual void Clear();
    int Count() const { return Blocks.Count(); }
    TBlock* Items(int index) const { return Blocks.Items(index); }
    int IndexOf(const TBlock* block) const { return Blocks.IndexOf(block); }

    TBlockList Blocks;
    TNotifyEvent OnChange;
    std::string FileName;
};

} // namespace velmora
