"""The library's failures as MotionVectorError, with the result code and the
Error lines of the failed call; a library that cannot be loaded."""

import os
import shutil
import subprocess
import sys
import unittest

import numpy as np

import motionvector
import support

HOST_ROOT = os.path.join(support.PREFIX, "share/motionvector/hostroot")


class StartFailures(support.ScratchTest):
    frames = np.zeros(support.FOV_SHAPE, np.uint8)

    def test_a_missing_model_file_fails_the_start_with_its_lines(self):
        empty_root = os.path.join(self.scratch, "empty-root")
        os.makedirs(empty_root)
        os.environ["NPU_HOST_ROOT"] = empty_root
        try:
            for start in (lambda: motionvector.flow(self.frames, self.frames),
                          lambda: motionvector.Instance("qbhd")):
                with self.subTest(start=start), self.assertRaises(motionvector.MotionVectorError) as caught:
                    start()
                error = caught.exception
                self.assertEqual((error.function, error.code), ("StartMotionVector", -1))
                self.assertEqual(error.line, "failed to init MotionVector")
                self.assertEqual(error.lines[-3:], ["LoadModel ModelManager_loadFromModelDescriptions failed! ret=-4",
                                                    "OnInit fail ret=-1", "failed to init MotionVector"])
                self.assertRegex(error.lines[0], "^npu_host: cannot load model 'MvModel': " + empty_root +
                                 "/vendor/etc/camera/cnnmodel/motionvector/MotionVector_(fov|qbhd).om: cannot be read$")
                self.assertTrue(str(error).startswith("StartMotionVector returned -1: npu_host: cannot load"))
        finally:
            del os.environ["NPU_HOST_ROOT"]
        # Nothing of the failed starts is left in the way of the next.
        self.assertEqual(motionvector.flow(self.frames, self.frames).shape, (576, 768, 2))

    def test_without_any_host_root_the_error_names_npu_host_root(self):
        self.assertNotIn("NPU_HOST_ROOT", os.environ)
        os.rename(HOST_ROOT, HOST_ROOT + ".away")
        try:
            with self.assertRaises(motionvector.MotionVectorError) as caught:
                motionvector.flow(self.frames, self.frames)
        finally:
            os.rename(HOST_ROOT + ".away", HOST_ROOT)
        self.assertIn("(no host root: NPU_HOST_ROOT is not set, and there is no " + HOST_ROOT + ")",
                      caught.exception.lines[0])
        self.assertEqual(caught.exception.line, "failed to init MotionVector")


class FrameFailures(support.ScratchTest):
    def test_a_failed_frame_raises_and_the_next_frame_runs(self):
        first, second = support.vtest_pair()
        with motionvector.Instance("fov", init_flow=True) as instance:
            # A replayed flow shorter than the network's output fails the run.
            write_flow = instance._root.write_flow
            instance._root.write_flow = lambda planes: write_flow(planes[:, :10])
            with self.assertRaises(motionvector.MotionVectorError) as caught:
                instance.flow(first, second, init_flow=support.smooth_flow())
            error = caught.exception
            self.assertEqual((error.function, error.code), ("ProcessMotionVector", -1))
            self.assertRegex(error.lines[0], "^npu_host: run of model 'MvModel' failed: replay: .*init_flow.raw holds "
                             "61440 bytes, the output needs 3538944$")
            self.assertEqual(error.line, error.lines[-1])
            self.assertGreater(len(error.lines), 1, "the library's own Error lines")
            instance._root.write_flow = write_flow
            given = support.smooth_flow()
            self.assertSameBits(instance.flow(first, second, init_flow=given),
                                motionvector.flow(first, second, init_flow=given))


class LibraryThatCannotBeLoaded(support.ScratchTest):
    def test_is_an_os_error_naming_it_and_the_flo_helpers_still_work(self):
        # A copy of the package whose library is not where it looks.
        package = os.path.dirname(motionvector.__file__)
        copy = os.path.join(self.scratch, "site", "motionvector")
        shutil.copytree(package, copy, ignore=shutil.ignore_patterns("__pycache__"))
        with open(os.path.join(copy, "_install_paths.py"), "a") as stream:
            stream.write('LIBRARY = "nowhere/libmotionvector.so"\n')
        script = ("import numpy, motionvector\n"
                  "flow = numpy.ones((2, 3, 2), numpy.float32)\n"
                  "motionvector.write_flo('x.flo', flow)\n"
                  "assert (motionvector.read_flo('x.flo') == flow).all()\n"
                  "motionvector.flow(numpy.zeros((576, 768, 3), numpy.uint8), numpy.zeros((576, 768, 3), numpy.uint8))\n")
        run = subprocess.run([sys.executable, "-c", script], cwd=self.scratch, capture_output=True, text=True,
                             env=dict(os.environ, PYTHONPATH=os.path.dirname(copy)))
        self.assertNotEqual(run.returncode, 0)
        self.assertRegex(run.stderr, r"OSError: motionvector: cannot load the library [^\n]*/nowhere/libmotionvector\.so")


if __name__ == "__main__":
    unittest.main()
