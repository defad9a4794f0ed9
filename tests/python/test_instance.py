"""motionvector.Instance: one instance for many pairs, as a context manager,
one frame at a time across threads; arrays the library cannot take are
refused before it is called."""

import threading
import unittest
from unittest import mock

import numpy as np

import motionvector
import support
from motionvector import _instance


class ManyPairsOnOneInstance(support.ScratchTest):
    @classmethod
    def setUpClass(cls):
        cls.first, cls.second = support.vtest_pair()

    def test_gives_each_pair_the_flow_it_gets_alone(self):
        pairs = [(self.first, self.second), (self.second, self.first), (self.first, self.first)]
        with motionvector.Instance("fov") as instance:
            self.assertEqual(instance.model, "fov")
            flows = [instance.flow(a, b) for a, b in pairs]
        for (a, b), flow in zip(pairs, flows):
            self.assertSameBits(flow, motionvector.flow(a, b))
        self.assertFalse(np.array_equal(flows[0], flows[1]))

    def test_refines_each_pairs_own_given_flow(self):
        givens = [support.smooth_flow(), support.smooth_flow(scale=-2.0)]
        with motionvector.Instance("fov", init_flow=True) as instance:
            flows = [instance.flow(self.first, self.second, init_flow=given) for given in givens]
            with self.assertRaisesRegex(ValueError, "pass init_flow"):
                instance.flow(self.first, self.second)
        for given, flow in zip(givens, flows):
            self.assertSameBits(flow, motionvector.flow(self.first, self.second, init_flow=given))

    def test_is_closed_after_its_block_and_close_may_come_twice(self):
        with motionvector.Instance("fov", flow_mode=1) as instance:
            instance.flow(self.first, self.second)
        with self.assertRaisesRegex(ValueError, "closed"):
            instance.flow(self.first, self.second)
        instance.close()
        other = motionvector.Instance("fov")
        other.close()
        other.close()

    def test_runs_one_frame_at_a_time_for_several_threads(self):
        # The library skips a frame that comes while another of the same
        # instance runs; the instance must wait instead, or a flow is lost.
        expected = motionvector.flow(self.first, self.second)
        results = []
        with motionvector.Instance("fov") as instance:
            def run():
                results.append(instance.flow(self.first, self.second))
            threads = [threading.Thread(target=run) for _ in range(4)]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join()
        self.assertEqual(len(results), 4)
        for flow in results:
            self.assertSameBits(flow, expected)

    def test_separate_instances_run_on_separate_threads(self):
        pairs = [(self.first, self.second), (self.second, self.first)]
        expected = [motionvector.flow(a, b, init_flow=support.smooth_flow()) for a, b in pairs]
        results = [None, None]

        def run(index):
            with motionvector.Instance("fov", init_flow=True) as instance:
                results[index] = instance.flow(*pairs[index], init_flow=support.smooth_flow())
        threads = [threading.Thread(target=run, args=(index,)) for index in range(2)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        for flow, reference in zip(results, expected):
            self.assertSameBits(flow, reference)


def _library_must_not_be_called():
    raise AssertionError("the library was called")


class RefusedBeforeTheLibrary(unittest.TestCase):
    fov = np.zeros(support.FOV_SHAPE, np.uint8)
    qbhd = np.zeros(support.QBHD_SHAPE, np.uint8)
    coarse = np.zeros((576, 768, 2), np.float32)

    CASES = [
        # what, call, error, message
        ("unknown model", lambda t: motionvector.flow(t.fov, t.fov, model="hd"), ValueError, "fov, qbhd"),
        ("float frame", lambda t: motionvector.flow(t.fov.astype(np.float32), t.fov), TypeError, "uint8"),
        ("list frame", lambda t: motionvector.flow(t.fov.tolist(), t.fov), TypeError, "uint8"),
        ("small frame", lambda t: motionvector.flow(t.fov, t.fov[:100]), ValueError, "frame1 is 100 x 768 x 3"),
        ("gray frame to fov", lambda t: motionvector.flow(t.fov[..., 0], t.fov[..., 0]), ValueError,
         "takes 576 x 768 x 3 RGB"),
        ("rgb frame to qbhd", lambda t: motionvector.flow(t.fov, t.fov, model="qbhd"), ValueError,
         "takes 1120 x 1472 gray"),
        ("flow mode 3", lambda t: motionvector.flow(t.fov, t.fov, flow_mode=3), ValueError, "flow_mode must be"),
        ("flow mode True", lambda t: motionvector.flow(t.fov, t.fov, flow_mode=True), ValueError,
         "flow_mode must be"),
        ("qbhd flow mode", lambda t: motionvector.flow(t.qbhd, t.qbhd, model="qbhd", flow_mode=1), ValueError,
         "no flow modes"),
        ("qbhd init flow", lambda t: motionvector.flow(t.qbhd, t.qbhd, model="qbhd", init_flow=t.coarse),
         ValueError, "for the fov model"),
        ("init flow shape", lambda t: motionvector.flow(t.fov, t.fov, init_flow=t.coarse[:, :, :1]), ValueError,
         "init_flow is 576 x 768 x 1"),
        ("init flow of integers", lambda t: motionvector.flow(t.fov, t.fov, init_flow=np.zeros((576, 768, 2), int)),
         TypeError, "floats"),
        ("init flow with nan", lambda t: motionvector.flow(t.fov, t.fov, init_flow=_with(t.coarse, 5, 7, np.nan)),
         ValueError, r"pixel \(7, 5\)"),
        ("init flow unknown", lambda t: motionvector.flow(t.fov, t.fov, init_flow=_with(t.coarse, 0, 1, 1e9)),
         ValueError, r"unknown or non-finite vector at pixel \(1, 0\)"),
    ]

    def test_each_case_raises_without_calling_the_library(self):
        for what, call, error, message in self.CASES:
            with self.subTest(what), mock.patch.object(_instance, "library", _library_must_not_be_called):
                with self.assertRaisesRegex(error, message):
                    call(self)

    def test_an_instance_refuses_frames_and_flows_before_the_library(self):
        with motionvector.Instance("fov") as instance:
            with mock.patch.object(_instance, "library", _library_must_not_be_called):
                with self.assertRaisesRegex(ValueError, "frame0 is 576 x 767 x 3"):
                    instance.flow(self.fov[:, 1:], self.fov)
                with self.assertRaisesRegex(ValueError, "needs an instance made with init_flow=True"):
                    instance.flow(self.fov, self.fov, init_flow=self.coarse)
        with motionvector.Instance("fov", init_flow=True) as instance:
            with mock.patch.object(_instance, "library", _library_must_not_be_called):
                with self.assertRaisesRegex(ValueError, "init_flow is 575 x 768 x 2; the fov model's flow is 576 x 768 x 2"):
                    instance.flow(self.fov, self.fov, init_flow=self.coarse[:-1])

    def test_frames_that_are_views_are_read_as_their_values(self):
        # A view with strides of its own is copied, not read as if contiguous.
        wide = np.zeros((576, 768 * 2, 3), np.uint8)
        wide[:, ::2] = support.vtest_pair()[0]
        first, second = support.vtest_pair()
        self.assertTrue(np.array_equal(motionvector.flow(wide[:, ::2], second, flow_mode=1),
                                       motionvector.flow(first, second, flow_mode=1)))


def _with(array, y, x, value):
    changed = array.copy()
    changed[y, x, 1] = value
    return changed


if __name__ == "__main__":
    unittest.main()
