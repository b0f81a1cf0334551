#!/usr/bin/python3
# Writes tests/support/BesselReference.h: the second-order sections of a
# 4-pole Bessel low-pass at 2 kHz (-3 dB there, as amplifiers state it)
# for 20 kHz sampling, and its first impulse-response samples, from SciPy.
# Run once by hand: /usr/bin/python3 tests/analysis/reference/make_bessel_noise.py
import pathlib
import numpy as np
from scipy import signal

sos = signal.bessel(4, 2000, btype="low", norm="mag", fs=20000, output="sos")
impulse = np.zeros(32)
impulse[0] = 1
response = signal.sosfilt(sos, impulse)

lines = [
    "// Made by tests/analysis/reference/make_bessel_noise.py with SciPy "
    + __import__("scipy").__version__ + "; do not edit.",
    "// A 4-pole Bessel low-pass, -3 dB at 2 kHz, for 20 kHz sampling, as",
    "// second-order sections (b0 b1 b2 a0 a1 a2), and its impulse response.",
    "#pragma once",
    "",
    "namespace velmora::test {",
    "",
    "inline constexpr double Bessel2kHzAt20kHz[2][6] = {",
]
for row in sos:
    lines.append("    {" + ", ".join(repr(float(v)) for v in row) + "},")
lines += ["};", "", "inline constexpr double Bessel2kHzImpulse[32] = {"]
for k in range(0, 32, 4):
    lines.append("    " + ", ".join(repr(float(v)) for v in response[k:k + 4]) + ",")
lines += ["};", "", "} // namespace velmora::test", ""]
out = pathlib.Path(__file__).resolve().parents[2] / "support" / "BesselReference.h"
out.write_text("\n".join(lines))
print(out)
