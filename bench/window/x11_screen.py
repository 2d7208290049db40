"""Just enough Xlib and XTest (through ctypes) to watch what the X server shows and to send it
real input: the benchmark times from an input event to the frame on the screen."""
import ctypes
import time

import numpy

_x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
_xtst = ctypes.cdll.LoadLibrary("libXtst.so.6")

_ulong = ctypes.c_ulong
_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x11.XDefaultRootWindow.restype = _ulong
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XQueryTree.argtypes = [ctypes.c_void_p, _ulong, ctypes.POINTER(_ulong), ctypes.POINTER(_ulong),
                            ctypes.POINTER(ctypes.POINTER(_ulong)), ctypes.POINTER(ctypes.c_uint)]
_x11.XFetchName.argtypes = [ctypes.c_void_p, _ulong, ctypes.POINTER(ctypes.c_char_p)]
_x11.XFree.argtypes = [ctypes.c_void_p]
_x11.XInternAtom.restype = _ulong
_x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_x11.XSendEvent.argtypes = [ctypes.c_void_p, _ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
_x11.XFlush.argtypes = [ctypes.c_void_p]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x11.XGetImage.restype = ctypes.c_void_p
_x11.XGetImage.argtypes = [ctypes.c_void_p, _ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                           _ulong, ctypes.c_int]
_x11.XGetSubImage.restype = ctypes.c_void_p
_x11.XGetSubImage.argtypes = [ctypes.c_void_p, _ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                              _ulong, ctypes.c_int, ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
_x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, _ulong, _ulong, ctypes.c_int, ctypes.c_int,
                                       ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                       ctypes.POINTER(_ulong)]
_x11.XStringToKeysym.restype = _ulong
_x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
_x11.XKeysymToKeycode.restype = ctypes.c_ubyte
_x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, _ulong]
_x11.XSetInputFocus.argtypes = [ctypes.c_void_p, _ulong, ctypes.c_int, _ulong]
_xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, _ulong]
_xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, _ulong]
_xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, _ulong]

_Z_PIXMAP = 2
_ALL_PLANES = ~0 & 0xFFFFFFFFFFFFFFFF
_CLIENT_MESSAGE = 33
_REVERT_TO_PARENT = 2


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", _ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", _ulong), ("message_type", _ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


# Windows come and go while the program starts and ends: a request about one that is gone must
# not end the benchmark (Xlib's default handler exits).
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda display, event: 0)
_x11.XSetErrorHandler.argtypes = [ctypes.c_void_p]
_x11.XSetErrorHandler(_ERROR_HANDLER)


class Screen:
    def __init__(self):
        self.handle = _x11.XOpenDisplay(None)
        if not self.handle:
            raise RuntimeError("cannot open the X display")
        self.root = _x11.XDefaultRootWindow(self.handle)
        self._images = {}  # (w, h) -> XImage reused by XGetSubImage

    def close(self):
        _x11.XCloseDisplay(self.handle)

    def windows_titled(self, title):
        """Children of the root window (no window manager here) whose name is `title`."""
        root, parent = _ulong(), _ulong()
        children, count = ctypes.POINTER(_ulong)(), ctypes.c_uint()
        if not _x11.XQueryTree(self.handle, self.root, ctypes.byref(root), ctypes.byref(parent),
                               ctypes.byref(children), ctypes.byref(count)):
            return []
        found = []
        for i in range(count.value):
            name = ctypes.c_char_p()
            if _x11.XFetchName(self.handle, children[i], ctypes.byref(name)) and name.value is not None:
                if name.value.decode(errors="replace") == title:
                    found.append(children[i])
                _x11.XFree(name)
        if children:
            _x11.XFree(children)
        return found

    def origin(self, window):
        """Where the window's top-left corner is on the screen."""
        x, y, child = ctypes.c_int(), ctypes.c_int(), _ulong()
        _x11.XTranslateCoordinates(self.handle, window, self.root, 0, 0, ctypes.byref(x), ctypes.byref(y),
                                   ctypes.byref(child))
        return x.value, y.value

    def grab(self, x, y, w, h):
        """The screen's pixels in a rectangle, as bytes."""
        image = self._images.get((w, h))
        if image is None:
            image = _x11.XGetImage(self.handle, self.root, x, y, w, h, _ALL_PLANES, _Z_PIXMAP)
            if not image:
                raise RuntimeError("XGetImage failed")
            self._images[(w, h)] = image
        elif not _x11.XGetSubImage(self.handle, self.root, x, y, w, h, _ALL_PLANES, _Z_PIXMAP, image, 0, 0):
            raise RuntimeError("XGetSubImage failed")
        info = ctypes.cast(image, ctypes.POINTER(_XImage)).contents
        return ctypes.string_at(info.data, info.bytes_per_line * info.height)

    def focus(self, window):
        _x11.XSetInputFocus(self.handle, window, _REVERT_TO_PARENT, 0)
        _x11.XSync(self.handle, False)

    def move_pointer(self, x, y):
        _xtst.XTestFakeMotionEvent(self.handle, -1, int(x), int(y), 0)
        _x11.XSync(self.handle, False)

    def key(self, name):
        """Presses and releases one key; returns the time the press was sent."""
        code = _x11.XKeysymToKeycode(self.handle, _x11.XStringToKeysym(name.encode()))
        sent = time.monotonic()
        _xtst.XTestFakeKeyEvent(self.handle, code, True, 0)
        _xtst.XTestFakeKeyEvent(self.handle, code, False, 0)
        _x11.XFlush(self.handle)
        return sent

    def click(self):
        """Presses and releases the left button where the pointer is; returns the time sent."""
        sent = time.monotonic()
        _xtst.XTestFakeButtonEvent(self.handle, 1, True, 0)
        _xtst.XTestFakeButtonEvent(self.handle, 1, False, 0)
        _x11.XFlush(self.handle)
        return sent

    def request_close(self, window):
        """WM_DELETE_WINDOW, as the close button of a window manager sends it."""
        event = _Event()
        event.xclient.type = _CLIENT_MESSAGE
        event.xclient.window = window
        event.xclient.message_type = _x11.XInternAtom(self.handle, b"WM_PROTOCOLS", False)
        event.xclient.format = 32
        event.xclient.data[0] = _x11.XInternAtom(self.handle, b"WM_DELETE_WINDOW", False)
        _x11.XSendEvent(self.handle, window, False, 0, ctypes.byref(event))
        _x11.XFlush(self.handle)

    def first_change(self, rect, before, since, seconds=10.0):
        """Polls `rect` until it differs from `before`; the time of that frame after `since`, in ms
        (None if nothing changed in time)."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            now = time.monotonic()
            if differs(self.grab(*rect), before):
                return (now - since) * 1000.0
        return None


def differs(a, b, level=24, pixels=20):
    """Whether two grabs of one rectangle show different things: more than `pixels` pixels with a
    colour channel apart by more than `level`. The blur and the gradients are dithered anew each
    time they are drawn, which moves channels by a few steps without changing anything shown."""
    if a == b:
        return False
    x = numpy.frombuffer(a, numpy.uint8).reshape(-1, 4)[:, :3].astype(numpy.int16)
    y = numpy.frombuffer(b, numpy.uint8).reshape(-1, 4)[:, :3].astype(numpy.int16)
    return int((numpy.abs(x - y).max(axis=1) > level).sum()) > pixels
