#!/usr/bin/env python3
"""Turns PSF console fonts (version 1 or 2) into a PC character-set table of
8-pixel-wide cells HEIGHT rows tall, placing each glyph by the Unicode
character that code page 437 shows for the code. Code 0 stays blank.

A font is found by its own Unicode table; a font without one is named as
FONT@CODEPAGE (say cp865), telling which code page its glyphs are laid out in.
Each code takes its glyph from the first font that has it, so later fonts only
fill gaps. Fails when a font's cells are not 8xHEIGHT, when a font has neither
a Unicode table nor a code page, or when a code has no glyph in any font.

usage: mkfont.py FONT.psf[.gz][@CODEPAGE]... HEIGHT OUT.cpp
"""
import gzip, struct, sys

LOW = [0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
       0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
       0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC]

def unicode_of(code, codepage='cp437'):
    """The character a PC code page shows for a code, the graphic symbols
    included that the code page leaves as control codes."""
    if code < 32: return LOW[code]
    if code == 127: return 0x2302
    if code < 128: return code
    return ord(bytes([code]).decode(codepage))

def read_psf(path):
    """Returns (height, width, glyphs, {unicode: glyph index}) of a PSF font;
    the map is empty when the font has no Unicode table."""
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
        return height, 8, glyphs, table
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
        return height, width, glyphs, table
    sys.exit('not a PSF font: ' + path)

def load(spec, want):
    """Reads FONT[@CODEPAGE] and returns ({unicode: glyph rows}, path)."""
    path, _, codepage = spec.partition('@')
    height, width, glyphs, table = read_psf(path)
    if (width, height) != (8, want):
        sys.exit('%s: cells are %dx%d, need 8x%d' % (path, width, height, want))
    if codepage:
        # Position 0 is left out: it would claim the space character.
        table = {unicode_of(p, codepage): p for p in range(255, 0, -1)}
    elif not table:
        sys.exit('%s has no Unicode table: name it as FONT@CODEPAGE' % path)
    return {u: glyphs[g] for u, g in table.items()}, path

def main():
    if len(sys.argv) < 4: sys.exit(__doc__.strip())
    want, out = int(sys.argv[-2]), sys.argv[-1]
    fonts = [load(spec, want) for spec in sys.argv[1:-2]]
    rows = [bytes(want)]
    missing = []
    for code in range(1, 256):
        u = unicode_of(code)
        found = [glyphs[u] for glyphs, _ in fonts if u in glyphs]
        if not found: missing.append(code)
        rows.append(found[0] if found else bytes(want))
    if missing:
        sys.exit('no glyph in %s for codes %s' % (' or '.join(p for _, p in fonts),
                                                  ' '.join('0x%02X' % c for c in missing)))
    name = 'pcfont8x%d' % want
    with open(out, 'w') as f:
        f.write('// Generated from PSF console fonts when the program is built.\n')
        f.write('#include "font.h"\n\nconst uint8_t %s[256][%d] = {\n' % (name, want))
        for code, g in enumerate(rows):
            f.write('    {%s},  // %d\n' % (', '.join('0x%02X' % b for b in g), code))
        f.write('};\n')

if __name__ == '__main__':
    main()
