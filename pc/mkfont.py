#!/usr/bin/env python3
"""Turns a PSF console font (version 1 or 2, with a Unicode table) into the
8x16 PC character-set table, placing each glyph by the Unicode character that
code page 437 shows for the code. Fails when a code has no glyph in the font.

usage: mkfont.py FONT.psf[.gz] OUT.cpp
"""
import gzip, struct, sys

LOW = [0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
       0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
       0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC]

def unicode_of(code):
    if code < 32: return LOW[code]
    if code == 127: return 0x2302
    if code < 128: return code
    return ord(bytes([code]).decode('cp437'))

def read_psf(path):
    data = open(path, 'rb').read()
    if data[:2] == b'\x1f\x8b': data = gzip.decompress(data)
    table = {}
    if data[:2] == b'\x36\x04':
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        glyphs = [data[4 + i * height:4 + (i + 1) * height] for i in range(count)]
        pos = 4 + count * height
        if mode & 6:
            for g in range(count):
                while pos + 1 < len(data):
                    (u,) = struct.unpack_from('<H', data, pos); pos += 2
                    if u == 0xFFFF: break
                    if u != 0xFFFE: table.setdefault(u, g)
        return height, 1, glyphs, table
    if data[:4] == b'\x72\xb5\x4a\x86':
        _, hsize, flags, count, size, height, width = struct.unpack_from('<7I', data, 4)
        glyphs = [data[hsize + i * size:hsize + (i + 1) * size] for i in range(count)]
        pos = hsize + count * size
        if flags & 1:
            for g in range(count):
                end = data.index(b'\xff', pos)
                text = data[pos:end].split(b'\xfe')[0].decode('utf-8', 'replace')
                for ch in text: table.setdefault(ord(ch), g)
                pos = end + 1
        return height, (width + 7) // 8, glyphs, table
    sys.exit('not a PSF font: ' + path)

def main():
    height, rowbytes, glyphs, table = read_psf(sys.argv[1])
    if height != 16 or rowbytes != 1: sys.exit('need an 8x16 font')
    rows = []
    missing = []
    for code in range(256):
        u = unicode_of(code)
        if code == 0: g = bytes(16)
        elif u in table: g = glyphs[table[u]]
        elif not table: g = glyphs[code]
        else:
            missing.append(code); g = bytes(16)
        rows.append(g)
    if missing: sys.exit('font lacks glyphs for codes %s' % missing)
    with open(sys.argv[2], 'w') as f:
        f.write('// Generated from a PSF console font when the program is built.\n')
        f.write('#include "font.h"\n\nconst uint8_t pcfont8x16[256][16] = {\n')
        for code, g in enumerate(rows):
            f.write('    {%s},  // %d\n' % (', '.join('0x%02X' % b for b in g), code))
        f.write('};\n')

main()
