"""A host root of its own for a given initial flow, as the host tool's
--init-flow makes one: its FOV model file names the runtime stand-in's replay
engine, whose output (the network's flow) is read from a file beside it on
every run, so the refinement starts from the caller's flow while the library
is still driven through its three functions alone."""

import contextlib
import os
import shutil
import tempfile
import threading

# The device path the library opens, and the file the model replays.
FOV_MODEL_DEVICE_PATH = "vendor/etc/camera/cnnmodel/motionvector/MotionVector_fov.om"
REPLAY_FILE = "init_flow.raw"

# Every start of an instance holds this lock: the runtime reads NPU_HOST_ROOT
# when the model is loaded, and a replay root is handed over through it.
start_lock = threading.Lock()


class ReplayRoot:
    def __init__(self, model):
        self.path = tempfile.mkdtemp(prefix="motionvector_")
        try:
            model_file = os.path.join(self.path, FOV_MODEL_DEVICE_PATH)
            os.makedirs(os.path.dirname(model_file))
            shape = f"1 3 {model.height} {model.width}"
            with open(model_file, "w") as stream:
                stream.write("# FOV model of the motionvector package: the network's flow is the caller's\n"
                             f"input image {shape} 7\n"
                             f"input image {shape} 7\n"
                             f"output 1 2 {model.height} {model.width}\n"
                             f"engine replay {REPLAY_FILE}\n")
            self._flow_file = os.path.join(os.path.dirname(model_file), REPLAY_FILE)
        except BaseException:
            self.remove()
            raise

    def write_flow(self, planes):
        """The flow the next run replays: the planes' bytes as they are."""
        temporary = self._flow_file + ".part"
        with open(temporary, "wb") as stream:
            stream.write(planes.tobytes())
        os.replace(temporary, self._flow_file)

    @contextlib.contextmanager
    def as_host_root(self):
        """NPU_HOST_ROOT names this root for the duration (hold start_lock)."""
        previous = os.environ.get("NPU_HOST_ROOT")
        os.environ["NPU_HOST_ROOT"] = self.path
        try:
            yield
        finally:
            if previous is None:
                del os.environ["NPU_HOST_ROOT"]
            else:
                os.environ["NPU_HOST_ROOT"] = previous

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)
