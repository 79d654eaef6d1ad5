"""The filter designs and filters floorrate uses, in Python's own floating-point arithmetic.

Each function takes and gives what the function of the same name in scipy.signal does, for
the forms the ratings use (digital filters, frequencies in Hz with `fs`), so that the rating
modules read as they would with the library.  Two things make them worth their own home:

- Every number comes out the same on every run and every machine.  Numpy's vector loops for
  complex numbers round differently from one call to the next on processors with 512-bit
  vectors (the designs' products of poles and the responses at a frequency moved in their
  last bits between runs), its sine differs between processors, and its convolution calls
  whichever BLAS the machine links in.  Here a design is formed one scalar at a time, each
  sum in one stated order, and a filter runs sample by sample as its difference equation
  reads; the few array operations (the squares, sums and maxima of the rating modules, the
  taps of the interpolation) are exact or in a fixed order on every processor.
- Importing scipy.signal takes longer than rating a folder.

The recursions give the same bits as scipy.signal's (the same operations in the same order);
the designs agree with its designs to the last few bits, where its own runs differ.
"""

import cmath
import math

import numpy as np

__all__ = ["butter", "bilinear", "bilinear_zpk", "zpk2sos", "sosfreqz", "freqs", "freqs_zpk",
           "sosfilt", "lfilter", "firwin", "upfirdn", "resample_poly"]


# ----------------------------------------------------------------------------------------
# Designs

def _butter_prototype(order):
    """Poles of the analogue Butterworth low pass of cutoff 1 rad/s (no zeros, gain 1)."""
    return [-cmath.exp(1j * math.pi * m / (2 * order)) for m in range(-order + 1, order, 2)]


def butter(order, edges, btype="lowpass", fs=2.0, output="sos"):
    """A digital Butterworth filter of `order` with its edges (Hz) at the rate fs, as
    second-order sections: the analogue prototype moved to the prewarped edges and mapped
    by the bilinear transform."""
    if output != "sos":
        raise ValueError("butter gives second-order sections only (output='sos')")
    edges = [2.0 * float(f) / fs for f in np.atleast_1d(edges)]   # per unit of Nyquist
    if any(not 0.0 < f < 1.0 for f in edges):
        raise ValueError("filter edges must lie between 0 and fs/2 (fs=%g)" % fs)
    warped = [4.0 * math.tan(math.pi * f / 2.0) for f in edges]
    poles = _butter_prototype(order)
    zeros = []
    gain = 1.0
    if btype in ("lowpass", "low") and len(warped) == 1:
        zeros, poles, gain = [], [warped[0] * p for p in poles], gain * warped[0] ** order
    elif btype in ("highpass", "high") and len(warped) == 1:
        product = 1.0
        for p in poles:
            product *= -p
        zeros, poles = [0.0] * order, [warped[0] / p for p in poles]
        gain = gain * (1.0 / product).real
    elif btype in ("bandpass", "band") and len(warped) == 2:
        if not warped[0] < warped[1]:
            raise ValueError("the lower edge must lie below the upper one")
        width = warped[1] - warped[0]
        centre = math.sqrt(warped[0] * warped[1])
        shifted = []
        for p in poles:
            low = p * width / 2
            root = cmath.sqrt(low ** 2 - centre ** 2)
            shifted.append((low + root, low - root))
        poles = [pair[0] for pair in shifted] + [pair[1] for pair in shifted]
        zeros, gain = [0.0] * order, gain * width ** order
    else:
        raise ValueError("butter: %r with %d edges is not a filter floorrate forms"
                         % (btype, len(warped)))
    return zpk2sos(*bilinear_zpk(zeros, poles, gain, 2.0))


def bilinear_zpk(zeros, poles, gain, fs):
    """The digital zeros, poles and gain at the rate fs of an analogue filter (bilinear
    transform, no prewarping); the zeros at infinity go to the Nyquist frequency."""
    zeros = [complex(z) for z in np.atleast_1d(zeros)]
    poles = [complex(p) for p in np.atleast_1d(poles)]
    degree = len(poles) - len(zeros)
    if degree < 0:
        raise ValueError("more zeros than poles")
    fs2 = 2.0 * fs
    numerator = denominator = 1.0
    for z in zeros:
        numerator *= fs2 - z
    for p in poles:
        denominator *= fs2 - p
    return (np.array([(fs2 + z) / (fs2 - z) for z in zeros] + [-1.0] * degree),
            np.array([(fs2 + p) / (fs2 - p) for p in poles]),
            gain * (numerator / denominator).real)


def _polynomial(factor):
    """The coefficients (leading 1) of a product of first-order factors (1 - r z^-1) over
    the roots `factor` (one or two, the two real or conjugate)."""
    if len(factor) == 1:
        return [1.0, -factor[0].real]
    first, second = factor
    return [1.0, -(first + second).real, (first * second).real]


def _section(zeros, poles):
    """One second-order section (b0, b1, b2, 1, a1, a2) of up to two zeros and poles."""
    section = [0.0, 0.0, 0.0, 1.0, 0.0, 0.0]
    b = _polynomial(zeros) if zeros else [1.0]
    a = _polynomial(poles) if poles else [1.0]
    section[3 - len(b):3] = b
    section[6 - len(a):6] = a
    return section


def _conjugate_halves(values, tolerance=100 * np.finfo(float).eps):
    """The roots of upper half-plane of the conjugate pairs, and the real ones, each sorted
    as the pairing expects; ValueError when a complex root has no conjugate."""
    values = sorted(values, key=lambda v: (v.real, abs(v.imag)))
    real = [v.real for v in values if abs(v.imag) <= tolerance * abs(v)]
    rest = [v for v in values if abs(v.imag) > tolerance * abs(v)]
    upper = [v for v in rest if v.imag > 0]
    lower = [v for v in rest if v.imag < 0]
    if len(upper) != len(lower):
        raise ValueError("a complex root has no conjugate")
    # Runs of about the same real part are put in the order of their imaginary parts.
    start = 0
    while start < len(upper):
        stop = start + 1
        while stop < len(upper) and (upper[stop].real - upper[stop - 1].real
                                     <= tolerance * abs(upper[stop - 1])):
            stop += 1
        upper[start:stop] = sorted(upper[start:stop], key=lambda v: abs(v.imag))
        lower[start:stop] = sorted(lower[start:stop], key=lambda v: abs(v.imag))
        start = stop
    if any(abs(u - l.conjugate()) > tolerance * abs(l) for u, l in zip(upper, lower)):
        raise ValueError("a complex root has no conjugate")
    return [(u + l.conjugate()) / 2 for u, l in zip(upper, lower)], real


def _nearest(candidates, to, which):
    """The index in `candidates` of the nearest to `to` that is real, complex or either."""
    order = sorted(range(len(candidates)), key=lambda k: abs(candidates[k] - to))
    for k in order:
        real = candidates[k].imag == 0
        if which == "any" or real == (which == "real"):
            return k
    raise ValueError("no %s root left to pair" % which)


def zpk2sos(zeros, poles, gain):
    """Second-order sections of a digital filter, each pole (nearest the unit circle last)
    paired with its nearest zeros, the gain in the first section."""
    zeros = [complex(z) for z in np.atleast_1d(zeros)]
    poles = [complex(p) for p in np.atleast_1d(poles)]
    if not zeros and not poles:
        return np.array([[gain, 0.0, 0.0, 1.0, 0.0, 0.0]])
    zeros += [0j] * max(len(poles) - len(zeros), 0)
    poles += [0j] * max(len(zeros) - len(poles), 0)
    count = (len(poles) + 1) // 2
    if len(poles) % 2:
        zeros.append(0j)
        poles.append(0j)
    halves = _conjugate_halves(zeros)
    zeros = halves[0] + [complex(v) for v in halves[1]]
    halves = _conjugate_halves(poles)
    poles = halves[0] + [complex(v) for v in halves[1]]

    def worst(candidates):   # the index of the one nearest the unit circle
        return min(range(len(candidates)), key=lambda k: abs(1.0 - abs(candidates[k])))

    sections = [None] * count
    for index in range(count - 1, -1, -1):
        p1 = poles.pop(worst(poles))
        reals_left = sum(1 for p in poles if p.imag == 0)
        if p1.imag == 0 and reals_left == 0:
            # The last real pole: with its nearest real zero.
            z1 = zeros.pop(_nearest(zeros, p1, "real"))
            sections[index] = _section([z1, 0j], [p1, 0j])
        elif (len(poles) + 1 == len(zeros) and p1.imag != 0 and reals_left == 1
              and sum(1 for z in zeros if z.imag == 0) == 1):
            # One real pole and one real zero are left: this pair takes a complex zero.
            z1 = zeros.pop(_nearest(zeros, p1, "complex"))
            sections[index] = _section([z1, z1.conjugate()], [p1, p1.conjugate()])
        else:
            if p1.imag == 0:
                reals = [k for k, p in enumerate(poles) if p.imag == 0]
                p2 = poles.pop(reals[worst([poles[k] for k in reals])])
            else:
                p2 = p1.conjugate()
            if not zeros:
                sections[index] = _section([], [p1, p2])
                continue
            z1 = zeros.pop(_nearest(zeros, p1, "any"))
            if z1.imag != 0:
                sections[index] = _section([z1, z1.conjugate()], [p1, p2])
            elif zeros:
                z2 = zeros.pop(_nearest(zeros, p1, "real"))
                sections[index] = _section([z1, z2], [p1, p2])
            else:
                sections[index] = _section([z1], [p1, p2])
    sos = np.array(sections)
    sos[0, :3] *= gain
    return sos


def bilinear(b, a, fs):
    """The digital numerator and denominator at the rate fs of an analogue filter given by
    its polynomials in s (highest power first), normalised to a leading denominator of 1."""
    b = [float(v) for v in np.atleast_1d(b)]
    a = [float(v) for v in np.atleast_1d(a)]
    fs = float(fs)
    order = max(len(a), len(b)) - 1

    def mapped(coefficients):
        degree = len(coefficients) - 1
        out = []
        for j in range(order + 1):
            value = 0.0
            for i in range(degree + 1):
                for k in range(i + 1):
                    for l in range(order - i + 1):
                        if k + l == j:
                            value += (float(math.comb(i, k)) * float(math.comb(order - i, l))
                                      * coefficients[degree - i] * pow(2 * fs, i) * (-1) ** k)
            out.append(value)
        return out

    numerator, denominator = mapped(b), mapped(a)
    while len(denominator) > 1 and denominator[0] == 0.0:
        denominator.pop(0)
    lead = denominator[0]
    numerator = [v / lead for v in numerator]
    denominator = [v / lead for v in denominator]
    while len(numerator) > 1 and abs(numerator[0]) <= 1e-14:
        numerator.pop(0)      # a leading coefficient that is nought to rounding
    return np.array(numerator), np.array(denominator)


# ----------------------------------------------------------------------------------------
# Responses

def _horner(coefficients, x):
    """The polynomial of `coefficients` (highest power first) at x."""
    value = 0j
    for c in coefficients:
        value = value * x + c
    return value


def _ascending(coefficients, x):
    """The polynomial c0 + c1 x + c2 x^2 + ... at x, from its highest power down."""
    value = complex(coefficients[-1])
    for c in reversed(coefficients[:-1]):
        value = c + value * x
    return value


def sosfreqz(sos, worN, fs):
    """(frequencies, complex responses) of second-order sections at the frequencies worN
    (Hz, at the rate fs)."""
    frequencies = [float(f) for f in np.atleast_1d(worN)]
    rows = np.atleast_2d(sos).tolist()
    responses = []
    for f in frequencies:
        inverse_z = cmath.exp(-1j * (2.0 * math.pi * f / fs))
        value = 1.0
        for row in rows:
            value *= _ascending(row[:3], inverse_z) / _ascending(row[3:], inverse_z)
        responses.append(value)
    return np.array(frequencies), np.array(responses, dtype=complex)


def freqs(b, a, worN):
    """(angular frequencies, complex responses) of an analogue filter at worN (rad/s)."""
    frequencies = [float(w) for w in np.atleast_1d(worN)]
    b = [float(v) for v in np.atleast_1d(b)]
    a = [float(v) for v in np.atleast_1d(a)]
    return (np.array(frequencies),
            np.array([_horner(b, 1j * w) / _horner(a, 1j * w) for w in frequencies],
                     dtype=complex))


def freqs_zpk(zeros, poles, gain, worN):
    """(angular frequencies, complex responses) of an analogue filter given by its zeros,
    poles and gain at worN (rad/s)."""
    frequencies = [float(w) for w in np.atleast_1d(worN)]
    zeros = [complex(z) for z in np.atleast_1d(zeros)]
    poles = [complex(p) for p in np.atleast_1d(poles)]
    responses = []
    for w in frequencies:
        numerator = denominator = 1.0
        for z in zeros:
            numerator *= 1j * w - z
        for p in poles:
            denominator *= 1j * w - p
        responses.append(gain * numerator / denominator)
    return np.array(frequencies), np.array(responses, dtype=complex)


# ----------------------------------------------------------------------------------------
# Filters

def sosfilt(sos, x, zi=None):
    """x through the second-order sections in turn (transposed direct form II), from rest or
    from the states zi (one pair a section); with zi, (output, final states)."""
    values = np.asarray(x, dtype=float).tolist()
    rows = np.atleast_2d(sos).tolist()
    states = [[0.0, 0.0] for _ in rows] if zi is None else np.asarray(zi, dtype=float).tolist()
    for (b0, b1, b2, _a0, a1, a2), state in zip(rows, states):
        z0, z1 = state
        for n, xn in enumerate(values):
            yn = b0 * xn + z0
            z0 = b1 * xn - a1 * yn + z1
            z1 = b2 * xn - a2 * yn
            values[n] = yn
        state[:] = z0, z1
    if zi is None:
        return np.array(values)
    return np.array(values), np.array(states)


def lfilter(b, a, x):
    """x through the filter b(z)/a(z) (transposed direct form II, at rest)."""
    b = [float(v) for v in np.atleast_1d(b)]
    a = [float(v) for v in np.atleast_1d(a)]
    size = max(len(a), len(b))
    b = [v / a[0] for v in b + [0.0] * (size - len(b))]
    a = [v / a[0] for v in a + [0.0] * (size - len(a))]
    out = []
    state = [0.0] * size
    for xn in np.asarray(x, dtype=float).tolist():
        yn = state[0] + b[0] * xn
        for k in range(1, size - 1):
            state[k - 1] = state[k] + xn * b[k] - yn * a[k]
        if size > 1:
            state[size - 2] = xn * b[size - 1] - yn * a[size - 1]
        out.append(yn)
    return np.array(out)


# ----------------------------------------------------------------------------------------
# Interpolation

def _bessel_i0(x):
    """The modified Bessel function of the first kind of order 0 (its power series)."""
    term = total = 1.0
    k = 0
    quarter = x * x / 4.0
    while term > total * 1e-17:
        k += 1
        term *= quarter / (k * k)
        total += term
    return total


def firwin(numtaps, cutoff, window=("kaiser", 5.0)):
    """A linear-phase low pass of `numtaps` taps cutting off at `cutoff` (a fraction of the
    Nyquist frequency): a sinc under a Kaiser window, scaled to a sum of 1."""
    kind, beta = window
    if kind != "kaiser" or numtaps < 2:
        raise ValueError("firwin: a Kaiser window and at least two taps")
    cutoff = float(cutoff)
    centre = 0.5 * (numtaps - 1)
    scale = _bessel_i0(beta)
    taps = []
    for k in range(numtaps):
        m = cutoff * (k - centre)
        sinc = 1.0 if m == 0 else math.sin(math.pi * m) / (math.pi * m)
        ratio = (k - centre) / centre
        taps.append(cutoff * sinc * (_bessel_i0(beta * math.sqrt(1.0 - ratio * ratio)) / scale))
    total = math.fsum(taps)
    return np.array([t / total for t in taps])


def upfirdn(h, x, up=1, down=1, mode="constant", cval=0.0):
    """x with up - 1 zeros put after each sample, through the filter of taps h (the whole
    convolution), every down-th sample kept.  Beyond its ends x is cval, or with mode "line"
    the straight line through its end values."""
    if mode not in ("constant", "line"):
        raise ValueError("upfirdn: mode must be 'constant' or 'line'")
    h = np.asarray(h, dtype=float).tolist()
    x = np.asarray(x, dtype=float)
    up, down = int(up), int(down)
    length = (len(x) - 1) * up + len(h)
    reach = -(-len(h) // up)                # input samples a tap group spans
    outputs = -(-length // up)              # output samples of each phase, at most
    # x, and what lies before and after it, from sample 1 - reach to sample outputs - 1.
    before = np.arange(-(reach - 1), 0)
    after = np.arange(len(x), max(outputs, len(x)))
    if mode == "line" and len(x) > 1:
        slope = (x[-1] - x[0]) / (len(x) - 1)
        outside = ([x[0] - k * slope for k in -before],
                   [x[-1] + k * slope for k in after - len(x) + 1])
    else:
        outside = ([cval] * len(before), [cval] * len(after))
    extended = np.concatenate([outside[0], x, outside[1]])
    # Output q up + r is the sum of h[r + m up] times input sample q - m, over the input
    # samples in the order of time (m from its largest down).
    out = np.empty(length)
    for r in range(min(up, length)):
        count = len(range(r, length, up))
        total = np.zeros(count)
        for m in reversed(range(len(range(r, len(h), up)))):
            start = reach - 1 - m
            total += h[r + m * up] * extended[start:start + count]
        out[r::up] = total
    return out[::down]


def resample_poly(x, up, down=1, padtype="constant"):
    """x at `up` times its rate: zeros put between its samples, the low pass of 20 up + 1 taps
    of firwin (Kaiser, beta 5) applied, the delay of the filter taken off.  Beyond its ends
    the record is taken as zero, or with padtype "line" as the line through its end values."""
    if down != 1 or up < 1 or up != int(up):
        raise ValueError("resample_poly: only interpolation by a whole factor (down = 1)")
    up = int(up)
    x = np.asarray(x, dtype=float)
    if up == 1:
        return x.copy()
    half = 10 * up
    taps = np.concatenate([[0.0], firwin(2 * half + 1, 1.0 / up) * up])
    y = upfirdn(taps, x, up, mode=padtype)
    return y[half + 1:half + 1 + len(x) * up]
