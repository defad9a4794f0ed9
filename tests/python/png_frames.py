"""Reads the 8-bit RGB and gray PNG files of the repository's sample frames
with the standard library alone (the tests use no image package)."""

import struct
import zlib

import numpy as np

_SIGNATURE = b"\x89PNG\r\n\x1a\n"
_CHANNELS = {0: 1, 2: 3}   # colour type: gray, RGB


def _paeth_row(row, previous, step):
    for i in range(len(row)):
        a = row[i - step] if i >= step else 0
        b = previous[i]
        c = previous[i - step] if i >= step else 0
        p = a + b - c
        pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
        row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF


def _average_row(row, previous, step):
    for i in range(len(row)):
        a = row[i - step] if i >= step else 0
        row[i] = (row[i] + ((a + previous[i]) >> 1)) & 0xFF


def read_png(path):
    """The picture as an H x W x 3 (RGB) or H x W (gray) uint8 array."""
    with open(path, "rb") as stream:
        data = stream.read()
    if data[:8] != _SIGNATURE:
        raise ValueError(f"{path}: not a PNG file")
    position, compressed, header = 8, b"", None
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        chunk = data[position + 8:position + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", chunk)
        elif kind == b"IDAT":
            compressed += chunk
        position += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in _CHANNELS or interlace != 0:
        raise ValueError(f"{path}: only 8-bit RGB or gray PNG files without interlacing are read")
    step = _CHANNELS[colour]
    stride = width * step
    raw = zlib.decompress(compressed)
    rows = np.zeros((height, stride), dtype=np.uint8)
    previous = bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        row = bytearray(raw[start + 1:start + 1 + stride])
        if kind == 1:      # Sub: each sample adds the one a pixel to its left
            line = np.frombuffer(bytes(row), dtype=np.uint8).reshape(width, step).astype(np.uint32)
            row = bytearray((np.cumsum(line, axis=0) & 0xFF).astype(np.uint8).tobytes())
        elif kind == 2:    # Up
            row = bytearray(((np.frombuffer(bytes(row), np.uint8).astype(np.uint16) +
                              np.frombuffer(bytes(previous), np.uint8)) & 0xFF).astype(np.uint8).tobytes())
        elif kind == 3:
            _average_row(row, previous, step)
        elif kind == 4:
            _paeth_row(row, previous, step)
        elif kind != 0:
            raise ValueError(f"{path}: unknown filter {kind} in row {y}")
        rows[y] = np.frombuffer(bytes(row), dtype=np.uint8)
        previous = row
    return rows.reshape(height, width, step) if step > 1 else rows
