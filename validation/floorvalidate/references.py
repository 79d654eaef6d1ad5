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

