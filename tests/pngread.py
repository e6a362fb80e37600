"""Reads the PNG pictures kkl150 writes (8-bit RGB, unfiltered rows), for the
tests that compare pictures pixel by pixel."""
import struct, zlib


def png_pixels(path):
    """(width, height, rows of RGB bytes), or None when the file is not such a PNG."""
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        return None
    pos, idat, w, h = 8, b'', 0, 0
    while pos < len(data):
        n, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b'IHDR':
            w, h = struct.unpack('>II', body[:8])
        elif kind == b'IDAT':
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride = w * 3 + 1
    if any(raw[y * stride] != 0 for y in range(h)):
        return None
    return w, h, [raw[y * stride + 1:(y + 1) * stride] for y in range(h)]
