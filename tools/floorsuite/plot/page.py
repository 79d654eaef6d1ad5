"""The overview page of a working directory: one self-contained HTML file.

What was run (titles, the decks' key values in SI), the natural frequencies beside those of
the bare Kirchhoff slab when the deck is a plain rectangle, the maxima, every picture of
plots/ (embedded, so the page needs no network and no other file), the band spectra and
the ratings.  A study's page is the same, with its table in front.
"""

import base64
import html
import math
import os

from ..files import decks as deck_readers, reports
from ..outputs import replace_file

__all__ = ["directory_sections", "write_page", "kirchhoff_frequencies"]

# Records in the page whether every picture has loaded (read back by the browser test).
_IMAGE_SCRIPT = """<script>
window.addEventListener("load", function () {
  var images = document.images, loaded = 0;
  for (var i = 0; i < images.length; i++) {
    if (images[i].complete && images[i].naturalWidth > 0) loaded++;
  }
  document.body.setAttribute("data-images", images.length);
  document.body.setAttribute("data-images-loaded", loaded);
});
</script>"""

_STYLE = """<style>
body { font-family: sans-serif; margin: 1.5em auto; max-width: 75em; color: #222; }
h1 { font-size: 1.5em; } h2 { font-size: 1.25em; border-bottom: 1px solid #bbb; }
h3 { font-size: 1.05em; }
table { border-collapse: collapse; margin: 0.6em 0; font-size: 0.9em; }
th, td { border: 1px solid #ccc; padding: 0.2em 0.5em; text-align: right; }
th { background: #eee; } td.text, th.text { text-align: left; }
tr.failed td { background: #fdd; }
figure { display: inline-block; margin: 0.4em; vertical-align: top; }
figure img { max-width: 36em; border: 1px solid #ddd; }
figure.wide { display: block; } figure.wide img { max-width: 100%; }
figcaption { font-size: 0.8em; color: #555; }
pre { background: #f6f6f6; padding: 0.6em; overflow-x: auto; font-size: 0.8em; }
.note { color: #844; }
</style>"""


def _e(text):
    return html.escape(str(text))


def table(headings, rows, classes=None):
    """An HTML table; cells that are not numbers are set flush left."""
    out = ["<table><tr>%s</tr>" % "".join("<th>%s</th>" % _e(h) for h in headings)]
    for index, row in enumerate(rows):
        css = ' class="%s"' % classes[index] if classes and classes[index] else ""
        cells = []
        for cell in row:
            text = "" if cell is None else str(cell)
            try:
                float(text)
                cells.append("<td>%s</td>" % _e(text))
            except ValueError:
                cells.append('<td class="text">%s</td>' % _e(text))
        out.append("<tr%s>%s</tr>" % (css, "".join(cells)))
    out.append("</table>")
    return "\n".join(out)


def image(path, caption, wide=False):
    """A picture embedded in the page; a wide one takes the page's width."""
    with open(path, "rb") as handle:
        data = base64.b64encode(handle.read()).decode("ascii")
    return ('<figure%s><img src="data:image/png;base64,%s" alt="%s"><figcaption>%s'
            '</figcaption></figure>' % (' class="wide"' if wide else "", data, _e(caption),
                                        _e(caption)))


def kirchhoff_frequencies(e, nu, rho, t, a, b, count):
    """The lowest natural frequencies (Hz) of a thin plate simply supported on all four
    edges: f_mn = pi/2 ((m/a)^2 + (n/b)^2) sqrt(D / (rho t)), D = E t^3 / 12 (1 - nu^2)."""
    stiffness = e * t ** 3 / (12.0 * (1.0 - nu ** 2))
    root = math.sqrt(stiffness / (rho * t))
    values = []
    for m in range(1, count + 2):
        for n in range(1, count + 2):
            values.append((math.pi / 2.0 * ((m / a) ** 2 + (n / b) ** 2) * root, m, n))
    return sorted(values)[:count]


def _try(reader, path):
    try:
        return reader(path), None
    except (OSError, ValueError) as fault:
        return None, "%s: %s" % (os.path.basename(path), fault)


def _format(value):
    if isinstance(value, float):
        return "%.6g" % value
    return value


def directory_sections(path, heading_level=2, name=None):
    """The HTML of one working directory (after floorplot has drawn its pictures)."""
    h, sub = "h%d" % heading_level, "h%d" % (heading_level + 1)
    out = []
    notes = []

    def file(name):
        return os.path.join(path, name)

    have = {n: os.path.isfile(file(n)) for n in
            ("eigen-d.txt", "eigen-r.txt", "respn-d.txt", "respn-r.txt", "sound-d.txt",
             "sound-r.txt", "rad-d.txt", "rad-r.txt", "ratings.txt")}

    def read_report(name, reader):  # a report the folder holds, read; its note kept
        if not have[name]:
            return None
        value, note = _try(reader, file(name))
        notes.append(note)
        return value

    eigen = read_report("eigen-r.txt", reports.read_eigen_report)
    respn = read_report("respn-r.txt", reports.read_respn_report)
    sound = read_report("sound-r.txt", reports.read_sound_report)
    rad = read_report("rad-r.txt", reports.read_rad_report)
    decks = []
    # The decks' key values: the eigenvalue and transient decks read to their end, the
    # room and power decks as far as their run values.
    for deck, part in (("eigen-d.txt", "structure"), ("respn-d.txt", "structure"),
                       ("sound-d.txt", "values"), ("rad-d.txt", "values")):
        if have[deck]:
            found, note = _try(lambda path, d=deck, p=part:
                               deck_readers.read_deck(path, d).need(p), file(deck))
            notes.append(note)
            if found:
                decks.append(found)

    # What was run.
    out.append("<%s>What was run%s</%s>" % (h, " in " + _e(name) if name else "", h))
    runs = []
    for report, program, file_name in ((eigen, "platemodes", "eigen-r.txt"),
                                       (respn, "platetrans", "respn-r.txt"),
                                       (sound, "roomspl", "sound-r.txt"),
                                       (rad, "panelpwl", "rad-r.txt")):
        if report is not None:
            runs.append((program, file_name, report.title))
    if have["ratings.txt"]:
        runs.append(("floorrate", "ratings.txt", ""))
    out.append(table(("program", "report", "title"), runs) if runs else
               '<p class="note">No report in this directory.</p>')
    for deck in decks:
        out.append("<%s>Key values of %s (SI)</%s>" % (sub, _e(deck.source), sub))
        out.append(table(("quantity", "value", "unit"),
                         [(what, _format(value), unit) for what, value, unit in deck.values]))

    # Frequencies.
    if eigen is not None:
        out.append("<%s>Natural frequencies</%s>" % (h, h))
        slab = next((d for d in decks if d.source == "eigen-d.txt"), None)
        reference = None
        if slab is not None and slab.plain:
            reference = kirchhoff_frequencies(*slab.slab, count=len(eigen.modes))
        bending = [m for m in eigen.modes if not m.in_plane]
        rows = []
        for mode in eigen.modes:
            row = [mode.number, mode.frequency_text.strip(),
                   "in-plane" if mode.in_plane else "bending"]
            if reference is not None:
                if mode.in_plane:
                    row += ["", "", ""]
                else:
                    f, m, n = reference[bending.index(mode)]
                    row += ["%.2f" % f, "(%d, %d)" % (m, n), "%+.1f" % (
                        100.0 * (mode.frequency / f - 1.0))]
            rows.append(row)
        headings = ["mode", "f (Hz)", "kind"]
        if reference is not None:
            headings += ["Kirchhoff f (Hz)", "(m, n)", "difference (%)"]
        out.append(table(headings, rows))
        if reference is not None:
            out.append("<p>Kirchhoff values: the bare slab of the deck's E, ν, ρ and t as a "
                       "thin plate simply supported on all four edges, beside the bending "
                       "modes in order.</p>")
        if not eigen.converged:
            out.append('<p class="note">The eigen solution did not converge.</p>')

    # Maxima.
    if respn is not None and respn.maximum:
        out.append("<%s>Maxima of the response</%s>" % (h, h))
        printed = respn.printed["maximum"]
        rows = [(what, printed["value"][k], printed["time"][k], printed["node"][k])
                for k, what in enumerate(("displacement (micron)", "velocity (cm/sec)",
                                          "acceleration (gal)"))]
        out.append(table(("quantity", "largest", "at (msec)", "node"), rows))
        if respn.rms:
            texts = respn.printed["rms"]
            rows = [(what, texts["value"][k], texts["node"][k], texts["mean"][k])
                    for k, what in enumerate(("displacement (micron)", "velocity (cm/sec)",
                                              "acceleration (gal)"))]
            out.append(table(("RMS", "largest", "node", "mean"), rows))

    # Spectra.
    if sound is not None or rad is not None:
        out.append("<%s>Spectra</%s>" % (h, h))
    if sound is not None:
        rows = []
        if sound.point_total is not None:
            rows.append(["SPL, point mean (dB)"] + ["%.1f" % v for v in sound.point_total])
        if sound.element_total is not None:
            rows.append(["VAL, total (dB)"] + ["%.1f" % v for v in sound.element_total])
        out.append(table(["octave band (Hz)"] + list(reports.SOUND_BANDS), rows))
    if rad is not None:
        rows = [[key + "(dB)"] + ["%.2f" % v for v in rad.levels[key]]
                for key in ("PWL", "Rad", "Vel", "Acc")]
        out.append(table(["one-third octave (Hz)"] + ["%g" % c for c in rad.centres], rows))

    # Ratings.
    if have["ratings.txt"]:
        out.append("<%s>Ratings</%s>" % (h, h))
        with open(file("ratings.txt"), encoding="utf-8", errors="replace") as handle:
            out.append("<pre>%s</pre>" % _e(handle.read()))

    # Pictures.
    plots = file("plots")
    pictures = sorted(n for n in os.listdir(plots) if n.endswith(".png")) \
        if os.path.isdir(plots) else []
    if pictures:
        out.append("<%s>Pictures</%s>" % (h, h))
        out.extend(image(os.path.join(plots, n), n[:-4]) for n in pictures)
    for note in notes:
        if note:
            out.append('<p class="note">%s</p>' % _e(note))
    return "\n".join(out)


def write_page(path, title, body):
    text = ("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
            "<title>%s</title>\n%s\n%s\n</head>\n<body>\n<h1>%s</h1>\n%s\n</body></html>\n"
            % (_e(title), _STYLE, _IMAGE_SCRIPT, _e(title), body))
    return replace_file(path, text)
