"""One instance of the library: started once, any number of frame pairs,
stopped once."""

import contextlib
import ctypes
import threading
import weakref

import numpy as np

from . import _models
from ._library import MotionVectorError, ParamIn, ParamOut, library
from ._replay_root import ReplayRoot, start_lock


def _release(handle, root):
    # Also after a failed start: whenever the library wrote the handle, the
    # instance exists and only StopMotionVector frees it.
    if handle.value is not None:
        library().stop(ctypes.byref(handle))
    if root is not None:
        root.remove()


class Instance:
    """An instance of the library for one model, as a context manager::

        with motionvector.Instance("fov") as instance:
            for frame0, frame1 in pairs:
                flow = instance.flow(frame0, frame1)

    `model` is "fov" (768 x 576 RGB frames, H x W x 3 uint8) or "qbhd"
    (1472 x 1120 gray frames, H x W uint8). `flow_mode` (FOV only): 0 the
    refined flow, 1 the network's, 2 geometry only (zeros). With `init_flow`
    True (FOV only), every pair is given the coarse flow the refinement
    starts from in place of the network's.

    The model is loaded from the host root of the runtime stand-in:
    NPU_HOST_ROOT if set, else the one installed beside the library. Frames
    of one instance are processed one at a time; separate instances may run
    on separate threads."""

    def __init__(self, model="fov", flow_mode=0, init_flow=False):
        self._model = _models.model_named(model)
        self._flow_mode = _models.checked_flow_mode(self._model, flow_mode)
        if init_flow:
            _models.check_init_flow_model(self._model)
        self._lock = threading.Lock()
        handle = ctypes.c_void_p()
        root = ReplayRoot(self._model) if init_flow else None
        # From here on the finalizer owns the handle and the root.
        self._finalizer = weakref.finalize(self, _release, handle, root)
        self._handle = handle
        self._root = root
        params = self._params()
        with start_lock, (root.as_host_root() if root is not None else contextlib.nullcontext()):
            result, lines = library().call(library().start, ctypes.byref(handle), ctypes.byref(params))
        if result != 0:
            self._finalizer()
            raise MotionVectorError("StartMotionVector", result, lines)

    @property
    def model(self):
        return self._model.name

    def _params(self, frame0=None, frame1=None):
        params = ParamIn()
        params.frameWidth = self._model.width
        params.frameHeight = self._model.height
        params.frameStride = self._model.width
        params.AlgoStat = self._model.algo_stat
        params.flowMode = self._flow_mode
        if frame0 is not None:
            params.imageBuffer[0].data = frame0.ctypes.data
            params.imageBuffer[1].data = frame1.ctypes.data
        return params

    def flow(self, frame0, frame1, init_flow=None):
        """The flow from `frame0` to `frame1` as an H x W x 2 float32 array
        (u, v per pixel). Frames of another shape or type raise ValueError or
        TypeError before the library is called; a failed frame raises
        MotionVectorError."""
        frames = (_models.checked_frame(self._model, frame0, "frame0"),
                  _models.checked_frame(self._model, frame1, "frame1"))
        planes = None
        if self._root is not None:
            if init_flow is None:
                raise ValueError("this instance refines a given flow: pass init_flow")
            planes = _models.checked_init_flow(self._model, init_flow)
        elif init_flow is not None:
            raise ValueError("init_flow needs an instance made with init_flow=True")
        with self._lock:
            if not self._finalizer.alive:
                raise ValueError("the instance is closed")
            if planes is not None:
                self._root.write_flow(planes)
            return self._process(*frames)

    def _process(self, frame0, frame1):
        model = self._model
        # Zeros where the library writes none: geometry only (flow mode 2)
        # fills in the flow's size and leaves the buffer as it is.
        flow = np.zeros((2, model.height, model.width), dtype=np.float32)
        params = self._params(frame0, frame1)
        out = ParamOut()
        out.flowImg.flowPtr = flow.ctypes.data
        result, lines = library().call(library().process, self._handle, ctypes.byref(params), ctypes.byref(out))
        if result != 0:
            raise MotionVectorError("ProcessMotionVector", result, lines)
        written = (out.flowImg.flowWidth, out.flowImg.flowHeight, out.flowImg.flowChannel)
        if written != (model.width, model.height, 2):
            # A skipped frame returns 0 without writing the flow.
            raise MotionVectorError("ProcessMotionVector", result,
                                    lines + [f"no flow was written (flow geometry {written})"])
        return np.ascontiguousarray(flow.transpose(1, 2, 0))

    def close(self):
        """Stops the instance (StopMotionVector); later calls do nothing."""
        with self._lock:
            self._finalizer()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()
        return False


def flow(frame0, frame1, model="fov", flow_mode=0, init_flow=None):
    """The flow from `frame0` to `frame1` through an instance of its own:
    an H x W x 2 float32 array (u, v per pixel, as OpenCV's flows are).

    Frames are H x W x 3 uint8 RGB (model "fov", 768 x 576) or H x W uint8
    gray (model "qbhd", 1472 x 1120); other shapes or types raise ValueError
    or TypeError before the library is called. `init_flow` (FOV only, an
    H x W x 2 float array) is the coarse flow the refinement starts from in
    place of the network's."""
    # Everything is checked before an instance loads its model.
    model_spec = _models.model_named(model)
    _models.checked_flow_mode(model_spec, flow_mode)
    _models.checked_frame(model_spec, frame0, "frame0")
    _models.checked_frame(model_spec, frame1, "frame1")
    if init_flow is not None:
        _models.check_init_flow_model(model_spec)
        _models.checked_init_flow(model_spec, init_flow)
    with Instance(model, flow_mode, init_flow=init_flow is not None) as instance:
        return instance.flow(frame0, frame1, init_flow)
