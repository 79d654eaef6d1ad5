"""Room sound from pressure histories: octave bands, Fast maxima, exposure, A weighting.

Levels are in dB re 20 uPa.  The octave bands are those of the room program (31.5 to
1000 Hz), with base-ten mid-band frequencies fm = 10^(n/10) Hz (n = 15 ... 30) and edges
fm * 10^(+-0.15).  Each band is a Butterworth band pass of order 3 per edge in second-order
sections, run forwards over the record as a meter would; its square is then Fast time
weighted (exponential, 0.125 s).
"""

import math

import numpy as np

from . import signal

REFERENCE_PA = 20e-6
BANDS_HZ = (31.5, 63.0, 125.0, 250.0, 500.0, 1000.0)        # nominal mid-band frequencies
MID_HZ = tuple(10.0 ** (n / 10.0) for n in (15, 18, 21, 24, 27, 30))
HALF_BAND = 10.0 ** 0.15
FAST_S = 0.125
USABLE_FRACTION = 0.45           # a band is formed only when its upper edge is <= 0.45/dt
A_WEIGHTING_RATE_HZ = 16000.0    # the A weighting is formed at this rate or above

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
    _, h = signal.sosfreqz(sos, worN=[1000.0], fs=fs)
    sos[0, :3] /= abs(h[0])
    return sos


def a_weighting_factor(fs):
    """The integer factor that brings a record of rate fs to the A weighting's rate."""
    return max(1, math.ceil(A_WEIGHTING_RATE_HZ / fs - 1e-9))


def a_fast_maximum(pressure, fs):
    """L_AFmax of a whole history (dB): upsampled, A weighted, Fast, its largest value."""
    factor = a_weighting_factor(fs)
    x = np.asarray(pressure, dtype=float)
    if factor > 1:
        # Padded along the line through the end values: zero padding would put a step at
        # each end of the record, whose click the A weighting would read as sound.
        x = signal.resample_poly(x, factor, 1, padtype="line")
    weighted = signal.sosfilt(a_weighting_filter(fs * factor), x)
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
        square = signal.sosfilt(octave_filter(band, fs), x) ** 2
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
