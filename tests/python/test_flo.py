"""motionvector.read_flo and write_flo: the Middlebury layout byte for byte,
and every malformed file refused with its reason."""

import os
import struct
import unittest

import numpy as np

import motionvector
import support


class FloFiles(support.ScratchTest):
    def path(self, name):
        return os.path.join(self.scratch, name)

    def test_writes_the_middlebury_layout_and_reads_it_back_bit_for_bit(self):
        flow = np.array([[[1.5, -2.0], [0.0, -0.0], [np.inf, 1e9]],
                         [[3.25, 4.0], [np.nan, 5.0], [-7.5, 1e-30]]], dtype=np.float32)
        motionvector.write_flo(self.path("a.flo"), flow)
        with open(self.path("a.flo"), "rb") as stream:
            data = stream.read()
        expected = b"PIEH" + struct.pack("<ii", 3, 2) + b"".join(struct.pack("<ff", *pixel)
                                                                 for row in flow for pixel in row)
        self.assertEqual(data, expected)
        back = motionvector.read_flo(self.path("a.flo"))
        self.assertEqual(back.shape, (2, 3, 2))
        self.assertTrue(back.flags.writeable)
        self.assertSameBits(back, flow)
        self.assertEqual(os.listdir(self.scratch), ["a.flo"], "no temporary file is left")

    def test_writes_doubles_as_floats_and_replaces_a_file_whole(self):
        motionvector.write_flo(self.path("b.flo"), np.zeros((50, 60, 2), np.float32))
        flow = support.smooth_flow(4, 5).astype(np.float64)
        motionvector.write_flo(self.path("b.flo"), flow)
        self.assertSameBits(motionvector.read_flo(self.path("b.flo")), flow.astype(np.float32))
        self.assertEqual(os.path.getsize(self.path("b.flo")), 12 + 4 * 5 * 8)

    def test_refuses_arrays_that_are_not_flows_and_writes_nothing(self):
        for what, array, error, message in (
                ("two channels missing", np.zeros((4, 5)), ValueError, "H x W x 2, not 4 x 5"),
                ("three channels", np.zeros((4, 5, 3)), ValueError, "not 4 x 5 x 3"),
                ("empty", np.zeros((0, 5, 2)), ValueError, "not 0 x 5 x 2"),
                ("integers", np.zeros((4, 5, 2), np.int32), TypeError, "floats, not int32")):
            with self.subTest(what), self.assertRaisesRegex(error, message):
                motionvector.write_flo(self.path("c.flo"), array)
        self.assertEqual(os.listdir(self.scratch), [])

    def test_refuses_malformed_files_with_their_reason(self):
        body = np.zeros(2 * 3 * 2, "<f4").tobytes()
        header = b"PIEH" + struct.pack("<ii", 3, 2)
        for name, data, message in (
                ("empty", b"", "too short for a .flo header \\(0 bytes\\)"),
                ("short header", b"PIEH\x03\x00", "too short for a .flo header \\(6 bytes\\)"),
                ("wrong tag", b"PIEJ" + header[4:] + body, "not a .flo file"),
                ("zero width", b"PIEH" + struct.pack("<ii", 0, 2), "declares an empty flow of 0x2"),
                ("negative height", b"PIEH" + struct.pack("<ii", 3, -1), "declares an empty flow of 3x-1"),
                ("oversized", b"PIEH" + struct.pack("<ii", 100000, 100000), "declares 100000x100000 vectors, above the limit of 64 million"),
                ("cut short", header + body[:-1], "holds 59 bytes, a 3x2 flow takes 60 \\(the file is cut short\\)"),
                ("too long", header + body + b"\x00", "holds more than the 60 bytes a 3x2 flow takes")):
            with self.subTest(name):
                path = self.path(name.replace(" ", "_") + ".flo")
                with open(path, "wb") as stream:
                    stream.write(data)
                with self.assertRaisesRegex(ValueError, "^" + path + ": " + message):
                    motionvector.read_flo(path)

    def test_reads_a_flow_the_library_wrote_for_a_real_pair(self):
        flow = motionvector.flow(*support.vtest_pair())
        motionvector.write_flo(self.path("vtest.flo"), flow)
        self.assertSameBits(motionvector.read_flo(self.path("vtest.flo")), flow)


if __name__ == "__main__":
    unittest.main()
