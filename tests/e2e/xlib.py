# SPDX-FileCopyrightText: 2026 The window-trio developers
#
# SPDX-License-Identifier: MIT

"""What the harness asks of the X server itself, through libX11, where no tool does it:
a client message, and a plain window of its own."""

import ctypes

from processes import Error

_CLIENT_MESSAGE = 33
_XA_WM_NORMAL_HINTS = 40
_XA_WM_SIZE_HINTS = 41
_PROP_MODE_REPLACE = 0
# WM_NORMAL_HINTS (ICCCM 4.1.2.3): 18 values, the flags first; USPosition | USSize, so
# that no window manager asks a user where to put the window.
_SIZE_HINTS_LENGTH = 18
_US_POSITION_AND_SIZE = 0x3
_PROBE_SIZE = 16


class _ClientMessage(ctypes.Structure):
    """Xlib's XClientMessageEvent, padded to the size of an XEvent."""
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]


def _x11():
    """libX11, with the prototypes of the calls the harness makes."""
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    display, window, atom = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong
    x11.XOpenDisplay.restype = display
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [display]
    x11.XFlush.argtypes = [display]
    x11.XInternAtom.restype = atom
    x11.XInternAtom.argtypes = [display, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [display, window, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XDefaultScreen.argtypes = [display]
    x11.XDefaultRootWindow.restype = window
    x11.XDefaultRootWindow.argtypes = [display]
    x11.XCreateSimpleWindow.restype = window
    x11.XCreateSimpleWindow.argtypes = [display, window, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                        ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    x11.XStoreName.argtypes = [display, window, ctypes.c_char_p]
    x11.XChangeProperty.argtypes = [display, window, atom, atom, ctypes.c_int, ctypes.c_int, ctypes.c_void_p,
                                    ctypes.c_int]
    x11.XMapWindow.argtypes = [display, window]
    x11.XWithdrawWindow.argtypes = [display, window, ctypes.c_int]
    x11.XDestroyWindow.argtypes = [display, window]
    return x11


def _open_display(x11, name):
    display = x11.XOpenDisplay(name.encode())
    if not display:
        raise Error(f"cannot open {name}")
    return display


def send_delete_window(display_name, window):
    """Asks a window to close as a window manager's close button does: the
    WM_DELETE_WINDOW message of ICCCM, which needs no window manager to deliver it."""
    x11 = _x11()
    display = _open_display(x11, display_name)
    try:
        event = _ClientMessage(type=_CLIENT_MESSAGE, window=window, format=32,
                               message_type=x11.XInternAtom(display, b"WM_PROTOCOLS", False))
        event.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", False)
        if not x11.XSendEvent(display, window, False, 0, ctypes.byref(event)):
            raise Error(f"cannot send WM_DELETE_WINDOW to {window}")
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)


class Probe:
    """A plain top-level window of the harness's own, to see a window manager manage one.
    Unmapped until asked; gone with close()."""

    def __init__(self, display_name):
        self._x11 = _x11()
        self._display = _open_display(self._x11, display_name)
        x11, display = self._x11, self._display
        self.window = x11.XCreateSimpleWindow(display, x11.XDefaultRootWindow(display), 0, 0, _PROBE_SIZE,
                                              _PROBE_SIZE, 0, 0, 0)
        x11.XStoreName(display, self.window, b"e2e probe")
        hints = (ctypes.c_long * _SIZE_HINTS_LENGTH)(_US_POSITION_AND_SIZE, 0, 0, _PROBE_SIZE, _PROBE_SIZE)
        x11.XChangeProperty(display, self.window, _XA_WM_NORMAL_HINTS, _XA_WM_SIZE_HINTS, 32, _PROP_MODE_REPLACE,
                            hints, _SIZE_HINTS_LENGTH)
        x11.XFlush(display)

    def map(self):
        self._x11.XMapWindow(self._display, self.window)
        self._x11.XFlush(self._display)

    def withdraw(self):
        """Unmaps the window and tells the window manager so (ICCCM 4.1.4)."""
        self._x11.XWithdrawWindow(self._display, self.window, self._x11.XDefaultScreen(self._display))
        self._x11.XFlush(self._display)

    def close(self):
        self._x11.XDestroyWindow(self._display, self.window)
        self._x11.XCloseDisplay(self._display)
