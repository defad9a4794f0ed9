"""The two models, what their frames and flows look like, and the checks
that refuse other arrays before the library sees them: the library reads
exactly one frame's bytes at each pointer, so a wrong size would be read
past or misread, not reported."""

from collections import namedtuple

import numpy as np

Model = namedtuple("Model", "name algo_stat width height channels")

MODELS = {
    "fov": Model("fov", 0, 768, 576, 3),     # RGB frames, refined flow
    "qbhd": Model("qbhd", 1, 1472, 1120, 1),  # gray frames, the network's flow
}

# FOV flow modes: the refined flow, the network's, geometry only (zeros).
FLOW_MODES = (0, 1, 2)

# Middlebury's mark for an unknown vector, which no refinement can start from.
UNKNOWN_FLOW = 1e9


def model_named(name):
    if name not in MODELS:
        raise ValueError(f"model must be one of {', '.join(sorted(MODELS))}, not {name!r}")
    return MODELS[name]


def frame_shape(model):
    if model.channels == 1:
        return (model.height, model.width)
    return (model.height, model.width, model.channels)


def _shape_text(shape):
    return " x ".join(str(size) for size in shape)


def checked_frame(model, frame, what):
    """`frame` as a C-contiguous uint8 array of the model's frame shape."""
    array = np.asarray(frame)
    if array.dtype != np.uint8:
        raise TypeError(f"{what} must hold uint8 samples, not {array.dtype}")
    expected = frame_shape(model)
    if array.shape != expected:
        kind = "RGB" if model.channels == 3 else "gray"
        raise ValueError(f"{what} is {_shape_text(array.shape)}; the {model.name} model takes "
                         f"{_shape_text(expected)} {kind} frames")
    return np.ascontiguousarray(array)


def check_init_flow_model(model):
    if model.name != "fov":
        raise ValueError(f"init_flow is for the fov model: the {model.name} model's flow is not refined")


def checked_init_flow(model, flow):
    """`flow` (H x W x 2) as the model's output planes: u, then v, float32."""
    array = np.asarray(flow)
    expected = (model.height, model.width, 2)
    if array.shape != expected:
        raise ValueError(f"init_flow is {_shape_text(array.shape)}; the {model.name} model's flow is "
                         f"{_shape_text(expected)}")
    if not np.issubdtype(array.dtype, np.floating):
        raise TypeError(f"init_flow must hold floats, not {array.dtype}")
    planes = np.ascontiguousarray(np.moveaxis(array.astype(np.float32, copy=False), 2, 0))
    known = np.isfinite(planes) & (np.abs(planes) < UNKNOWN_FLOW)
    if not known.all():
        y, x = np.argwhere(~known.all(axis=0))[0]
        raise ValueError(f"init_flow holds an unknown or non-finite vector at pixel ({x}, {y}); "
                         "the refinement needs a flow everywhere")
    return planes


def checked_flow_mode(model, flow_mode):
    if model.name != "fov":
        if flow_mode != 0:
            raise ValueError(f"the {model.name} model has no flow modes: it returns the network's flow")
        return 0
    if isinstance(flow_mode, bool) or flow_mode not in FLOW_MODES:
        raise ValueError(f"flow_mode must be 0 (refined), 1 (the network's) or 2 (geometry only), "
                         f"not {flow_mode!r}")
    return int(flow_mode)
