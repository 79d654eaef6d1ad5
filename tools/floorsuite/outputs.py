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


def save_figure(fig, folder, stem, png, svg, keep_layout=False):
    """Saves a matplotlib figure as FOLDER/STEM.png and .svg with those savefig options and
    closes it; with `keep_layout` the SVG keeps the layout the PNG settled.  Returns `stem`."""
    import matplotlib.pyplot as plt
    output_folder(folder)
    for suffix, options in (("png", png), ("svg", svg)):
        picture = io.BytesIO()
        fig.savefig(picture, format=suffix, **options)
        replace_file(os.path.join(folder, "%s.%s" % (stem, suffix)), picture.getvalue())
        if keep_layout:
            fig.set_layout_engine("none")
    plt.close(fig)
    return stem
