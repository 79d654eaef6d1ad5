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

