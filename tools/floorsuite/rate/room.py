"""Room sound from pressure histories: octave bands, Fast maxima, exposure, A weighting.

Levels are in dB re 20 uPa.  The octave bands are those of the room program (31.5 to
1000 Hz), with base-ten mid-band frequencies fm = 10^(n/10) Hz (n = 15 ... 30) and edges
fm * 10^(+-0.15).  Each band is a Butterworth band pass of order 3 per edge in second-order
sections, run forwards over the record as a meter would; its square is then Fast time
weighted (exponential, 0.125 s).  Before the record the pressure is taken to hold its first
value (zero for a floor at rest; roomspl's records, one period of a repeating signal, begin
where the previous period's tail ends), and every filter, the bands' as the A weighting's,
starts in its steady state for that value, so that the record's start is no step: from rest
a band filter would read the first value as a click.

The A weighting is a digital filter at a rate high enough for the bilinear transform to keep
to its analogue curve over the whole record (16 kHz or more, and more for a finely sampled
record: within 0.05 dB up to 0.45 of the record's rate, or 20 kHz).  The record is brought to
that rate by an interpolator whose images lie 100 dB or more below what it passes: the A
weighting is 70 dB down at 10 Hz but passes the images of such a tone near the record's rate
at about 0 dB, so that weaker images would be read as the tone.  The interpolator spans 32
samples on either side and holds the record's first value before it, as the filters do.
After the record nothing is known, so the A-weighted level is formed over the record less
its last 32 samples: extending the record past its end by any guess (a line, zeros) would
leave a click there, which the A weighting reads well above a steady low tone.
"""

import cmath
import functools
import math

import numpy as np

from . import signal

REFERENCE_PA = 20e-6
BANDS_HZ = (31.5, 63.0, 125.0, 250.0, 500.0, 1000.0)        # nominal mid-band frequencies
MID_HZ = tuple(10.0 ** (n / 10.0) for n in (15, 18, 21, 24, 27, 30))
HALF_BAND = 10.0 ** 0.15
FAST_S = 0.125
USABLE_FRACTION = 0.45           # a band is formed only when its upper edge is <= 0.45/dt
A_WEIGHTING_RATE_HZ = 16000.0    # the A weighting is formed at this rate or above,
A_WEIGHTING_DEPARTURE_DB = 0.05  # ... and within this of its analogue curve
A_WEIGHTING_TOP_HZ = 20000.0     # ... up to 0.45/dt or this, the lower
INTERPOLATION_SPAN = 32          # record samples the interpolator takes on either side
INTERPOLATION_STOPBAND_DB = 100.0

# Heavy impact (rubber ball) rating: the bands 63, 125, 250 and 500 Hz with their A weights.
HEAVY_BANDS = (1, 2, 3, 4)
HEAVY_A_DB = (-26.2, -16.1, -8.6, -3.2)

# Poles of the A weighting (Hz): two at f1, one each at f2 and f3, two at f4; four zeros at 0.
_A_POLES_HZ = (20.598997, 20.598997, 107.65265, 737.86223, 12194.217, 12194.217)
NO_ENERGY_DB = -999.9            # the level of a band without energy, as the programs print it


def band_edges(band):
    """Lower and upper edge (Hz) of band index 0 ... 5."""
    fm = MID_HZ[band]
    return fm / HALF_BAND, fm * HALF_BAND


def band_formable(band, fs):
    return band_edges(band)[1] <= USABLE_FRACTION * fs


def dt_needed_ms(band):
    """The largest time step (ms) at which the band can be formed."""
    return 1000.0 * USABLE_FRACTION / band_edges(band)[1]


def octave_filter(band, fs):
    low, high = band_edges(band)
    return signal.butter(3, [low, high], btype="bandpass", fs=fs, output="sos")


def exponential_mean(square, fs, tau):
    """Running mean of a square with exponential time weighting of time constant tau (s)."""
    a = math.exp(-1.0 / (fs * tau))
    return signal.lfilter([1.0 - a], [1.0, -a], square)


def level(mean_square):
    if not mean_square > 0.0:
        return NO_ENERGY_DB
    return 10.0 * math.log10(mean_square / REFERENCE_PA ** 2)


def a_weighting_filter(fs):
    """The A weighting as second-order sections at the rate fs, 0 dB at 1 kHz."""
    poles = [-2.0 * math.pi * f for f in _A_POLES_HZ]
    z, p, k = signal.bilinear_zpk([0.0] * 4, poles, 1.0, fs)
    sos = signal.zpk2sos(z, p, k)
    sos[0, :3] /= gain_at(sos, 1000.0, fs)
    return sos


def gain_at(sos, f, fs):
    """|H| of the sections sos at f (Hz) and the rate fs, in scalar complex arithmetic: the
    vectorised complex loops of sosfreqz round its last digit one way or the other from run to
    run (with the alignment of their arrays), and the A weighting's gain with it."""
    z1 = cmath.exp(-2j * math.pi * f / fs)
    z2 = z1 * z1
    gain = 1.0
    for b0, b1, b2, a0, a1, a2 in sos.tolist():
        gain *= abs((b0 + b1 * z1 + b2 * z2) / (a0 + a1 * z1 + a2 * z2))
    return gain


def a_weighting_db(f):
    """The analogue A weighting (dB) at the frequencies f (Hz), 0 dB at 1 kHz."""
    poles = [-2.0 * math.pi * p for p in _A_POLES_HZ]
    w = 2.0 * math.pi * np.concatenate([[1000.0], np.atleast_1d(np.asarray(f, dtype=float))])
    _, h = signal.freqs_zpk([0.0] * 4, poles, 1.0, worN=w)
    return 20.0 * np.log10(np.abs(h[1:]) / abs(h[0]))


def a_weighting_departure_db(rate, top):
    """The largest departure (dB) of the digital A weighting at `rate` from its analogue
    curve, 10 Hz to `top`."""
    f = np.geomspace(10.0, top, 200)
    _, h = signal.sosfreqz(a_weighting_filter(rate), worN=f, fs=rate)
    return float(np.max(np.abs(20.0 * np.log10(np.abs(h)) - a_weighting_db(f))))


@functools.lru_cache(maxsize=None)
def a_weighting_factor(fs):
    """The integer factor that brings a record of rate fs to the A weighting's rate: the
    smallest that reaches 16 kHz and keeps the weighting within 0.05 dB of its analogue curve
    up to 0.45·fs (at most 20 kHz)."""
    factor = max(1, math.ceil(A_WEIGHTING_RATE_HZ / fs - 1e-9))
    top = min(USABLE_FRACTION * fs, A_WEIGHTING_TOP_HZ)
    while a_weighting_departure_db(fs * factor, top) > A_WEIGHTING_DEPARTURE_DB:
        factor += 1
    return factor


@functools.lru_cache(maxsize=None)
def interpolator(factor):
    """The low pass that interpolates a record by `factor`: a Kaiser-windowed sinc over
    INTERPOLATION_SPAN record samples on either side, flat to 0.45 of the record's rate and
    100 dB down from 0.55 of it (so at every image of what lies below 0.45)."""
    beta = 0.1102 * (INTERPOLATION_STOPBAND_DB - 8.7)
    taps = signal.firwin(2 * INTERPOLATION_SPAN * factor + 1, 1.0 / factor,
                         window=("kaiser", beta))
    return taps * factor


def interpolated(x, factor):
    """The record x at `factor` times its rate, from its first sample to the last one the
    record determines (INTERPOLATION_SPAN samples before its end; the whole record when it is
    shorter), its first value held before it."""
    x = np.asarray(x, dtype=float)
    if factor == 1:
        return x
    span = INTERPOLATION_SPAN
    y = signal.upfirdn(interpolator(factor), np.concatenate([np.full(span, x[0]), x]), factor)
    first = 2 * span * factor            # the filter's delay and the held samples
    last = len(x) - 1 - span
    if last < 0:
        last = len(x) - 1
    return y[first:first + last * factor + 1]


def held_state(sos, value):
    """The state of the sections sos (direct form II transposed, as sosfilt runs them) after
    the input has held `value` for ever: each section's output is its gain at 0 Hz times its
    input, z1 = (b1 + b2)·u - (a1 + a2)·y and z2 = b2·u - a2·y, in closed form."""
    state = np.zeros((len(sos), 2))
    u = float(value)
    for k, (b0, b1, b2, a0, a1, a2) in enumerate(sos):
        y = u * (b0 + b1 + b2) / (a0 + a1 + a2)
        state[k] = ((b1 + b2) * u - (a1 + a2) * y, b2 * u - a2 * y)
        u = y
    return state


def filtered_from_start(sos, x):
    """x through the filter sos, which starts in its steady state for x's first value held
    before the record (from rest for a floor at rest)."""
    x = np.asarray(x, dtype=float)
    y, _ = signal.sosfilt(sos, x, zi=held_state(sos, x[0]))
    return y


def a_fast_maximum(pressure, fs):
    """L_AFmax of a whole history (dB): interpolated, A weighted, Fast, its largest value."""
    factor = a_weighting_factor(fs)
    weighted = filtered_from_start(a_weighting_filter(fs * factor), interpolated(pressure, factor))
    return level(float(np.max(exponential_mean(weighted ** 2, fs * factor, FAST_S))))


class PointLevels:
    def __init__(self, lfmax, leq, le, lafmax):
        self.lfmax = lfmax      # per band, None where the band cannot be formed
        self.leq = leq
        self.le = le
        self.lafmax = lafmax


def rate_point(pressure, dt):
    """Band L_Fmax, L_eq and L_E of one history of time step dt (s), and its L_AFmax."""
    fs = 1.0 / dt
    x = np.asarray(pressure, dtype=float)
    duration = len(x) * dt
    lfmax, leq, le = [], [], []
    for band in range(len(BANDS_HZ)):
        if not band_formable(band, fs):
            lfmax.append(None)
            leq.append(None)
            le.append(None)
            continue
        square = filtered_from_start(octave_filter(band, fs), x) ** 2
        lfmax.append(level(float(np.max(exponential_mean(square, fs, FAST_S)))))
        mean = level(float(np.mean(square)))
        leq.append(mean)
        le.append(mean + 10.0 * math.log10(duration) if mean != NO_ENERGY_DB else NO_ENERGY_DB)
    return PointLevels(lfmax, leq, le, a_fast_maximum(x, fs))


def energy_mean(levels):
    return 10.0 * math.log10(sum(10.0 ** (v / 10.0) for v in levels) / len(levels))


def heavy_impact_rating(mean_lfmax):
    """L_i,Fmax,AW (dB) from the point-mean band L_Fmax; None when a band it needs is missing."""
    bands = [mean_lfmax[b] for b in HEAVY_BANDS]
    if any(v is None for v in bands):
        return None
    return 10.0 * math.log10(sum(10.0 ** ((v + a) / 10.0) for v, a in zip(bands, HEAVY_A_DB)))


def band_notes(dt):
    """A note for every band the record cannot form."""
    fs = 1.0 / dt
    notes = []
    for band, nominal in enumerate(BANDS_HZ):
        if not band_formable(band, fs):
            notes.append("%g Hz band left out: its upper edge %.0f Hz lies above 0.45/dt = "
                         "%.0f Hz; it needs dt <= %.3f ms (sampling at %.0f Hz or more)"
                         % (nominal, band_edges(band)[1], USABLE_FRACTION * fs,
                            dt_needed_ms(band), band_edges(band)[1] / USABLE_FRACTION))
    return notes
