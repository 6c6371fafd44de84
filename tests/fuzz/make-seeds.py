#!/usr/bin/python3
"""Writes the fuzz targets' seed corpora and known crash inputs (tests/fuzz/corpus/<target>/ and
tests/fuzz/crashes/<target>/) from the program's real assets and texts. Run it from the repository's
root after changing an asset format; the files it writes are committed. Needs ImageMagick (convert)
to scale the real images down, so that every seed stays small.

Crash inputs are the inputs that once broke a reader; they are kept as regression cases.
"""

import os
import struct
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ASSETS = os.path.join(ROOT, "src/client/Assets")
OUT = os.path.join(ROOT, "tests/fuzz")


def write(kind, target, name, data):
    folder = os.path.join(OUT, kind, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data.encode() if isinstance(data, str) else data)


def varint(value):
    out = bytearray()
    while value >= 0x80:
        out.append((value & 0x7F) | 0x80)
        value >>= 7
    out.append(value)
    return bytes(out)


def package(files, alignment=1):
    """An asset package (Kit/Assets/AssetPackage.h) of (path, bytes) in the order given."""
    index = struct.pack("<ii", 2, len(files))
    entries = []
    for path, _ in files:
        encoded = path.encode()
        entries.append(varint(len(encoded)) + encoded)
    index_length = len(index) + sum(len(e) + 8 for e in entries)
    data_start = 4 + index_length
    data = bytearray()
    offsets = []
    for _, content in files:
        data += b"\0" * ((alignment - (data_start + len(data)) % alignment) % alignment)
        offsets.append(len(data))
        data += content
    body = bytearray(index)
    for entry, offset, (_, content) in zip(entries, offsets, files):
        body += entry + struct.pack("<ii", offset, len(content))
    return struct.pack("<i", index_length) + bytes(body) + bytes(data)


def pixels(source, size):
    """`source` scaled to size × size, premultiplied BGRA as a little-endian machine holds ARGB32."""
    raw = subprocess.run(["convert", source, "-resize", f"{size}x{size}!", "-depth", "8", "BGRA:-"],
                         check=True, capture_output=True).stdout
    out = bytearray()
    for i in range(0, len(raw), 4):
        b, g, r, a = raw[i:i + 4]
        out += bytes((b * a // 255, g * a // 255, r * a // 255, a))
    return bytes(out)


def copy_entry(source, size):
    """An image copy (Kit/Assets/ImageCopies.h): "KCPY", width, height, bytes per line, format."""
    premultiplied_argb32 = 6
    return b"KCPY" + struct.pack("<iiii", size, size, size * 4, premultiplied_argb32) + pixels(source, size)


def target_size(width, height):
    return struct.pack("<ii", width, height)


def main():
    stop = os.path.join(ASSETS, "Images/stop.png")
    logo = os.path.join(ASSETS, "logo.ico")

    # The asset package reader and the image copies: input is the size to draw at, then a package.
    with open(stop, "rb") as f:
        stop_png = f.read()
    write("corpus", "assetpackage", "assets.pkg", target_size(24, 24) + package(
        [("/Assets/Images/stop.png", stop_png), ("/Korvane.Client.Markup.xml", b"<markup/>")]))
    copies = package([("/Assets/Images/stop.png", struct.pack("<ii", 256, 256))]
                     + [(f"/Assets/Images/stop.png@{s}x{s}", copy_entry(stop, s)) for s in (32, 24, 16)], 4)
    write("corpus", "assetpackage", "copies.pkg", target_size(16, 16) + copies)
    icon = package([("/Assets/logo.ico", struct.pack("<iiiii", 2, 16, 16, 32, 32)),
                    ("/Assets/logo.ico#0", copy_entry(logo + "[0]", 16)),
                    ("/Assets/logo.ico#1", copy_entry(logo + "[1]", 32))], 4)
    write("corpus", "assetpackage", "icon-images.pkg", target_size(0, 32) + icon)
    # Twice a side past 2^30 is past an int.
    write("crashes", "assetpackage", "best-copy-of-a-huge-size", target_size(20, (1 << 30) + 1) + copies)

    # The path-data reader: the kit's own glyphs.
    glyphs = {
        "check": "M 6 10.3 L 8.7 13 L 14 7.4",
        "warning": "M 10 5.6 L 10 11 M 10 14.2 L 10 14.3",
        "cross": "M 7 7 L 13 13 M 13 7 L 7 13",
        "info": "M 10 5.7 L 10 5.8 M 10 9 L 10 14.4",
        "ring": "M 12 1.5 L 12 3.5 M 12 7.5 A 4.5 4.5 0 1 1 11.99 7.5 Z",
        "curves": "M0,0 C1,2 3,4 5,6 A5,5 0 1 0 10,0 Z",
    }
    for name, data in glyphs.items():
        write("corpus", "pathdata", name, data)
    for name, data in {"arc-with-a-huge-chord": "M0,0 A1,1 0 0 1 1e155,0", "huge-coordinate": "M1e200,0 L5,5",
                       "tiny-number": "M1e-400,0 L1,1", "thin-arc": "M0,0 A1e-300,1 0 0 1 1e9,0"}.items():
        write("crashes", "pathdata", name, data)

    # The composite format: ticks, a double, a locale number, then the format, as the view writes them.
    def formatted(ticks, number, locale, text):
        return struct.pack("<qdB", ticks, number, locale) + text.encode()
    minute = 60 * 10_000_000
    write("corpus", "compositeformat", "time-left", formatted(65 * 10_000_000, 2.5, 0, "Left：{0:mm\\:ss}"))
    write("corpus", "compositeformat", "speed", formatted(0, 2.345, 1, "Speed：{1:F2} MB/s"))
    write("corpus", "compositeformat", "amount", formatted(0, 4.61, 2, "{1:F2} / {3:N2} MB {2}"))
    write("corpus", "compositeformat", "span-fields",
          formatted(2 * 24 * 60 * minute + 5 * minute + 31_943_039, 0, 3, "{0:d'd 'hh\\:mm\\:ss\\.fff} {0:c} {0}"))
    write("corpus", "compositeformat", "percent", formatted(0, 46.2, 2, "{1:0}% {{{4}}} {9}"))
    write("crashes", "compositeformat", "shortest-span", formatted(-(1 << 63), 0, 0, "{0:mm\\:ss} {0:c}"))

    # The ICO reader: the program's own icon, its two smallest images.
    for size in (16, 32):
        small = subprocess.run(["convert", f"{logo}[{0 if size == 16 else 1}]", "ico:-"], check=True,
                               capture_output=True).stdout
        write("corpus", "icon", f"logo-{size}.ico", small)

    # The update feed and Content-Range: the header, a newline, then the feed.
    feed = ('{"version": "11.3.0", "url": "korvane-11.3.0.tar.xz", "size": 123456, '
            '"sha256": "' + "ab" * 32 + '", "signature": "' + "A" * 86 + '=="}')
    write("corpus", "feed", "signed", "bytes 100-199/123456\n" + feed)
    write("corpus", "feed", "unsigned", "bytes 0-0/*\n" + feed.replace(', "signature": "' + "A" * 86 + '=="', ""))
    write("corpus", "feed", "feed-signed", "bytes 100-199/123456\n" + feed.replace(
        '}', ', "feedSignature": "' + "B" * 86 + '=="}'))
    # Names the file maker must cut or clean: CJK past the byte cap, a cut surrogate pair, a
    # right-to-left override, a link-like path; and versions that are not versions.
    write("corpus", "feed", "long-cjk-name", "bytes 0-0/*\n" + feed.replace(
        "korvane-11.3.0.tar.xz", "%E4%B8%AD" * 100 + ".bin"))
    write("corpus", "feed", "emoji-name", "bytes 0-0/*\n" + feed.replace(
        "korvane-11.3.0.tar.xz", "%F0%9F%98%80" * 60 + ".bin"))
    write("corpus", "feed", "override-name", "bytes 0-0/*\n" + feed.replace(
        "korvane-11.3.0.tar.xz", "a%E2%80%AEnib.exe"))
    write("corpus", "feed", "markup-version", "bytes 0-0/*\n" + feed.replace(
        "11.3.0", "<font color=red>1</font>"))
    write("corpus", "feed", "override-version", "bytes 0-0/*\n" + feed.replace("11.3.0", "1.0.21\\u202e"))
    write("crashes", "feed", "range-past-64-bits", "bytes 18446744073709551616-5/10\n{}")


if __name__ == "__main__":
    sys.exit(main())
