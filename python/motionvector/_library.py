"""The library's three exported functions and their packed records, through
ctypes, and the Error lines a call logged (the logger stand-in's C record of
the calling thread's lines)."""

import ctypes
import os
import threading

from . import _install_paths


class ImageBuffer(ctypes.Structure):
    _pack_ = 1
    _fields_ = [("data", ctypes.c_void_p), ("reserved", ctypes.c_uint8 * 20)]


class ParamIn(ctypes.Structure):
    _pack_ = 1
    _fields_ = [
        ("frameWidth", ctypes.c_int32),
        ("frameHeight", ctypes.c_int32),
        ("frameStride", ctypes.c_int32),
        ("imageBuffer", ImageBuffer * 2),
        ("reserved", ctypes.c_int32),
        ("format", ctypes.c_int32),
        ("AlgoStat", ctypes.c_int32),
        ("flowMode", ctypes.c_int32),
    ]


class FlowImage(ctypes.Structure):
    _pack_ = 1
    _fields_ = [
        ("flowPtr", ctypes.c_void_p),
        ("flowWidth", ctypes.c_int32),
        ("flowHeight", ctypes.c_int32),
        ("flowChannel", ctypes.c_int32),
    ]


class ParamOut(ctypes.Structure):
    _pack_ = 1
    _fields_ = [("flowImg", FlowImage)]


# The layout the header checks at compile time.
assert ctypes.sizeof(ImageBuffer) == 28 and ctypes.sizeof(ParamIn) == 84
assert ParamIn.imageBuffer.offset == 12 and ParamIn.format.offset == 72
assert ParamIn.AlgoStat.offset == 76 and ParamIn.flowMode.offset == 80
assert ctypes.sizeof(ParamOut) == 20 and FlowImage.flowChannel.offset == 16

# Room for the Error lines of one call; the logger keeps at most 16 KiB.
_ERROR_TEXT_BYTES = 16 * 1024 + 1


class MotionVectorError(RuntimeError):
    """A call of the library failed.

    `function` is the exported function, `code` its result (-1 failure, -2
    no memory), `lines` the Error lines it logged, in order, and `line` the
    last of them, the function's own (None when it logged none)."""

    def __init__(self, function, code, lines):
        self.function = function
        self.code = code
        self.lines = list(lines)
        self.line = self.lines[-1] if self.lines else None
        message = f"{function} returned {code}"
        if self.lines:
            message += ": " + "; ".join(self.lines)
        super().__init__(message)


def _beside_package(relative):
    return os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), relative))


class _Library:
    def __init__(self):
        self.path = _beside_package(_install_paths.LIBRARY)
        try:
            library = ctypes.CDLL(self.path)
        except OSError as error:
            raise OSError(f"motionvector: cannot load the library {self.path}: {error}") from None
        self.start = library.StartMotionVector
        self.start.argtypes = [ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ParamIn)]
        self.start.restype = ctypes.c_int
        self.process = library.ProcessMotionVector
        self.process.argtypes = [ctypes.c_void_p, ctypes.POINTER(ParamIn), ctypes.POINTER(ParamOut)]
        self.process.restype = ctypes.c_int
        self.stop = library.StopMotionVector
        self.stop.argtypes = [ctypes.POINTER(ctypes.c_void_p)]
        self.stop.restype = None
        # The logger the library has loaded: the same file, found where the
        # install puts the stand-ins. Without it errors carry no lines.
        self._begin_errors = self._end_errors = None
        try:
            logger = ctypes.CDLL(os.path.join(_beside_package(_install_paths.STAND_INS), "libhilog.so"))
            self._begin_errors = logger.HiLogHostBeginThreadErrors
            self._begin_errors.argtypes = []
            self._begin_errors.restype = None
            self._end_errors = logger.HiLogHostEndThreadErrors
            self._end_errors.argtypes = [ctypes.c_char_p, ctypes.c_size_t]
            self._end_errors.restype = ctypes.c_size_t
        except (OSError, AttributeError):
            self._begin_errors = self._end_errors = None

    def call(self, function, *arguments):
        """Calls `function` and returns its result with the Error lines it logged."""
        if self._begin_errors is None:
            return function(*arguments), []
        self._begin_errors()
        try:
            result = function(*arguments)
        finally:
            text = ctypes.create_string_buffer(_ERROR_TEXT_BYTES)
            self._end_errors(text, len(text))
        return result, text.value.decode("utf-8", "replace").splitlines()


_library = None
_library_lock = threading.Lock()


def library():
    """The library, loaded on first use."""
    global _library
    with _library_lock:
        if _library is None:
            _library = _Library()
        return _library
