"""The reference values the cases are held against, each computed here in double precision
from its closed form or from an independent model, with numpy and scipy.  Nothing here calls
the programs or reads their code: each formula is the field's own.

Units are those of the decks after conversion: lengths in m, moduli in kgf/m², mass densities
in kgf·s²/m⁴ (t/m³ · 1000 / 9.8), forces in kgf; with g = 9.8 m/s² these are SI values
divided by 9.8, and every frequency and displacement comes out as in SI.
"""

import math

import numpy as np
from scipy import integrate, linalg

G = 9.8   # the suite's gravity, m/s²


def modulus(kg_per_cm2):
    """kg/cm² (kgf) to kgf/m²."""
    return kg_per_cm2 * 1.0e4


def mass_density(t_per_m3):
    """t/m³ to kgf·s²/m⁴."""
    return t_per_m3 * 1000.0 / G


# ---------------------------------------------------------------------------------------------
# Plates (Kirchhoff)

def flexural_rigidity(e, nu, t):
    return e * t ** 3 / (12.0 * (1.0 - nu * nu))


def plate_wave_speed_squared(e, nu, t, rho):
    """D / (ρ t), m⁴/s²."""
    return flexural_rigidity(e, nu, t) / (rho * t)


def kirchhoff_simply_supported(a, b, e, nu, t, rho, count):
    """The count lowest natural frequencies (Hz) of a simply supported rectangle a by b, with
    their half-wave numbers: f_mn = (π/2)·√(D/ρt)·((m/a)² + (n/b)²)."""
    c = math.sqrt(plate_wave_speed_squared(e, nu, t, rho))
    modes = [(0.5 * math.pi * c * ((m / a) ** 2 + (n / b) ** 2), m, n)
             for m in range(1, count + 2) for n in range(1, count + 2)]
    return sorted(modes)[:count]


def frequencies_from_parameters(lambdas, a, e, nu, t, rho):
    """f = λ / (2π a²) · √(D/ρt) for the frequency parameters λ = ω a² √(ρt/D)."""
    c = math.sqrt(plate_wave_speed_squared(e, nu, t, rho))
    return [lam * c / (2.0 * math.pi * a * a) for lam in lambdas]


def ribbed_plate(a, b, e, nu, t, rho, rib, terms=60):
    """Natural frequencies (Hz) of a simply supported rectangle a by b with a rib along X at
    y = rib["y"]: the rib's bending rigidity EI, torsional rigidity GJ and mass per length μ
    added to Kirchhoff's plate along the line, by Ritz's method over the sine modes
    sin(mπx/a)·sin(nπy/b), m, n = 1 … terms.  The rib's terms couple only modes of the same m,
    so the problem falls into one of order `terms` per m."""
    d = flexural_rigidity(e, nu, t)
    y0 = rib["y"]
    n = np.arange(1, terms + 1)
    s = np.sin(n * math.pi * y0 / b)
    c = np.cos(n * math.pi * y0 / b)
    freqs = []
    for m in range(1, terms + 1):
        km = m * math.pi / a
        kn = n * math.pi / b
        stiffness = np.diag(d * (km * km + kn * kn) ** 2 * a * b / 4.0)
        stiffness += rib["EI"] * km ** 4 * (a / 2.0) * np.outer(s, s)
        stiffness += rib["GJ"] * km ** 2 * (a / 2.0) * np.outer(kn * c, kn * c)
        mass = np.diag(np.full(terms, rho * t * a * b / 4.0))
        mass += rib["mu"] * (a / 2.0) * np.outer(s, s)
        omega2 = linalg.eigh(stiffness, mass, eigvals_only=True)
        freqs += list(np.sqrt(omega2) / (2.0 * math.pi))
    return sorted(freqs)


def navier_point(a, b, e, nu, t, force, x, y, at=None, terms=2001):
    """Deflection (m) at (x, y) of a simply supported rectangle under a point force at `at`
    (default (x, y)): Navier's double sine series,
    w = 4F/(π⁴abD) Σ Σ sin(mπξ/a)sin(nπη/b)sin(mπx/a)sin(nπy/b) / ((m/a)² + (n/b)²)²,
    summed over m, n = 1 … terms (the tail beyond is below 10⁻⁶ of the sum)."""
    xi, eta = at if at is not None else (x, y)
    d = flexural_rigidity(e, nu, t)
    m = np.arange(1, terms + 1)[:, None]
    n = np.arange(1, terms + 1)[None, :]
    shape = (np.sin(m * np.pi * xi / a) * np.sin(m * np.pi * x / a) *
             np.sin(n * np.pi * eta / b) * np.sin(n * np.pi * y / b))
    return float(4.0 * force / (np.pi ** 4 * a * b * d) * np.sum(shape / ((m / a) ** 2 + (n / b) ** 2) ** 2))


def navier_uniform(a, b, e, nu, t, pressure, x, y, terms=401):
    """Deflection (m) at (x, y) of a simply supported rectangle under a uniform pressure:
    w = 16q/(π⁶D) Σ Σ sin(mπx/a)sin(nπy/b) / (m·n·((m/a)² + (n/b)²)²), m, n odd."""
    d = flexural_rigidity(e, nu, t)
    m = np.arange(1, terms + 1, 2)[:, None]
    n = np.arange(1, terms + 1, 2)[None, :]
    shape = np.sin(m * np.pi * x / a) * np.sin(n * np.pi * y / b)
    return float(16.0 * pressure / (np.pi ** 6 * d) * np.sum(shape / (m * n * ((m / a) ** 2 + (n / b) ** 2) ** 2)))


# ---------------------------------------------------------------------------------------------
# Wilson θ on one mode

def wilson_step(omega, dt, theta):
    """The amplification matrix A of the Wilson θ method for ü + ω²u = 0, (u, v, a)ₙ₊₁ =
    A·(u, v, a)ₙ, formed from the method's definition: acceleration linear over τ = θΔt,
    equilibrium at t + τ, the new acceleration interpolated back to t + Δt."""
    tau = theta * dt

    def step(u, v, a):
        # u(t+τ) = u + τv + τ²a/3 + τ²aθ/6 and aθ + ω²u(t+τ) = 0
        a_theta = -omega ** 2 * (u + tau * v + tau * tau * a / 3.0) / (1.0 + omega ** 2 * tau * tau / 6.0)
        a1 = a + (a_theta - a) / theta
        v1 = v + dt / 2.0 * (a + a1)
        u1 = u + dt * v + dt * dt / 3.0 * a + dt * dt / 6.0 * a1
        return u1, v1, a1

    return np.array([step(*column) for column in np.eye(3)]).T


def wilson_accuracy(ratio, theta):
    """Period elongation T̄/T − 1 and amplitude decay per computed cycle 1 − |λ|^(2π/φ) at
    Δt/T = ratio, from the principal eigenvalue λ = |λ|·e^(iφ) of the amplification matrix;
    also the largest magnitude of its other eigenvalue, relative to |λ|."""
    omega, dt = 2.0 * math.pi, ratio
    eig = linalg.eigvals(wilson_step(omega, dt, theta))
    principal = max(eig, key=lambda z: abs(z.imag))
    other = min(eig, key=lambda z: abs(z.imag))
    phi = abs(np.angle(principal))
    elongation = 2.0 * math.pi * ratio / phi - 1.0
    decay = 1.0 - abs(principal) ** (2.0 * math.pi / phi)
    return elongation, decay, abs(other) / abs(principal)


def wilson_ratio_for_elongation(target, theta):
    """Δt/T at which the period elongation is target (for Δt/T from 0.001 to 0.5)."""
    from scipy import optimize
    return optimize.brentq(lambda r: wilson_accuracy(r, theta)[0] - target, 1e-3, 0.5, xtol=1e-12)


# ---------------------------------------------------------------------------------------------
# Room below the floor

SOUND_SPEED = 340.0
RHO_C2 = 1.2 * SOUND_SPEED ** 2     # Pa


def rigid_room_modes(lx, ly, lz, count):
    """The count lowest modes of a rigid-walled box above (0, 0, 0): (f Hz, l, m, n) with
    f = (c/2)·√((l/lx)² + (m/ly)² + (n/lz)²)."""
    top = count + 1
    modes = [(SOUND_SPEED / 2.0 * math.sqrt((l / lx) ** 2 + (m / ly) ** 2 + (n / lz) ** 2), l, m, n)
             for l in range(top) for m in range(top) for n in range(top) if (l, m, n) != (0, 0, 0)]
    return sorted(modes)[:count]


def uniform_ceiling_pressure(acceleration, frequency, lz):
    """Amplitude (Pa) of the pressure in a closed rigid box below its first mode when the whole
    ceiling moves uniformly with the given acceleration amplitude: the adiabatic compression
    p = ρc²·S·w/V = ρc²·w/lz, w = a/ω²."""
    w = acceleration / (2.0 * math.pi * frequency) ** 2
    return RHO_C2 * w / lz


class RoomModel:
    """The modal model of the room with locally reacting walls, in double: complex mode numbers
    per axis by Newton's method on the wall condition, their modal frequencies, shapes and
    source factors, and the pressure spectra at points from element acceleration spectra."""

    def __init__(self, room, modes, admittance, points):
        self.lx, self.ly, self.lz = room
        self.points = points
        gc, ge, bc, be = admittance
        self.modes = []
        self.unconverged = 0
        for l in range(modes[0]):
            for m in range(modes[1]):
                for n in range(modes[2]):
                    if (l, m, n) == (0, 0, 0):
                        continue
                    f0 = SOUND_SPEED / 2.0 * math.sqrt((l / self.lx) ** 2 + (m / self.ly) ** 2 + (n / self.lz) ** 2)
                    beta = gc * f0 ** ge + 1j * bc * f0 ** be
                    mode = self._solve((l, m, n), beta)
                    if mode is not None:
                        self.modes.append(mode)

    def _solve(self, indices, beta):
        lengths = (self.lx, self.ly, self.lz)
        offset = -1e-6 if beta.imag >= 0 else 1e-6
        mu = [complex(i + offset, 1e-6) for i in indices]
        c, pi = SOUND_SPEED, math.pi
        for _ in range(200):
            k2 = sum((mu[a] / lengths[a]) ** 2 for a in range(3))
            if k2.real < 0:
                return None
            omega = pi * c * math.sqrt(k2.real)
            ks = [lengths[a] * omega / (c * pi) for a in range(3)]
            changes = []
            for a in range(3):
                big_a = -1j * pi * (mu[a] - indices[a]) / 2.0
                ep, em = np.exp(big_a), np.exp(-big_a)
                f = (em + ep) / (ep - em) - (mu[a] / ks[a]) / beta
                fp = 2j * pi / (ep - em) ** 2 - (1.0 / ks[a]) / beta
                new = mu[a] - f / fp
                changes += [new.real / mu[a].real - 1.0, new.imag / mu[a].imag - 1.0]
                mu[a] = new
            if all(abs(r) < 1e-3 for r in changes):
                break
        else:
            self.unconverged += 1
            return None
        k2 = sum((mu[a] / lengths[a]) ** 2 for a in range(3))
        omega_n = omega + 1j * (pi * pi * c * c * k2.imag) / (2.0 * omega)
        norms = [lengths[a] * (1.0 + (2j * ks[a] * beta / pi) / (mu[a] ** 2 - (ks[a] * beta) ** 2)) / 2.0
                 for a in range(3)]
        phases = []
        for a in range(3):
            z = (mu[a] / beta) / ks[a]
            phases.append(-np.log((z + 1.0) / (z - 1.0)) / 2.0)
        source = ((-4.0 * self.lx * self.ly / pi ** 2) / mu[0]) / mu[1] / (norms[2] * (norms[1] * norms[0]))
        shapes = []
        for x, y, z in self.points:
            zp = self.lz - z
            shapes.append(np.cosh(1j * pi * mu[2] * zp / self.lz - phases[2]) *
                          np.cosh(1j * pi * mu[1] * y / self.ly - phases[1]) *
                          np.cosh(1j * pi * mu[0] * x / self.lx - phases[0]))
        return {"mu": mu, "phi": phases, "omega": omega_n, "source": source, "shapes": np.array(shapes)}

    def pressures(self, elements, spectra, frequencies):
        """P[p, j] (Pa) for elements (dx, dy, xe, ye in room coordinates of the plate grid, the
        centre's x measured from the wall x = lx) and spectra[e, j] at frequencies[j]."""
        pi = math.pi
        w2 = (2.0 * pi * np.asarray(frequencies)) ** 2
        total = np.zeros((len(self.points), len(frequencies)), dtype=complex)
        for (dx, dy, xe, ye), spectrum in zip(elements, spectra):
            xs, ys = self.lx - xe, ye
            for mode in self.modes:
                mu, phi = mode["mu"], mode["phi"]
                sx = np.sinh((1j * pi * dx / 2.0 / self.lx) * mu[0])
                sy = np.sinh((1j * pi * dy / 2.0 / self.ly) * mu[1])
                ce = np.cosh(-phi[2]) * (np.cosh(1j * pi * mu[1] * ys / self.ly - phi[1]) *
                                          np.cosh(1j * pi * mu[0] * xs / self.lx - phi[0]))
                q = ce * ((sy * sx) * (spectrum * mode["source"])) / (w2 - mode["omega"] ** 2)
                total += np.outer(mode["shapes"], q)
        return total * RHO_C2


OCTAVES = (31.5, 63.0, 125.0, 250.0, 500.0, 1000.0)


def octave_weight(centre, f):
    """The energy weight of the suite's octave bands: 1 from fc/√2·1.06 to √2·fc/1.06, and
    falling by 17.5 dB per octave beyond."""
    low, high = centre / math.sqrt(2.0) * 1.06, math.sqrt(2.0) * centre / 1.06
    f = np.asarray(f, dtype=float)
    w = np.ones_like(f)
    below, above = f < low, f > high
    w[below] = 10.0 ** (-(np.log10(low / f[below]) / 0.30103) * 35.0 / 20.0)
    w[above] = 10.0 ** (-(np.log10(f[above] / high) / 0.30103) * 35.0 / 20.0)
    return w


def octave_levels(spectrum, frequencies, reference_square):
    """10·lg(Σ 2|X|²·W_b(f) / reference) for the six bands."""
    energy = 2.0 * np.abs(np.asarray(spectrum)) ** 2
    return [10.0 * math.log10(float(np.sum(energy * octave_weight(fc, frequencies))) / reference_square)
            for fc in OCTAVES]


# ---------------------------------------------------------------------------------------------
# Radiation of a baffled plate

def _directivity(x, order):
    """cos(x/2) (odd order) or sin(x/2) (even order), over (x/(order·π))² − 1, with its limit
    where the denominator vanishes."""
    q = order * math.pi
    den = (x / q) ** 2 - 1.0
    if abs(den) < 1e-9:
        return -(q / 4.0) * math.sin(q / 2.0) if order % 2 else (q / 4.0) * math.cos(q / 2.0)
    return (math.cos(x / 2.0) if order % 2 else math.sin(x / 2.0)) / den


def plate_mode_efficiency(m, n, k, a, b):
    """Radiation efficiency of mode (m, n), sin(mπx/a)·sin(nπy/b), of a simply supported plate
    in an infinite rigid baffle: its far-field power from the Rayleigh integral over the
    quarter hemisphere, integrated numerically,
    σ = 64k²ab/(π⁶m²n²) ∫∫ [D_m(ka sinθ cosφ)·D_n(kb sinθ sinφ)]² sinθ dθ dφ."""
    def integrand(theta, phi):
        s = math.sin(theta)
        return (_directivity(k * a * s * math.cos(phi), m) * _directivity(k * b * s * math.sin(phi), n)) ** 2 * s

    scale = 64.0 * k * k * a * b / (math.pi ** 6 * m * m * n * n)
    value, _ = integrate.dblquad(integrand, 0.0, math.pi / 2.0, 0.0, math.pi / 2.0, epsabs=0.0, epsrel=1e-9)
    return scale * value


# ---------------------------------------------------------------------------------------------
# Ratings: frequency and time weightings

# IEC 61672-1:2013, Table 3: the A weighting (dB) at the exact base-ten one-third-octave
# frequencies 1000·10^(k/10) Hz, k = -20 … 13, labelled by their nominal frequencies.
A_WEIGHTS = {
    10: -70.4, 12.5: -63.4, 16: -56.7, 20: -50.5, 25: -44.7, 31.5: -39.4, 40: -34.6, 50: -30.2,
    63: -26.2, 80: -22.5, 100: -19.1, 125: -16.1, 160: -13.4, 200: -10.9, 250: -8.6, 315: -6.6,
    400: -4.8, 500: -3.2, 630: -1.9, 800: -0.8, 1000: 0.0, 1250: 0.6, 1600: 1.0, 2000: 1.2,
    2500: 1.3, 3150: 1.2, 4000: 1.0, 5000: 0.5, 6300: -0.1, 8000: -1.1, 10000: -2.5,
    12500: -4.3, 16000: -6.6, 20000: -9.3,
}


def exact_third_octave(nominal):
    """The exact base-ten mid-band frequency of a nominal one-third-octave frequency."""
    return 1000.0 * 10.0 ** (round(10.0 * math.log10(nominal / 1000.0)) / 10.0)


# The vibration weightings as products of analogue stages (ISO 2631-1:1997 Annex A for W_k
# and W_d, ISO 8041 for W_b): band limits f1, f2 (Q = 1/√2), the acceleration-velocity
# transition f3, f4, Q4 and the upward step f5, Q5, f6, Q6, gain K.
WEIGHTINGS = {
    "W_b": dict(f3=16.0, f4=16.0, q4=0.55, f5=2.5, q5=0.9, f6=4.0, q6=0.95, k=1.024),
    "W_k": dict(f3=12.5, f4=12.5, q4=0.63, f5=2.37, q5=0.91, f6=3.35, q6=0.91, k=1.0),
    "W_d": dict(f3=2.0, f4=2.0, q4=0.63, k=1.0),
}


def vibration_weight(name, f):
    """|W(j2πf)| = K·|H_h·H_l·H_t·H_s|, the step H_s scaled to rise from (f5/f6)² to 1."""
    p = WEIGHTINGS[name]
    s = 2j * math.pi * f
    w = lambda x: 2.0 * math.pi * x          # noqa: E731
    q1 = 1.0 / math.sqrt(2.0)
    h = s * s / (s * s + w(0.4) * s / q1 + w(0.4) ** 2)
    l = 1.0 / (1.0 + s / (q1 * w(100.0)) + s * s / w(100.0) ** 2)
    t = (1.0 + s / w(p["f3"])) / (1.0 + s / (p["q4"] * w(p["f4"])) + s * s / w(p["f4"]) ** 2)
    step = 1.0
    if "f5" in p:
        step = ((1.0 + s / (p["q5"] * w(p["f5"])) + s * s / w(p["f5"]) ** 2) /
                (1.0 + s / (p["q6"] * w(p["f6"])) + s * s / w(p["f6"]) ** 2) * (p["f5"] / p["f6"]) ** 2)
    return p["k"] * abs(h * l * t * step)


FAST_S = 0.125


def exponential_maximum_level(pressure, dt, tau=FAST_S):
    """The largest exponentially time-weighted level (dB re 20 µPa) of a sampled pressure:
    the running mean of p² with time constant tau, y(n) = y(n−1) + (p(n)² − y(n−1))·(1 − e^(−Δt/τ))."""
    from scipy import signal
    decay = math.exp(-dt / tau)
    mean = signal.lfilter([1.0 - decay], [1.0, -decay], np.asarray(pressure, dtype=float) ** 2)
    return 10.0 * math.log10(float(np.max(mean)) / 4.0e-10)


def toneburst_response(duration, tau=FAST_S):
    """The reference toneburst response of an exponential time weighting: 10·lg(1 − e^(−T/τ))."""
    return 10.0 * math.log10(1.0 - math.exp(-duration / tau))
