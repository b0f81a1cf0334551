#!/usr/bin/python3
"""Reference values for the analysis library on real recordings.

Writes tests/analysis/RealRecordingsReference.h, which RealRecordingsTest.cpp
compares the library's fits (FitTrace) and frame results (MeasureRow) to.
The values are computed here once, independently of the C++ code: the
recordings are read with neo, the curves fitted with SciPy and the kinetics
measured with NumPy from the definitions in README.md ("Kinetics", "Times to
samples"). Nothing here runs at test time.

Run from the repository root, with the recordings of ../shared/testdata:

    /usr/bin/python3 tests/analysis/reference/make_real_references.py \
        [TESTDATA_DIR] > tests/analysis/RealRecordingsReference.h

Made with Debian 12's python3-neo 0.11.1, python3-scipy 1.10.1 and
python3-numpy 1.24.2 (apt-get install python3-neo python3-scipy
python3-numpy); the header records the versions it was made with.

Recordings (ABF2 only: their gain is a double that neo and the reader agree
on to the last bit or so; an ABF1 file's gain factors are single-precision
header fields, which neo combines in double and the reader in single
precision, 5e-8 apart, a difference of reading and not of the analysis):

- abf2/171116sh_0011.abf, channel IN0 (pA), 20 sweeps of 10000 samples at
  50 us: a voltage-clamped cell with a step at 7.9 ms (an inward capacitive
  transient decaying in two phases, 0.6 and 4.8 ms), its end at 207.9 ms (an
  outward transient, 0.7 and 5.7 ms) and spontaneous inward synaptic
  currents (sweep 6 at 352.7 ms, sweep 12 at 451.5 ms, sweep 17 at 405.5 ms).
- abf2/14o16001_vc_pair_step.abf, channel IN0 (pA), 13 sweeps of 40000
  samples at 100 us: voltage steps at 962.5 and 2462.5 ms, each a
  capacitive transient followed by a slower current relaxation (3.3 and
  25 ms in sweep 12).

The reader gives one block per channel and one trace per sweep, so block 0
is IN0 and trace k is sweep k (both from 0 here and in the header).

Fits: each window starts just after the transient's peak, where the current
decays smoothly, and ends where it has settled; exp1 and exp2 (two time
constants 6 to 8 times apart) are fitted with curve_fit (MINPACK's
Levenberg-Marquardt) from start values read off the plots, then again from
a second start; both must agree to 1e-9, so each reference is the minimum
and not a stop on the way. Times are ms from the window's left bound, as
FitTrace takes them, and the values are raw sample x gain.

Kinetics: each case is a window around one response with a baseline window
before it; every function is measured from the README's definitions
(peak, levels as fractions of the signed peak crossed by linear
interpolation, slopes over n steps). A case is refused when a level lies
within 1e-9 of a sample or two candidate slopes tie, where the definition
would hinge on how ties are broken.
"""

import os
import sys

import neo
import numpy as np
import scipy
import scipy.optimize
from neo.rawio import AxonRawIO

# ---- the cases --------------------------------------------------------------

# (file, channel, sweep, model, from_ms, to_ms, first start, second start)
FITS = [
    ("abf2/171116sh_0011.abf", 0, 0, "exp1", 8.32, 35, [-200, -500, 3], [-250, -300, 6]),
    ("abf2/171116sh_0011.abf", 0, 0, "exp2", 8.32, 35,
     [-200, -300, 1, -300, 5], [-220, -150, 0.4, -350, 6]),
    # Bounds in reverse order: the window is the same.
    ("abf2/171116sh_0011.abf", 0, 0, "exp1", 240, 208.3, [-140, 400, 2], [-100, 300, 5]),
    ("abf2/171116sh_0011.abf", 0, 0, "exp2", 208.3, 240,
     [-140, 300, 1, 100, 5], [-130, 200, 0.5, 300, 8]),
    ("abf2/14o16001_vc_pair_step.abf", 0, 12, "exp1", 963, 1100, [100, 600, 3], [50, 400, 8]),
    ("abf2/14o16001_vc_pair_step.abf", 0, 12, "exp2", 963, 1100,
     [100, 500, 2, 200, 20], [80, 700, 4, 50, 40]),
    ("abf2/14o16001_vc_pair_step.abf", 0, 0, "exp1", 2463.04, 2600,
     [-300, -1500, 3], [-400, -2500, 2]),
    ("abf2/14o16001_vc_pair_step.abf", 0, 0, "exp2", 2463.04, 2600,
     [-300, -1500, 2, -500, 20], [-350, -700, 1, -1500, 5]),
]

# (name, file, channel, sweep, baseline from, to, window from, to, extremum width)
KINETICS = [
    ("epsc_sweep12", "abf2/171116sh_0011.abf", 0, 12, 440, 450, 449.5, 475, 1),
    ("epsc_sweep6", "abf2/171116sh_0011.abf", 0, 6, 340, 351.5, 351.02, 370, 1),
    # The window ends before the current falls back to half its peak: no
    # HalfWidth.
    ("epsc_sweep17_width3", "abf2/171116sh_0011.abf", 0, 17, 395, 404.96, 404.03, 415.27, 3),
    ("transient_sweep12", "abf2/14o16001_vc_pair_step.abf", 0, 12, 900, 960, 958, 1000.04, 1),
]

# The functions measured on each kinetics case, by their number.
FUNCTIONS = [
    ("Peak", 4), ("TimeToPeak", 5), ("RiseTime", 6), ("RiseTime2080", 7), ("HalfWidth", 8),
    ("MaxRiseSlope", 9), ("MaxDecaySlope", 10), ("Latency", 11), ("BaselineSD", 13),
    ("MaxRiseSlopeTime", 14), ("MaxDecaySlopeTime", 15),
]

TIE = 1e-9

# ---- reading ----------------------------------------------------------------


class Trace:
    """One sweep of one channel: raw samples, the gain and the interval."""

    def __init__(self, testdata, file, channel, sweep):
        reader = AxonRawIO(filename=os.path.join(testdata, file))
        reader.parse_header()
        info = reader.header["signal_channels"][channel]
        if info["offset"] != 0:
            raise SystemExit(f"{file}: channel {channel} has an offset")
        chunk = reader.get_analogsignal_chunk(0, sweep, stream_index=0)
        self.raw = chunk[:, channel].astype(np.float64)
        self.gain = float(info["gain"])
        # The interval in whole microseconds, as the file stores it.
        self.interval_us = round(1e6 / reader.get_signal_sampling_rate(0))
        assert abs(self.interval_us * reader.get_signal_sampling_rate(0) - 1e6) < 1e-6

    def time(self, index):
        """ms from the first sample."""
        return np.asarray(index) * self.interval_us / 1000.0

    def nearest(self, ms):
        """The nearest sample to a time; no bound here lies halfway."""
        q = ms * 1000.0 / self.interval_us
        if abs(q - np.floor(q) - 0.5) < 1e-6:
            raise SystemExit(f"{ms} ms lies halfway between samples: choose another bound")
        return int(np.clip(np.rint(q), 0, len(self.raw) - 1))

    def window(self, a, b):
        """Samples lo..hi (both included) from the nearest samples of a and b."""
        lo, hi = sorted((self.nearest(a), self.nearest(b)))
        return lo, hi


# ---- fits -------------------------------------------------------------------


def exp1(t, offset, a1, tau1):
    return offset + a1 * np.exp(-t / tau1)


def exp2(t, offset, a1, tau1, a2, tau2):
    return offset + a1 * np.exp(-t / tau1) + a2 * np.exp(-t / tau2)


def exp1_jac(t, offset, a1, tau1):
    e1 = np.exp(-t / tau1)
    return np.column_stack([np.ones_like(t), e1, a1 * t * e1 / tau1**2])


def exp2_jac(t, offset, a1, tau1, a2, tau2):
    e1, e2 = np.exp(-t / tau1), np.exp(-t / tau2)
    return np.column_stack([np.ones_like(t), e1, a1 * t * e1 / tau1**2, e2, a2 * t * e2 / tau2**2])


# The analytic Jacobians: with differences for derivatives the search stops
# around 1e-9 from the minimum, too near the test's tolerance.
MODELS = {"exp1": (exp1, exp1_jac), "exp2": (exp2, exp2_jac)}


def polish(f, jac, t, y, p):
    """Gauss-Newton steps from curve_fit's result. Its search ends when the
    sum of squares changes by less than ftol, which a step of about
    sqrt(ftol) relative already does; the steps here are solved from the
    residuals themselves and end when they no longer change the parameters."""
    p = np.array(p, dtype=np.float64)
    for _ in range(100):
        step = np.linalg.lstsq(jac(t, *p), y - f(t, *p), rcond=None)[0]
        p = p + step
        if np.all(np.abs(step) <= 1e-15 * np.abs(p)):
            break
    return p


def fit_case(testdata, case):
    file, channel, sweep, model, a, b, start1, start2 = case
    trace = Trace(testdata, file, channel, sweep)
    lo, hi = trace.window(a, b)
    t = trace.time(np.arange(lo, hi + 1)) - min(a, b)
    y = trace.raw[lo:hi + 1] * trace.gain
    f, jac = MODELS[model]
    results = []
    for start in (start1, start2):
        p, _ = scipy.optimize.curve_fit(f, t, y, p0=start, jac=jac, xtol=1e-15, ftol=1e-15,
                                        gtol=1e-15, maxfev=100000)
        p = polish(f, jac, t, y, p)
        results.append((p, float(np.sum((y - f(t, *p)) ** 2))))
    (p, rss), (q, rss2) = results
    spread = max(np.max(np.abs(p - q) / np.abs(p)), abs(rss - rss2) / rss)
    if spread > 1e-9:
        raise SystemExit(f"{case}: the two starts end {spread:.2g} apart")
    if model == "exp2" and not (p[2] > 0 and p[4] > 0 and max(p[2], p[4]) > 4 * min(p[2], p[4])):
        raise SystemExit(f"{case}: no two distinct time constants: {p}")
    return dict(file=file, block=channel, trace=sweep, model=model, frm=a, to=b, first=lo,
                samples=hi - lo + 1, values=list(p), rss=rss, spread=spread)


# ---- kinetics ---------------------------------------------------------------


class Response:
    """A window's samples less the baseline, in physical units, measured as
    README.md's "Kinetics" section defines it."""

    def __init__(self, trace, base, window, width):
        blo, bhi = trace.window(*base)
        self.baseline = np.mean(trace.raw[blo:bhi + 1])  # stored units
        self.baseline_sd = float(np.std(trace.raw[blo:bhi + 1] * trace.gain, ddof=1))
        lo, hi = trace.window(*window)
        left = min(window)
        self.t = trace.time(np.arange(lo, hi + 1)) - left  # ms from the left bound
        self.d = (trace.raw[lo:hi + 1] - self.baseline) * trace.gain
        self.width = width
        # The peak: the largest deviation, with its sign (argmax: the first
        # of equal ones); with a width n above 1 the mean of the n samples
        # centred on it.
        self.p = int(np.argmax(np.abs(self.d)))
        if width > 1:
            half = (width - 1) // 2
            assert width % 2 == 1 and half <= self.p < len(self.d) - half
            self.peak = float(np.mean(self.d[self.p - half:self.p + half + 1]))
        else:
            self.peak = float(self.d[self.p])
        self.sign = np.sign(self.peak)
        self.u = self.sign * self.d  # deviation towards the peak

    def level(self, fraction):
        level = fraction * abs(self.peak)
        near = np.min(np.abs(self.u - level))
        if near < TIE * abs(self.peak):
            raise SystemExit(f"a sample lies on the {fraction} level")
        return level

    def cross(self, k, level):
        """The time the line from sample k to k + 1 passes level."""
        u0, u1 = self.u[k], self.u[k + 1]
        return self.t[k] + (level - u0) / (u1 - u0) * (self.t[k + 1] - self.t[k])

    def last_rise_before_peak(self, fraction):
        """The last crossing upwards of the level before the peak, and the
        sample below it."""
        level = self.level(fraction)
        for k in range(self.p - 1, -1, -1):
            if self.u[k] < level <= self.u[k + 1]:
                return self.cross(k, level), k
        return None, None

    def first_rise_after(self, fraction, k0):
        """The first crossing upwards of the level after sample k0."""
        level = self.level(fraction)
        for k in range(k0, self.p):
            if self.u[k] < level <= self.u[k + 1]:
                return self.cross(k, level)
        return None

    def first_fall_after_peak(self, fraction):
        level = self.level(fraction)
        for k in range(self.p, len(self.u) - 1):
            if self.u[k] >= level > self.u[k + 1]:
                return self.cross(k, level)
        return None

    def rise_time(self, lower, upper):
        t0, k0 = self.last_rise_before_peak(lower)
        if t0 is None:
            return None
        t1 = self.first_rise_after(upper, k0)
        return None if t1 is None else t1 - t0

    def half_width(self):
        t0, _ = self.last_rise_before_peak(0.5)
        t1 = self.first_fall_after_peak(0.5)
        return None if t0 is None or t1 is None else t1 - t0

    def max_slope(self, rise):
        """The steepest slope over n steps before the peak (rise: towards the
        peak) or after it (decay: back towards the baseline), with its sign,
        and the middle of its steps."""
        n = self.width
        first, last = (0, self.p - n) if rise else (self.p, len(self.d) - 1 - n)
        if last < first:
            return None, None
        i = np.arange(first, last + 1)
        slope = (self.d[i + n] - self.d[i]) / (self.t[i + n] - self.t[i])
        steep = self.sign * slope if rise else -self.sign * slope
        order = np.argsort(-steep)
        if len(order) > 1 and steep[order[0]] - steep[order[1]] <= TIE * abs(steep[order[0]]):
            raise SystemExit("two slopes tie")
        k = i[order[0]]
        return float(slope[order[0]]), float((self.t[k] + self.t[k + n]) / 2)

    def latency(self):
        t20, k20 = self.last_rise_before_peak(0.2)
        if t20 is None:
            return None
        t80 = self.first_rise_after(0.8, k20)
        # The line through (t20, 0.2 peak) and (t80, 0.8 peak) meets 0 one
        # third of t80 - t20 before t20.
        return None if t80 is None else t20 - (t80 - t20) * 0.2 / 0.6

    def values(self):
        rise, rise_t = self.max_slope(True)
        decay, decay_t = self.max_slope(False)
        return {
            "Peak": self.peak, "TimeToPeak": float(self.t[self.p]),
            "RiseTime": self.rise_time(0.1, 0.9), "RiseTime2080": self.rise_time(0.2, 0.8),
            "HalfWidth": self.half_width(), "MaxRiseSlope": rise, "MaxDecaySlope": decay,
            "Latency": self.latency(), "BaselineSD": self.baseline_sd,
            "MaxRiseSlopeTime": rise_t, "MaxDecaySlopeTime": decay_t,
        }


def kinetics_case(testdata, case):
    name, file, channel, sweep, b0, b1, w0, w1, width = case
    trace = Trace(testdata, file, channel, sweep)
    r = Response(trace, (b0, b1), (w0, w1), width)
    return dict(name=name, file=file, block=channel, trace=sweep, base=(b0, b1), window=(w0, w1),
                width=width, values=r.values())


# ---- the header -------------------------------------------------------------


def g17(x):
    return f"{float(x):.17g}"


def header(testdata):
    fits = [fit_case(testdata, c) for c in FITS]
    kinetics = [kinetics_case(testdata, c) for c in KINETICS]
    out = []
    w = out.append
    w("// Generated by tests/analysis/reference/make_real_references.py; do not edit.")
    w(f"// neo {neo.__version__}, SciPy {scipy.__version__}, NumPy {np.__version__}.")
    w("// Files are under ../shared/testdata; blocks and traces count from 0.")
    w("#pragma once")
    w("")
    w("#include <array>")
    w("#include <optional>")
    w("")
    w("namespace velmora::test::real {")
    w("")
    w("struct TFitReference {")
    w("    const char* File;")
    w("    int Block, Trace;")
    w("    const char* Model;")
    w("    double From, To; // ms")
    w("    int First, Samples; // the window's first sample, and how many")
    w("    int Count;          // parameters: offset, a1, tau1[, a2, tau2]")
    w("    std::array<double, 5> Values;")
    w("    double RSS;")
    w("};")
    w("")
    w("inline const TFitReference Fits[] = {")
    for f in fits:
        vals = ", ".join(g17(v) for v in f["values"])
        w(f'    {{"{f["file"]}", {f["block"]}, {f["trace"]}, "{f["model"]}", {g17(f["frm"])}, '
          f'{g17(f["to"])}, {f["first"]}, {f["samples"]}, {len(f["values"])},')
        w(f"     {{{vals}}},")
        w(f"     {g17(f['rss'])}}},")
    w("};")
    w("")
    w("// A function's number (FramerMath.h) and its value; none for a response")
    w("// that does not reach a level.")
    w("struct TFunctionReference {")
    w("    int Type;")
    w("    std::optional<double> Value;")
    w("};")
    w("")
    w("struct TKineticsReference {")
    w("    const char* Name;")
    w("    const char* File;")
    w("    int Block, Trace;")
    w("    double BaseFrom, BaseTo, From, To; // ms")
    w("    int Width; // the frames' extremum width")
    w(f"    std::array<TFunctionReference, {len(FUNCTIONS)}> Functions;")
    w("};")
    w("")
    w("inline const TKineticsReference Kinetics[] = {")
    for k in kinetics:
        w(f'    {{"{k["name"]}", "{k["file"]}", {k["block"]}, {k["trace"]}, {g17(k["base"][0])}, '
          f'{g17(k["base"][1])}, {g17(k["window"][0])}, {g17(k["window"][1])}, {k["width"]},')
        w("     {{")
        for fname, number in FUNCTIONS:
            v = k["values"][fname]
            w(f"         {{{number}, {'std::nullopt' if v is None else g17(v)}}}, // {fname}")
        w("     }}},")
    w("};")
    w("")
    w("} // namespace velmora::test::real")
    for f in fits:
        print(f"{f['file']} {f['trace']} {f['model']} {f['frm']}..{f['to']}: "
              f"{f['samples']} samples, starts agree to {f['spread']:.1g}", file=sys.stderr)
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    default = os.path.normpath(os.path.join(here, "..", "..", "..", "..", "shared", "testdata"))
    sys.stdout.write(header(sys.argv[1] if len(sys.argv) > 1 else default))
