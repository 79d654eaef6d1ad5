"""The impact sources: force histories in newtons, and their tables at a time step.

The two standard heavy impact sources are defined by the force they exert when dropped on a
rigid floor, given as octave-band force exposure levels L_FE = 10 lg(integral of F_band^2 dt
/ 1 N^2 s) with their tolerances, in one pulse of 20 +- 2 ms:

    band (Hz)       31.5         63          125         250         500
    rubber ball     39.0 +- 1.0  31.0 +- 1.5  23.0 +- 1.5  17.0 +- 2.0  12.5 +- 2.0
    bang machine    47.0 +- 1.0  40.0 +- 1.5  22.0 +- 1.5  11.5 +- 2.0   5.5 +- 2.0

Each is tabulated here as one symmetric pulse of contact time T: a shaped half-sine with two
shorter half-sines of the same centre,

    F(t) = A sin^p(pi t / T) + B h(t; d_B) + C h(t; d_C),   0 <= t <= T,
    h(t; d) = sin(pi (t - (T - d)/2) / d) for |t - T/2| <= d/2, 0 elsewhere,

all terms positive, so that the pulse rises once and falls once.  The six constants of each
were fitted once, by least squares on the band levels divided by their tolerances (the levels
of F formed from its Fourier transform over the exact octave bands, mid-band frequencies
10^(n/10) Hz and edges at 10^(+-0.15) of them), T held at 20 ms for the ball and at 20.5 ms
for the bang machine (at 20 ms the family leaves the bang machine's 63 Hz band 0.5 dB high).
The continuous pulses meet the nominal levels within 0.01 dB (ball) and 0.3 dB (bang
machine); a table at a time step of 0.5 ms, read by linear interpolation, loses up to 1.0 dB
of the ball's 500 Hz band (0.3 dB of the bang machine's), well within the tolerances.  The
ball's peak is 2.01 kN, the bang machine's 4.23 kN.

The heel drop is the classical idealised heel impact: 2.67 kN at the instant of impact,
falling linearly to zero in 50 ms.
"""

import math

__all__ = ["RUBBER_BALL", "BANG_MACHINE", "HEEL_DROP", "Pulse", "standard_pulse",
           "table_force", "tabulate"]


class Pulse:
    """A force history F(t) (N) that is zero outside 0 <= t <= duration (s)."""

    def __init__(self, name, duration, force, origin):
        self.name = name
        self.duration = duration
        self._force = force
        self.origin = origin       # where the history comes from, in one line

    def force(self, t):
        if t < 0.0 or t > self.duration:
            return 0.0
        return self._force(t)


def _concentric(duration, amplitude, exponent, second, third):
    """A shaped half-sine of `duration` with two shorter half-sines (amplitude, length) of
    the same centre."""
    def force(t):
        value = amplitude * max(math.sin(math.pi * t / duration), 0.0) ** exponent
        for height, length in (second, third):
            start = (duration - length) / 2.0
            if start <= t <= start + length:
                value += height * math.sin(math.pi * (t - start) / length)
        return value
    return force


RUBBER_BALL = Pulse(
    "rubber-ball", 0.020,
    _concentric(0.020, 1390.3, 0.72238, (383.27, 0.0022168), (237.07, 0.0076599)),
    "fitted to the rubber ball's octave-band force exposure levels 39.0, 31.0, 23.0, 17.0, "
    "12.5 dB re 1 N2s at 31.5 to 500 Hz, one pulse of 20 ms")
BANG_MACHINE = Pulse(
    "bang-machine", 0.0205,
    _concentric(0.0205, 3002.9, 1.0567, (322.22, 0.0075188), (907.56, 0.015328)),
    "fitted to the bang machine's octave-band force exposure levels 47.0, 40.0, 22.0, 11.5, "
    "5.5 dB re 1 N2s at 31.5 to 500 Hz, one pulse of 20.5 ms")
HEEL_DROP = Pulse("heel-drop", 0.050, lambda t: 2670.0 * (1.0 - t / 0.050),
                  "2.67 kN at impact, falling linearly to zero in 50 ms")

_STANDARD = {pulse.name: pulse for pulse in (RUBBER_BALL, BANG_MACHINE, HEEL_DROP)}


def standard_pulse(kind):
    return _STANDARD[kind]


def table_force(times, forces):
    """The force of a table of (time s, force N): linear between its entries, zero before the
    first and after the last."""
    def force(t):
        if t < times[0] or t > times[-1]:
            return 0.0
        for k in range(1, len(times)):
            if t <= times[k]:
                share = (t - times[k - 1]) / (times[k] - times[k - 1])
                return forces[k - 1] + share * (forces[k] - forces[k - 1])
        return forces[-1]
    return force


def tabulate(pulse, dt):
    """The values g(1), g(2), ... of a pulse at a time step dt (s): g(n) = F((n - 1) dt),
    from the instant of impact until two steps after its last non-zero value, so that a
    force read by linear interpolation between the values returns to zero."""
    count = int(math.floor(pulse.duration / dt + 1e-9)) + 1
    values = [pulse.force(k * dt) for k in range(count)]
    while values and values[-1] == 0.0:
        values.pop()
    return values + [0.0, 0.0]
