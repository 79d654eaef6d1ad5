"""Floor vibration from acceleration histories: the W_b and W_k frequency weightings (and,
when asked for, the horizontal W_d), weighted RMS, maximum transient vibration value,
vibration dose value and response factor.

Each weighting is W(s) = K * H_h * H_l * H_t * H_s: band limiting (a high pass at f1 and a
low pass at f2, Q1 = 1/sqrt(2)), the acceleration-velocity transition H_t and the upward step

    H_s = (s^2 + s*w5/Q5 + w5^2) / (s^2 + s*w6/Q6 + w6^2),

which rises from (w5/w6)^2 below f5 to 1 above f6.  (Written with unit constant terms, as
(1 + s/(Q5 w5) + s^2/w5^2) / (1 + s/(Q6 w6) + s^2/w6^2), the step would rise from 1 to
(w6/w5)^2, and W_k would peak near 2.1 instead of the standard's 1.054 at 6.3 Hz.)  W_d has
no upward step (H_s = 1): a transition at f3 = f4 = 2 Hz alone.  The digital filters are the bilinear transforms of these analogue stages, each with its
characteristic frequencies prewarped so that they fall where the analogue ones lie.
"""

import math

import numpy as np

from . import signal

BASE_CURVE_MS2 = 0.005     # vertical base curve (RMS acceleration) of the response factor
RUNNING_RMS_S = 1.0        # time constant of the running RMS behind the MTVV


class Weighting:
    def __init__(self, name, f3, f4, q4, f5=None, q5=None, f6=None, q6=None, gain=1.0,
                 f1=0.4, f2=100.0, q1=1.0 / math.sqrt(2.0)):
        self.name = name
        self.f1, self.f2, self.q1 = f1, f2, q1
        self.f3, self.f4, self.q4 = f3, f4, q4
        self.f5, self.q5, self.f6, self.q6 = f5, q5, f6, q6
        self.gain = gain

    def stages(self, warp=lambda w: w):
        """The analogue stages (four, three without an upward step) as (numerator,
        denominator) in s, highest power first; `warp` maps each characteristic angular
        frequency (for prewarping)."""
        w1, w2, w3, w4 = (warp(2.0 * math.pi * f) for f in (self.f1, self.f2, self.f3, self.f4))
        stages = [
            ([1.0, 0.0, 0.0], [1.0, w1 / self.q1, w1 * w1]),
            ([0.0, 0.0, w2 * w2], [1.0, w2 / self.q1, w2 * w2]),
            ([0.0, 1.0 / w3, 1.0], [1.0 / (w4 * w4), 1.0 / (self.q4 * w4), 1.0]),
        ]
        if self.f5 is not None:
            w5, w6 = warp(2.0 * math.pi * self.f5), warp(2.0 * math.pi * self.f6)
            stages.append(([1.0, w5 / self.q5, w5 * w5], [1.0, w6 / self.q6, w6 * w6]))
        return stages

    def sos(self, fs):
        """The digital weighting at rate fs as second-order sections (gain K in the first)."""
        def warp(w):
            return 2.0 * fs * math.tan(w / (2.0 * fs))
        sections = []
        for b, a in self.stages(warp):
            bz, az = signal.bilinear(b, a, fs)
            bz = np.concatenate([np.zeros(3 - len(bz)), bz]) if len(bz) < 3 else bz
            sections.append(np.concatenate([bz / az[0], az / az[0]]))
        sos = np.array(sections)
        sos[0, :3] *= self.gain
        return sos


W_B = Weighting("W_b", f3=16.0, f4=16.0, q4=0.55, f5=2.5, q5=0.9, f6=4.0, q6=0.95, gain=1.024)
W_K = Weighting("W_k", f3=12.5, f4=12.5, q4=0.63, f5=2.37, q5=0.91, f6=3.35, q6=0.91, gain=1.0)
W_D = Weighting("W_d", f3=2.0, f4=2.0, q4=0.63, gain=1.0)     # horizontal (x, y)
WEIGHTINGS = (W_B, W_K)
HORIZONTAL = (W_D,)

CLOSE_TO_NYQUIST_DB = 0.1   # departure below 100 Hz that the tool reports


def departure_db(weighting, fs):
    """Largest departure (dB) of the digital weighting from its analogue curve, 0.5 to 100 Hz."""
    f = np.geomspace(0.5, min(weighting.f2, 0.49 * fs), 200)
    _, digital = signal.sosfreqz(weighting.sos(fs), worN=f, fs=fs)
    analogue = np.ones(len(f), dtype=complex) * weighting.gain
    for b, a in weighting.stages():
        analogue *= signal.freqs(b, a, worN=2.0 * math.pi * f)[1]
    return float(np.max(np.abs(20.0 * np.log10(np.abs(digital) / np.abs(analogue)))))


def vibration_notes(dt, horizontal=False):
    """Notes on the band limit of 100 Hz against the record's Nyquist frequency."""
    fs = 1.0 / dt
    if W_B.f2 >= 0.5 * fs:
        return ["the weightings are not formed: their 100 Hz band limit lies at or above "
                "the Nyquist frequency %.0f Hz of dt = %g ms" % (0.5 * fs, 1000.0 * dt)]
    worst = max(departure_db(w, fs) for w in WEIGHTINGS + (HORIZONTAL if horizontal else ()))
    if worst > CLOSE_TO_NYQUIST_DB:
        return ["100 Hz lies close to the Nyquist frequency %.0f Hz of dt = %g ms: the digital "
                "weightings depart from the analogue curves by up to %.2f dB below 100 Hz"
                % (0.5 * fs, 1000.0 * dt, worst)]
    return []


def weighted(acceleration, dt, weighting):
    return signal.sosfilt(weighting.sos(1.0 / dt), np.asarray(acceleration, dtype=float))


def rms(values):
    values = np.asarray(values, dtype=float)
    return float(math.sqrt(np.mean(values ** 2))) if len(values) else 0.0


def mtvv(values, dt):
    """Maximum of the running RMS (exponential, 1 s)."""
    a = math.exp(-dt / RUNNING_RMS_S)
    running = signal.lfilter([1.0 - a], [1.0, -a], np.asarray(values, dtype=float) ** 2)
    return float(math.sqrt(np.max(running)))


def vdv(values, dt):
    """Vibration dose value (m/s^1.75): the fourth root of the time integral of a^4."""
    return float((np.sum(np.asarray(values, dtype=float) ** 4) * dt) ** 0.25)


def weighted_keys(weighting):
    """The JSON keys of one weighting's values: rms_Wb_ms2, MTVV_Wb_ms2, VDV_Wb_ms175."""
    tag = weighting.name.replace("_", "")
    return "rms_%s_ms2" % tag, "MTVV_%s_ms2" % tag, "VDV_%s_ms175" % tag


def rate_point(acceleration, dt, horizontal=False):
    """The values of one output point as a dict of the JSON keys; with `horizontal` also
    those of W_d."""
    a = np.asarray(acceleration, dtype=float)
    out = {"peak_ms2": float(np.max(np.abs(a))) if len(a) else 0.0, "rms_ms2": rms(a)}
    weightings = WEIGHTINGS + (HORIZONTAL if horizontal else ())
    formed = W_B.f2 < 0.5 / dt
    values = {}
    for weighting in weightings:
        rms_key, mtvv_key, vdv_key = weighted_keys(weighting)
        if formed:
            wa = values[weighting.name] = weighted(a, dt, weighting)
            out[rms_key], out[mtvv_key], out[vdv_key] = rms(wa), mtvv(wa, dt), vdv(wa, dt)
        else:
            out[rms_key] = out[mtvv_key] = out[vdv_key] = None
        if weighting is W_B:
            out["R"] = out[mtvv_key] / BASE_CURVE_MS2 if formed else None
    if not formed:
        out["running_rms_Wb_ms2"] = None
        return out
    wb = values["W_b"]
    a_run = math.exp(-dt / RUNNING_RMS_S)
    out["running_rms_Wb_ms2"] = np.sqrt(signal.lfilter([1.0 - a_run], [1.0, -a_run], wb ** 2))
    return out
