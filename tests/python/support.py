"""What the Python package's tests share: the paths the suite hands over, a
scratch folder per test, the C program that runs a pair as a C host does,
and comparisons bit for bit."""

import os
import shutil
import subprocess
import tempfile
import unittest

import numpy as np

import png_frames

# Set by run_python_test.cmake.
SCRATCH = os.environ["MV_TEST_SCRATCH"]
DATA = os.environ["MV_TEST_DATA"]
C_FLOW = os.environ["MV_TEST_C_FLOW"]            # flow_of_raw_frames, of the build tree
BUILD_HOST_ROOT = os.environ["MV_TEST_BUILD_HOST_ROOT"]
PREFIX = os.environ["MV_TEST_PREFIX"]            # the installed prefix, moved after its install

FOV_SHAPE = (576, 768, 3)
QBHD_SHAPE = (1120, 1472)


def vtest_pair():
    """Frames 100 and 101 of vtest.avi, as H x W x 3 RGB."""
    return tuple(png_frames.read_png(os.path.join(DATA, "vtest", name))
                 for name in ("frame_0100.png", "frame_0101.png"))


def gray(frame):
    """A gray frame from an RGB one, by integer luma weights."""
    weights = np.array([77, 150, 29], dtype=np.uint32)
    return ((frame.astype(np.uint32) @ weights + 128) >> 8).astype(np.uint8)


def qbhd_pair():
    """Two gray frames of the QBHD model's size: the vtest pair, tiled."""
    first, second = vtest_pair()
    def tile(frame):
        plane = gray(frame)
        return np.ascontiguousarray(np.tile(plane, (2, 2))[:QBHD_SHAPE[0], :QBHD_SHAPE[1]])
    return tile(first), tile(second)


def smooth_flow(height=576, width=768, scale=3.0):
    """A smooth, everywhere different flow field: a coarse flow to refine."""
    y, x = np.mgrid[0:height, 0:width].astype(np.float32)
    u = scale * np.sin(x / 97.0 + y / 151.0) + 0.25
    v = scale * np.cos(x / 173.0 - y / 89.0) - 0.5
    return np.stack([u, v], axis=2).astype(np.float32)


class ScratchTest(unittest.TestCase):
    """A test with a fresh folder of its own, kept only when it fails."""

    def setUp(self):
        os.makedirs(SCRATCH, exist_ok=True)
        self.scratch = tempfile.mkdtemp(prefix=self.id().rsplit(".", 1)[-1] + ".", dir=SCRATCH)

    def tearDown(self):
        outcome = getattr(self, "_outcome", None)
        failed = outcome is not None and not outcome.success
        if not failed:
            shutil.rmtree(self.scratch, ignore_errors=True)

    def assertSameBits(self, actual, expected):
        self.assertEqual(actual.dtype, np.float32)
        self.assertEqual(actual.shape, expected.shape)
        different = np.flatnonzero(actual.view(np.uint32) != expected.astype(np.float32).view(np.uint32))
        if different.size:
            first = different[0]
            self.fail(f"{different.size} values differ; the first at {np.unravel_index(first, actual.shape)}: "
                      f"{actual.flat[first]!r} against {expected.flat[first]!r}")

    def c_flow(self, model, frame0, frame1, flow_mode=0, host_root=BUILD_HOST_ROOT):
        """The flow of the pair as a C host gets it, as H x W x 2."""
        paths = [os.path.join(self.scratch, name) for name in ("c0.raw", "c1.raw", "c_flow.raw")]
        frame0.tofile(paths[0])
        frame1.tofile(paths[1])
        environment = dict(os.environ, NPU_HOST_ROOT=host_root, HILOG_HOST_LEVEL="error")
        run = subprocess.run([C_FLOW, model, str(flow_mode)] + paths, env=environment,
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        height, width = frame0.shape[:2]
        planes = np.fromfile(paths[2], dtype=np.float32).reshape(2, height, width)
        return np.ascontiguousarray(planes.transpose(1, 2, 0))

    def replay_root(self, flow):
        """A host root by hand whose FOV model replays `flow` (H x W x 2) as
        the network's output, for the C side of a comparison."""
        root = tempfile.mkdtemp(prefix="replay-root.", dir=self.scratch)
        folder = os.path.join(root, "vendor/etc/camera/cnnmodel/motionvector")
        os.makedirs(folder)
        with open(os.path.join(folder, "MotionVector_fov.om"), "w") as stream:
            stream.write("input image 1 3 576 768 7\ninput image 1 3 576 768 7\n"
                         "output 1 2 576 768\nengine replay given.raw\n")
        np.ascontiguousarray(np.moveaxis(flow.astype(np.float32), 2, 0)).tofile(os.path.join(folder, "given.raw"))
        return root
