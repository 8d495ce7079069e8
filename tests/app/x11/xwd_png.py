"""Reads an xwd screen dump (ZPixmap, 24 or 32 bits a pixel) and writes it as PNG: the real-program
test's screenshots, with no image tool beyond x11-apps' xwd."""
import struct
import zlib


def read_xwd(data):
    """Answers (width, height, rows), each row a bytes object of R, G, B."""
    h = struct.unpack(">25I", data[:100])
    header_size, width, height = h[0], h[4], h[5]
    byte_order, bpp, bytes_per_line, ncolors = h[7], h[11], h[12], h[19]
    if bpp not in (24, 32):
        raise ValueError("xwd: %d bits a pixel is not read here" % bpp)
    start = header_size + 12 * ncolors
    step = bpp // 8
    rows = []
    for y in range(height):
        line = data[start + y * bytes_per_line:start + y * bytes_per_line + width * step]
        out = bytearray(width * 3)
        for x in range(width):
            p = line[x * step:x * step + step]
            if byte_order == 0:  # least significant byte first: B, G, R
                out[3 * x:3 * x + 3] = bytes((p[2], p[1], p[0]))
            else:
                out[3 * x:3 * x + 3] = bytes(p[step - 3:step])
        rows.append(bytes(out))
    return width, height, rows


def alpha_at(data, x, y):
    """The alpha byte of a pixel of a 32-bit window dump (xwd -id of a window with an RGBA visual)."""
    h = struct.unpack(">25I", data[:100])
    header_size, byte_order, bpp, bytes_per_line, ncolors = h[0], h[7], h[11], h[12], h[19]
    if bpp != 32:
        raise ValueError("xwd: no alpha in %d bits a pixel" % bpp)
    p = header_size + 12 * ncolors + y * bytes_per_line + 4 * x
    return data[p + 3] if byte_order == 0 else data[p]


def write_png(path, width, height, rows):
    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + r for r in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        f.write(chunk(b"IEND", b""))
