"""Writing the companion commands' output files so that no name already there redirects them.

A file is written under a temporary name in its own folder (created exclusively, so never
through a link) and renamed over its name when it is complete.  An output name that is a
symbolic link is therefore replaced by the new file: the link goes, and the file it named is
left as it was.  No reader meets a half-written file under the output's name.  A folder for
outputs (plots/) that is a symbolic link is refused instead of written through.
"""

import errno
import io
import os
import tempfile

__all__ = ["replace_file", "output_folder", "save_figure", "LINKED_FOLDER"]


def _default_mode():
    mask = os.umask(0o022)
    os.umask(mask)
    return 0o666 & ~mask


_MODE = _default_mode()


def replace_file(path, data, mode=None):
    """Writes `data` (bytes, or text as UTF-8) as the file `path` and returns the path.

    The file gets `mode`, or the mode a new file gets here (0666 less the umask)."""
    if isinstance(data, str):
        data = data.encode("utf-8")
    try:
        handle, temporary = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".",
                                             suffix=".part", dir=os.path.dirname(path) or ".")
    except OSError as fault:
        raise OSError(fault.errno, fault.strerror, path) from None
    try:
        with os.fdopen(handle, "wb") as out:
            out.write(data)
            os.fchmod(out.fileno(), _MODE if mode is None else mode)
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise
    return path


LINKED_FOLDER = "is a symbolic link, and no output is written through one (remove the link)"


def output_folder(path):
    """Makes the folder `path` where it is missing; a symbolic link there is refused."""
    if os.path.islink(path):
        raise OSError(errno.ELOOP, LINKED_FOLDER, path)
    os.makedirs(path, exist_ok=True)
    return path


# The resolution of every picture: a map 7.4 inches wide comes out at 592 pixels, the width
# the overview page gives a picture (36em), so that the page's pictures are drawn at the size
# they are shown at.  The SVG copies, where asked for, hold the pictures without a resolution.
PICTURE_DPI = 80


def save_figure(fig, folder, stem, software, svg=False):
    """Saves a matplotlib figure as FOLDER/STEM.png (and, with `svg`, .svg) and closes it;
    returns `stem`.

    A figure that has a layout engine is laid out once, and both pictures keep that layout.
    The PNG is the figure drawn at PICTURE_DPI, in RGB when it is opaque (as every figure of
    the companions is), with `software` as its one text; the SVG names `software` as its
    creator and no date, so that the same figure gives the same bytes."""
    import matplotlib.pyplot as plt
    from PIL import Image, PngImagePlugin
    output_folder(folder)
    try:
        fig.set_dpi(PICTURE_DPI)
        engine = fig.get_layout_engine()
        if engine is not None:
            engine.execute(fig)
            fig.set_layout_engine(None)
        fig.canvas.draw()
        pixels = fig.canvas.buffer_rgba()
        picture = Image.frombuffer("RGBA", fig.canvas.get_width_height(), pixels, "raw",
                                   "RGBA", 0, 1)
        if picture.getextrema()[3][0] == 255:
            picture = picture.convert("RGB")
        text = PngImagePlugin.PngInfo()
        text.add_text("Software", software)
        data = io.BytesIO()
        picture.save(data, format="png", pnginfo=text)
        replace_file(os.path.join(folder, stem + ".png"), data.getvalue())
        if svg:
            data = io.BytesIO()
            fig.savefig(data, format="svg", metadata={"Date": None, "Creator": software})
            replace_file(os.path.join(folder, stem + ".svg"), data.getvalue())
    finally:
        plt.close(fig)
    return stem
