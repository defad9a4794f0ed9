"""Middlebury .flo files: the tag "PIEH", width and height as little-endian
32-bit integers, then u and v of every pixel as little-endian 32-bit floats,
row by row."""

import os
import struct
import tempfile

import numpy as np

TAG = b"PIEH"
HEADER_BYTES = 12
# A bound on what a header may declare, checked before anything is allocated
# (the host tool has the same).
MAX_PIXELS = 64 * 1000 * 1000


def read_flo(path):
    """The flow in `path` as an H x W x 2 float32 array (u, v per pixel).

    Raises ValueError for a file that is not a .flo file, declares an empty
    or oversized flow, or whose length is not the one its size takes."""
    path = os.fspath(path)
    with open(path, "rb") as stream:
        header = stream.read(HEADER_BYTES)
        if len(header) < HEADER_BYTES:
            raise ValueError(f"{path}: too short for a .flo header ({len(header)} bytes)")
        if header[:4] != TAG:
            raise ValueError(f"{path}: not a .flo file (it does not start with the tag PIEH)")
        width, height = struct.unpack("<ii", header[4:])
        if width < 1 or height < 1:
            raise ValueError(f"{path}: declares an empty flow of {width}x{height}")
        if width * height > MAX_PIXELS:
            raise ValueError(f"{path}: declares {width}x{height} vectors, above the limit of "
                             f"{MAX_PIXELS // 1000000} million")
        expected = width * height * 8
        body = stream.read(expected + 1)
    if len(body) < expected:
        raise ValueError(f"{path}: holds {HEADER_BYTES + len(body)} bytes, a {width}x{height} flow takes "
                         f"{HEADER_BYTES + expected} (the file is cut short)")
    if len(body) > expected:
        raise ValueError(f"{path}: holds more than the {HEADER_BYTES + expected} bytes a {width}x{height} flow takes")
    return np.frombuffer(body, dtype="<f4").reshape(height, width, 2).astype(np.float32)


def write_flo(path, flow):
    """Writes `flow` (an H x W x 2 array of floats) to `path` as a .flo file.

    The file is written under a temporary name in the same folder and renamed
    once complete, so that `path` never holds part of a flow."""
    path = os.fspath(path)
    array = np.asarray(flow)
    if array.ndim != 3 or array.shape[2] != 2 or array.shape[0] < 1 or array.shape[1] < 1:
        raise ValueError(f"a flow is H x W x 2, not {' x '.join(map(str, array.shape))}")
    if not np.issubdtype(array.dtype, np.floating):
        raise TypeError(f"a flow holds floats, not {array.dtype}")
    height, width = array.shape[:2]
    data = TAG + struct.pack("<ii", width, height) + np.ascontiguousarray(array, dtype="<f4").tobytes()
    folder = os.path.dirname(os.path.abspath(path))
    descriptor, temporary = tempfile.mkstemp(dir=folder, prefix=".", suffix=".flo.part")
    try:
        with os.fdopen(descriptor, "wb") as stream:
            stream.write(data)
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except FileNotFoundError:
            pass
        raise
