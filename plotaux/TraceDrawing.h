// The core of the viewers' trace drawing: maps one trace into one cell of a
// viewer and strokes it with any QPainter (screen, image, printer). The
// viewers only fill a TDrawParams; nothing here knows about widgets.
#pragma once

#include "plotaux_export.h"
#include "qelAxes.h"
#include "qelTypes.h"

#include <QPoint>

#include <cstdint>
#include <vector>

class QPainter;

namespace velmora {

// What a viewer knows about the cell a trace is drawn in and how it looks
// at the trace. (Left, Top) is the inner top-left corner of the cell.
struct TDrawParams {
    int Left = 0;
    int Top = 0;
    int CellWidth = 0;
    int CellHeight = 0;
    TFPoint ViewScale{1, 1};
    TFPoint ViewShift{0, 0};
    // 0 Real, 1 Linearised, 2 Positive Norma, 3 Negative Norma; any other
    // value draws as Real.
    int ViewMode = 0;
    bool SpeedMode = false;
    // The cap on the samples drawn per trace in speed mode; below 2 counts
    // as 2, so a trace still enters and leaves its cell.
    std::int32_t SpeedPoints = 0;
    // The block's stored-value range.
    Extended YMin = 0;
    Extended YMax = 1000;
};

// Inclusive range of sample indices; empty when First > Last.
struct TIndexRange {
    std::int32_t First = 0;
    std::int32_t Last = -1;
    bool Empty() const { return First > Last; }
    std::int32_t Size() const { return Empty() ? 0 : Last - First + 1; }
    bool operator==(const TIndexRange&) const = default;
};

// Where the samples of one trace land in one cell (unsnapped pixel
// coordinates). Built once per trace and cell, so every per-sample step is
// a multiply and an add. Times come from the trace's time base; a time base
// that cannot normalise (no table, last time not positive) falls back to
// the sample index, as the Linearised mode does.
class PLOTAUX_EXPORT TTraceMapping {
public:
    TTraceMapping(const TTrace& trace, const TDrawParams& params);

    // False when nothing can be drawn: no samples, an empty cell or a view
    // scale or shift that is not finite.
    bool Valid() const { return FValid; }
    double X(std::int32_t index) const { return FX0 + FX1 * Abscissa(index); }
    // NaN for a NaN sample.
    double Y(std::int32_t index) const { return YOfValue(Value(index)); }
    double YOfValue(double value) const { return FY0 + FY1 * value; }
    // The pixel a sample is drawn at: rounded half up, and kept within
    // reach of the cell so no coordinate overflows. NaN samples give the
    // cell's top edge, but are never drawn.
    QPoint Point(std::int32_t index) const;
    // The normalised abscissa a of a sample (0 at the first sample, 1 at
    // the last for No Scaling).
    double Abscissa(std::int32_t index) const;
    // Time of a sample in the table's own units (microseconds for a segment
    // table, milliseconds for a per-sample table, the index otherwise).
    double TimeOf(std::int32_t index) const;
    // The stored sample as a double (NaN and infinities kept).
    double Value(std::int32_t index) const;
    // Where a time (ms, as the trace's time table gives its samples') lies
    // across the cell; in the Linearised mode (or without a time base)
    // between its two samples' places, in proportion. X(i) is
    // XOfTime(IndexToTime(i)) and Y(i) YOfPhysical(sample i × Scale): what
    // an add-on draws over a trace lands where the trace's values do.
    double XOfTime(double ms) const;
    // Where a physical value (stored sample × Scale) lies up the cell.
    double YOfPhysical(double value) const;

    const TTrace& Trace() const { return FTrace; }
    bool UsesSegments() const { return FTimeKind == TimeSegments; }
    bool UsesSampleTimes() const { return FTimeKind == TimePerSample; }
    double TimeLast() const { return FTimeLast; }
    double X0() const { return FX0; }
    double X1() const { return FX1; }
    double Y0() const { return FY0; }
    double Y1() const { return FY1; }

private:
    enum TTimeKind { TimeIndex, TimeSegments, TimePerSample };

    const TTrace& FTrace;
    bool FValid = false;
    TTimeKind FTimeKind = TimeIndex;
    double FTimeLast = 0;    // time of the last sample, the unit of a
    double FX0 = 0, FX1 = 0; // x = FX0 + FX1 * a
    double FY0 = 0, FY1 = 0; // y = FY0 + FY1 * stored sample
};

// The samples DrawTrace visits: those whose pixel column falls inside the
// cell plus the nearest one outside on each side, so the line enters and
// leaves the cell. Found by bisection over the mapping, never by a scan;
// a time table that is not increasing gives some bounded range, never a
// hang. Empty when the trace lies wholly beside the cell.
PLOTAUX_EXPORT TIndexRange VisibleRange(const TTrace& trace, const TDrawParams& params);

// The sample indices visited in speed mode, in increasing order: at most
// max(SpeedPoints, 2), always both ends of the range, and between them the
// lowest and the highest sample of each of (cap - 2) / 2 equal buckets, so
// no peak is lost to the thinning. Without speed mode, or when the range
// holds no more samples than that, every index of the range.
PLOTAUX_EXPORT std::vector<std::int32_t> SpeedIndices(const TTrace& trace, TIndexRange range,
                                                      const TDrawParams& params);

// Cuts the segment (x0, y0)-(x1, y1) to the rectangle from (left, top) to
// (right, bottom), edges included, in place (Liang-Barsky); false when none
// of it lies inside. An end inside stays as it is.
PLOTAUX_EXPORT bool ClipSegmentToRect(double left, double top, double right, double bottom,
                                      double& x0, double& y0, double& x1, double& y1);

// The polylines DrawTrace strokes, in order (one unless the trace leaves
// the drawable area far outside the cell). Long traces arrive here as their
// per-column min/max envelope.
PLOTAUX_EXPORT std::vector<std::vector<QPoint>> TracePolylines(const TTrace& trace,
                                                               const TDrawParams& params);

// Draws the trace into its cell with the painter's current pen, without
// antialiasing, clipped to the cell; the painter's state is restored. The
// segments are stroked one by one, so with a one-pixel pen and its default
// square cap the pixels are exactly those of all segments between
// consecutive samples, however the envelope thinned them.
PLOTAUX_EXPORT void DrawTrace(QPainter& painter, const TTrace& trace, const TDrawParams& params);

// The step of round axis values: 1, 2 or 5 times a power of ten, the
// smallest that puts at most maxTicks steps into span. 0 when span is not
// a positive finite number.
PLOTAUX_EXPORT double NiceStep(double span, int maxTicks);
// A round value as the axis writes it: as many decimals as the step needs;
// zero is "0".
PLOTAUX_EXPORT std::string AxisNumber(double value, double step);

// The round values along the value axis (at most maxValueTicks) and the
// time axis (at most maxTimeTicks) of the trace's cell, from the mapping
// that draws it: physical values (stored sample x the trace's Scale) in
// units, times in ms, or s once the cell spans 5 s or more; the Linearised
// mode and a trace without a time base count samples; the normalised modes
// name their value axis "normalised" and number it 0 (the trace's lowest
// value) to 1 (its highest), or 0 (top) to -1 (bottom) in the negative
// mode; a flat trace's gets no numbers.
PLOTAUX_EXPORT TCellAxes CellAxes(const TTrace& trace, const TDrawParams& params,
                                  const std::string& units, int maxValueTicks, int maxTimeTicks);

// The sample whose time is nearest the time under pixel column x of the
// trace's cell, with its time and physical value. Invalid when nothing can
// be drawn.
PLOTAUX_EXPORT TSampleProbe ProbeSample(const TTrace& trace, const TDrawParams& params, double x);

// The parts of a cell's height, as fractions of it, that a fitted view
// leaves free above and below the traces: a twentieth each by default, or
// what the box's texts (its label lines, its time axis) take and a margin.
struct TFitRoom {
    double Top = 0.05;
    double Bottom = 0.05;
};

// The view scale and shift (as TDrawParams takes them) that make every
// trace of the block fill its cell in the given view mode between the free
// parts of room; the time axis shows each trace from its first to its
// last sample.
PLOTAUX_EXPORT void FitView(const TBlock& block, int viewMode, TFPoint& scale, TFPoint& shift,
                            TFitRoom room = {});

// True when some trace of the block draws some pixel inside its cell under
// the given view (Left, Top, the cell size, mode and range as in params).
PLOTAUX_EXPORT bool DrawsInside(const TBlock& block, const TDrawParams& params);

} // namespace velmora
