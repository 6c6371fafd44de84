"""A private X display (Xvfb) whose screen the test reads back: Xvfb keeps its framebuffer in an
XWD file (-fbdir), read here without any image library, and written out as PNG on request."""

import os
import shutil
import struct
import subprocess
import tempfile
import time
import zlib


class Screen:
    def __init__(self, width=1280, height=800):
        self.work = tempfile.mkdtemp(prefix="korvane-xscreen-")
        display_file = os.path.join(self.work, "display")
        with open(display_file, "w") as out:
            self.server = subprocess.Popen(
                ["Xvfb", "-displayfd", str(out.fileno()), "-screen", "0", f"{width}x{height}x24",
                 "-fbdir", self.work, "-nolisten", "tcp", "-noreset"],
                pass_fds=(out.fileno(),), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(400):
            with open(display_file) as f:
                text = f.read().strip()
            if text:
                break
            if self.server.poll() is not None:
                raise RuntimeError("Xvfb did not start")
            time.sleep(0.05)
        else:
            raise RuntimeError("Xvfb reported no display")
        self.display = ":" + text

    def close(self):
        self.server.kill()
        self.server.wait()
        shutil.rmtree(self.work, ignore_errors=True)

    def grab(self, x=0, y=0, width=None, height=None):
        """The screen now, or the given part of it, as an Image."""
        with open(os.path.join(self.work, "Xvfb_screen0"), "rb") as f:
            data = f.read()
        fields = struct.unpack(">25I", data[:100])
        header_size = fields[0]
        byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
        red_mask, green_mask, blue_mask, colours = fields[14], fields[15], fields[16], fields[19]
        if bits_per_pixel != 32:
            raise RuntimeError(f"unexpected XWD layout: {bits_per_pixel} bits per pixel")
        start = header_size + 12 * colours
        order = "<" if byte_order == 0 else ">"
        width = width or fields[4] - x
        height = height or fields[5] - y
        rows = []
        for row in range(y, y + height):
            at = start + row * bytes_per_line + 4 * x
            values = struct.unpack(f"{order}{width}I", data[at:at + 4 * width])
            rows.append([((v & red_mask) >> _shift(red_mask), (v & green_mask) >> _shift(green_mask),
                          (v & blue_mask) >> _shift(blue_mask)) for v in values])
        return Image(rows)


def _shift(mask):
    return (mask & -mask).bit_length() - 1


class Image:
    def __init__(self, rows):
        self.rows = rows
        self.height = len(rows)
        self.width = len(rows[0]) if rows else 0

    def pixel(self, x, y):
        return self.rows[y][x]

    def crop(self, x, y, width, height):
        return Image([row[x:x + width] for row in self.rows[y:y + height]])

    def colours(self):
        return {p for row in self.rows for p in row}

    def difference(self, other):
        """The share of pixels that differ from `other`'s (the same size)."""
        changed = sum(a != b for ra, rb in zip(self.rows, other.rows) for a, b in zip(ra, rb))
        return changed / max(1, self.width * self.height)

    def save_png(self, path):
        raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in self.rows)

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
                    + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
