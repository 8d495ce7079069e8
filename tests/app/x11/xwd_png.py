"""The real-program test's pictures with no image tool beyond Xlib and x11-apps' xwd: grabs the screen
(GetImage of the root through libX11), reads an xwd window dump (ZPixmap, 24 or 32 bits a pixel) and
writes PNG."""
import ctypes
import ctypes.util
import struct
import zlib


def read_xwd(data):
    """Answers (width, height, rows), each row a bytes object of R, G, B."""
    h = struct.unpack(">25I", data[:100])
    header_size, width, height = h[0], h[4], h[5]
    byte_order, bpp, bytes_per_line, ncolors = h[7], h[11], h[12], h[19]
    if bpp not in (24, 32):
        raise ValueError("xwd: %d bits a pixel is not read here" % bpp)
    return width, height, _rgb_rows(data[header_size + 12 * ncolors:], width, height, bpp, bytes_per_line,
                                    byte_order)


def _rgb_rows(data, width, height, bpp, bytes_per_line, byte_order):
    """ZPixmap lines of 24 or 32 bits a pixel as rows of R, G, B bytes."""
    step = bpp // 8
    rows = []
    for y in range(height):
        line = data[y * bytes_per_line:y * bytes_per_line + width * step]
        out = bytearray(width * 3)
        for x in range(width):
            p = line[x * step:x * step + step]
            if byte_order == 0:  # least significant byte first: B, G, R
                out[3 * x:3 * x + 3] = bytes((p[2], p[1], p[0]))
            else:
                out[3 * x:3 * x + 3] = bytes(p[step - 3:step])
        rows.append(bytes(out))
    return rows


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


def grab_root():
    """The screen as the compositing manager shows it: (width, height, rows), like read_xwd.

    One GetImage of the root window. xwd -root is no screenshot of a composited desktop: where a window
    has another visual than the root (the clock's 32-bit RGBA window on a 24-bit screen), xwd reads that
    window's own pixels and pastes them in, so its clear corners come out black, not blended."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XDefaultScreen.argtypes = [ctypes.c_void_p]
    x11.XDisplayWidth.argtypes = x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XGetImage.restype = ctypes.POINTER(_XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        raise OSError("no X display")
    try:
        screen = x11.XDefaultScreen(display)
        width, height = x11.XDisplayWidth(display, screen), x11.XDisplayHeight(display, screen)
        all_planes, z_pixmap = 0xFFFFFFFF, 2
        image = x11.XGetImage(display, x11.XDefaultRootWindow(display), 0, 0, width, height, all_planes, z_pixmap)
        if not image:
            raise OSError("XGetImage of the root window failed")
        try:
            im = image.contents
            if im.bits_per_pixel not in (24, 32):
                raise ValueError("root: %d bits a pixel is not read here" % im.bits_per_pixel)
            data = ctypes.string_at(im.data, im.bytes_per_line * im.height)
            return im.width, im.height, _rgb_rows(data, im.width, im.height, im.bits_per_pixel,
                                                  im.bytes_per_line, im.byte_order)
        finally:
            x11.XDestroyImage(image)
    finally:
        x11.XCloseDisplay(display)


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
