#!/usr/bin/env python3
"""Draws tools/sprites/sprites.txt into examples/sprites/sprites.png.

The sheet is 8 x 2 cells of 16 x 16 pixels, written as an 8-bit RGBA PNG with straight
alpha. The text file names a palette ("colour C R G B A") and gives each cell as 16
rows of 16 palette letters after "cell COLUMN ROW NAME"; '.' is transparent black and
cells it leaves out stay transparent.

Usage:
  make_sprites.py              rewrite examples/sprites/sprites.png
  make_sprites.py --check      exit 1 if the PNG's pixels differ from the text
  make_sprites.py --zoom N --preview FILE
                               also write the sheet N times larger on grey, to look at
"""

import argparse
import pathlib
import struct
import sys
import zlib

ROOT = pathlib.Path(__file__).resolve().parents[2]
SOURCE = ROOT / "tools" / "sprites" / "sprites.txt"
OUTPUT = ROOT / "examples" / "sprites" / "sprites.png"
CELL, COLUMNS, ROWS = 16, 8, 2
WIDTH, HEIGHT = CELL * COLUMNS, CELL * ROWS
CLEAR = (0, 0, 0, 0)


def parse(path):
    palette = {".": CLEAR}
    cells = {}
    current = None
    for number, line in enumerate(path.read_text().splitlines(), 1):
        line = line.rstrip()
        where = f"{path.name}:{number}"
        if not line or line.startswith(";"):
            continue
        fields = line.split()
        if fields[0] == "colour":
            if len(fields) != 6 or len(fields[1]) != 1 or fields[1] in palette:
                sys.exit(f"{where}: expected 'colour C R G B A' with a new one-letter name")
            palette[fields[1]] = tuple(int(v) for v in fields[2:])
            if any(not 0 <= v <= 255 for v in palette[fields[1]]):
                sys.exit(f"{where}: channels are 0 to 255")
            continue
        if fields[0] == "cell":
            column, row = int(fields[1]), int(fields[2])
            if not (0 <= column < COLUMNS and 0 <= row < ROWS) or (column, row) in cells:
                sys.exit(f"{where}: cell {column} {row} outside the sheet or given twice")
            current = cells[(column, row)] = []
            continue
        if current is None or len(line) != CELL:
            sys.exit(f"{where}: expected a row of {CELL} palette letters")
        if len(current) == CELL:
            sys.exit(f"{where}: a cell has {CELL} rows")
        unknown = set(line) - set(palette)
        if unknown:
            sys.exit(f"{where}: letters not in the palette: {''.join(sorted(unknown))}")
        current.append(line)
    for (column, row), rows in cells.items():
        if len(rows) != CELL:
            sys.exit(f"{path.name}: cell {column} {row} has {len(rows)} rows, not {CELL}")
    return palette, cells


def build_sheet(palette, cells):
    sheet = [[CLEAR] * WIDTH for _ in range(HEIGHT)]
    for (column, row), lines in cells.items():
        for y, line in enumerate(lines):
            for x, letter in enumerate(line):
                sheet[row * CELL + y][column * CELL + x] = palette[letter]
    return sheet


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def encode_png(pixels):
    height, width = len(pixels), len(pixels[0])
    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in pixels)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def decode_own_png(data):
    """The pixels of a PNG as encode_png writes it (RGBA, 8 bits, no filters), or None."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    at, width, height, idat = 8, 0, 0, b""
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if (depth, colour) != (8, 6):
                return None
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = 1 + 4 * width
    if len(raw) != stride * height or any(raw[y * stride] != 0 for y in range(height)):
        return None
    return [[tuple(raw[y * stride + 1 + 4 * x:y * stride + 5 + 4 * x]) for x in range(width)] for y in range(height)]


def preview(sheet, zoom):
    out = []
    for y in range(HEIGHT * zoom):
        row = []
        for x in range(WIDTH * zoom):
            r, g, b, a = sheet[y // zoom][x // zoom]
            back = 150 if (x // (CELL * zoom) + y // (CELL * zoom)) % 2 else 120
            row.append(tuple((c * a + back * (255 - a)) // 255 for c in (r, g, b)) + (255,))
        out.append(row)
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--preview")
    parser.add_argument("--zoom", type=int, default=4)
    args = parser.parse_args()

    sheet = build_sheet(*parse(SOURCE))
    if args.preview:
        pathlib.Path(args.preview).write_bytes(encode_png(preview(sheet, args.zoom)))
    if args.check:
        if not OUTPUT.exists() or decode_own_png(OUTPUT.read_bytes()) != sheet:
            sys.exit(f"{OUTPUT} is out of date: run {pathlib.Path(__file__).name}")
        return
    OUTPUT.write_bytes(encode_png(sheet))


if __name__ == "__main__":
    main()
