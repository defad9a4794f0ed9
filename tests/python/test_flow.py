"""motionvector.flow on real frames from an installed prefix: the flow a C
host gets, bit for bit, for both models and every flow mode, and the
refinement of a given coarse flow."""

import os
import unittest

import numpy as np

import motionvector
import support


class FlowOfARealPair(support.ScratchTest):
    @classmethod
    def setUpClass(cls):
        cls.fov = support.vtest_pair()

    def test_is_the_c_hosts_flow_for_every_fov_flow_mode(self):
        for flow_mode in motionvector.FLOW_MODES:
            with self.subTest(flow_mode=flow_mode):
                flow = motionvector.flow(*self.fov, flow_mode=flow_mode)
                self.assertEqual(flow.shape, (576, 768, 2))
                self.assertTrue(flow.flags.c_contiguous)
                self.assertSameBits(flow, self.c_flow("fov", *self.fov, flow_mode=flow_mode))

    def test_fov_flow_follows_the_people_walking(self):
        flow = motionvector.flow(*self.fov)
        self.assertTrue(np.isfinite(flow).all())
        speed = np.hypot(flow[..., 0], flow[..., 1])
        # A static camera: most of the picture stands still, a few people move.
        self.assertLess(np.median(speed), 0.2)
        self.assertGreater(speed.max(), 1.0)
        self.assertFalse(motionvector.flow(*self.fov, flow_mode=2).any(), "geometry only is all zeros")

    def test_is_the_c_hosts_flow_for_qbhd(self):
        frames = support.qbhd_pair()
        flow = motionvector.flow(*frames, model="qbhd")
        self.assertEqual(flow.shape, (1120, 1472, 2))
        self.assertGreater(np.abs(flow).max(), 0.0)
        self.assertSameBits(flow, self.c_flow("qbhd", *frames))


class RefinementOfAGivenFlow(support.ScratchTest):
    @classmethod
    def setUpClass(cls):
        cls.fov = support.vtest_pair()

    def test_is_the_c_librarys_refinement_of_that_flow(self):
        for name, given in (("smooth", support.smooth_flow()), ("zero", np.zeros((576, 768, 2), np.float32)),
                            ("large", support.smooth_flow(scale=40.0))):
            with self.subTest(given=name):
                refined = motionvector.flow(*self.fov, init_flow=given)
                root = self.replay_root(given)
                self.assertSameBits(refined, self.c_flow("fov", *self.fov, host_root=root))
                self.assertFalse(np.array_equal(refined, given), "the refinement changed nothing")

    def test_the_networks_flow_is_then_the_given_flow_itself(self):
        given = support.smooth_flow()
        self.assertSameBits(motionvector.flow(*self.fov, flow_mode=1, init_flow=given), given)

    def test_takes_any_float_array_as_float32(self):
        given = support.smooth_flow()
        as_doubles = np.asfortranarray(given.astype(np.float64))
        self.assertSameBits(motionvector.flow(*self.fov, flow_mode=1, init_flow=as_doubles), given)

    def test_leaves_no_host_root_behind(self):
        before = set(os.listdir(os.environ.get("TMPDIR", "/tmp")))
        motionvector.flow(*self.fov, init_flow=support.smooth_flow())
        after = set(os.listdir(os.environ.get("TMPDIR", "/tmp")))
        self.assertEqual({name for name in after - before if name.startswith("motionvector_")}, set())
        self.assertNotIn("NPU_HOST_ROOT", os.environ)


if __name__ == "__main__":
    unittest.main()
