"""Dense motion vectors (optical flow) between two camera frames, from the
motionvector library through its three exported functions.

    import motionvector
    flow = motionvector.flow(frame0, frame1)     # H x W x 2 float32: u, v

`flow` runs one pair; `Instance` runs many on one instance of the library;
`read_flo` and `write_flo` read and write Middlebury .flo files; a failed
call raises `MotionVectorError` with the library's result code and Error
lines."""

from ._install_paths import LICENSE as __license__
from ._install_paths import VERSION as __version__
from ._instance import Instance, flow
from ._library import MotionVectorError
from ._models import FLOW_MODES, MODELS
from .flo import read_flo, write_flo

__all__ = ["FLOW_MODES", "MODELS", "Instance", "MotionVectorError", "flow", "read_flo", "write_flo"]
