#!/usr/bin/env python3
"""Writes the named seed files of the fuzz corpora.

Each seed pins one case and is named for it. Run from anywhere; the files go
to corpus/host_model_parser/ and corpus/process_record/ beside this script.
Inputs found by a fuzzer are added to the corpus as files of their own and
are not written here.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

FOV_IN = "1 3 576 768"
FOV_OUT = "1 2 576 768"
QBHD_IN = "1 1 1120 1472"
QBHD_OUT = "1 2 1120 1472"


def model(inputs, outputs, engine):
    lines = ["input " + s for s in inputs] + ["output " + s for s in outputs] + ["engine " + engine]
    return ("\n".join(lines) + "\n").encode()


def padded(size):
    """A valid model followed by comment lines, exactly `size` bytes long."""
    text = model([QBHD_IN], [QBHD_OUT], "zero")
    filler = size - len(text)
    line = b"#" + b"x" * 62 + b"\n"
    body = line * (filler // len(line))
    rest = filler - len(body)
    if rest:
        body += b"#" * (rest - 1) + b"\n"
    return text + body


MODEL_SEEDS = {
    # Accepted models, one per engine and per layout rule.
    "accept_fov_zero.om": model([FOV_IN, FOV_IN], [FOV_OUT], "zero"),
    "accept_qbhd_zero.om": model([QBHD_IN, QBHD_IN], [QBHD_OUT], "zero"),
    "accept_constant.om": model([FOV_IN, FOV_IN], [FOV_OUT], "constant -1.5 2e-3"),
    "accept_replay.om": model([QBHD_IN, QBHD_IN], [QBHD_OUT], "replay flow.raw"),
    "accept_dis_fast_rgb.om": model([FOV_IN, FOV_IN], [FOV_OUT], "dis fast"),
    "accept_dis_medium_gray_resized.om": model([QBHD_IN, QBHD_IN], ["1 2 280 368"], "dis medium"),
    "accept_dis_ultrafast.om": model([FOV_IN, FOV_IN], ["1 3 576 768"], "dis ultrafast"),
    "accept_no_inputs_no_outputs.om": b"engine zero\n",
    "accept_lines_in_any_order.om": b"output 1 2 576 768\nengine zero\ninput 1 3 576 768\ninput 1 3 576 768\n",
    "accept_comments_and_blank_lines.om": b"# FOV model\n\n   \n#input 0 0 0 0\ninput 1 3 576 768\n\t# indented comment\nengine zero\n",
    "accept_crlf_and_tabs.om": b"input\t1\t1\t1120\t1472\r\noutput 1 2 1120 1472\r\nengine\tzero\r\n",
    "accept_no_final_newline.om": b"input 1 1 1 1\nengine zero",
    "accept_leading_zeros.om": b"input 0001 01 0576 768\nengine zero\n",
    "accept_tensor_of_exactly_1gib.om": b"output 1 1 16384 16384\nengine zero\n",
    "accept_one_dimension_of_1gib.om": b"input 268435456 1 1 1\nengine zero\n",
    "accept_file_of_exactly_64kib.om": padded(64 * 1024),
    "accept_fov_rgb_image_inputs.om": model(["image " + FOV_IN + " 7"] * 2, [FOV_OUT], "dis fast"),
    "accept_qbhd_float_inputs.om": model(["float " + QBHD_IN] * 2, [QBHD_OUT], "zero"),
    "accept_gray_image_and_untyped_inputs.om": b"input image 1 1 4 4 0\ninput 1 3 4 4\nengine zero\n",
    # Rejected files, one per rejection class.
    "reject_empty_file.om": b"",
    "reject_only_comments.om": b"# nothing but a comment\n",
    "reject_no_engine_line.om": model([FOV_IN], [FOV_OUT], "zero").replace(b"engine zero\n", b""),
    "reject_second_engine_line.om": b"engine zero\nengine zero\n",
    "reject_unknown_keyword.om": b"inputs 1 1 1 1\nengine zero\n",
    "reject_keyword_upper_case.om": b"INPUT 1 1 1 1\nengine zero\n",
    "reject_unknown_engine.om": b"engine ones\n",
    "reject_engine_without_name.om": b"engine\n",
    "reject_shape_three_values.om": b"input 1 3 576\nengine zero\n",
    "reject_shape_five_values.om": b"input 1 3 576 768 1\nengine zero\n",
    "reject_comment_after_text.om": b"input 1 3 576 768 # rgb\nengine zero\n",
    "reject_float_input_with_format.om": b"input float 1 1 4 4 0\nengine zero\n",
    "reject_image_input_without_format.om": b"input image 1 3 4 4\nengine zero\n",
    "reject_image_input_unknown_format.om": b"input image 1 3 4 4 3\nengine zero\n",
    "reject_image_format_of_other_channels.om": b"input image 1 1 4 4 7\nengine zero\n",
    "reject_kind_of_an_output.om": b"output float 1 2 4 4\nengine zero\n",
    "reject_dimension_zero.om": b"input 1 3 0 768\nengine zero\n",
    "reject_dimension_negative.om": b"output 1 -2 576 768\nengine zero\n",
    "reject_dimension_plus_sign.om": b"input +1 3 576 768\nengine zero\n",
    "reject_dimension_not_decimal.om": b"input 0x1 3 576 768\nengine zero\n",
    "reject_dimension_fraction.om": b"input 1 3 576.0 768\nengine zero\n",
    "reject_int32_max_dimension_over_1gib.om": b"input 2147483647 1 1 1\nengine zero\n",
    "reject_dimension_above_int32.om": b"input 2147483648 1 1 1\nengine zero\n",
    "reject_dimension_eleven_digits.om": b"input 00000000001 1 1 1\nengine zero\n",
    "reject_tensor_over_1gib.om": b"output 1 1 16384 16385\nengine zero\n",
    "reject_tensor_product_overflows_int64.om": b"input 2147483647 2147483647 2147483647 2147483647\nengine zero\n",
    "reject_zero_with_argument.om": b"engine zero 1\n",
    "reject_constant_one_value.om": b"output 1 2 4 4\nengine constant 1.5\n",
    "reject_constant_infinite.om": b"output 1 2 4 4\nengine constant inf 0\n",
    "reject_constant_nan.om": b"output 1 2 4 4\nengine constant 0 nan\n",
    "reject_constant_overflows_float.om": b"output 1 2 4 4\nengine constant 1e39 0\n",
    "reject_constant_not_a_number.om": b"output 1 2 4 4\nengine constant 1.5x 0\n",
    "reject_replay_without_output.om": b"input 1 1 4 4\nengine replay flow.raw\n",
    "reject_replay_without_file.om": b"output 1 2 4 4\nengine replay\n",
    "reject_replay_two_files.om": b"output 1 2 4 4\nengine replay a.raw b.raw\n",
    "reject_dis_unknown_preset.om": model([FOV_IN, FOV_IN], [FOV_OUT], "dis slow"),
    "reject_dis_without_preset.om": model([FOV_IN, FOV_IN], [FOV_OUT], "dis"),
    "reject_dis_one_input.om": model([FOV_IN], [FOV_OUT], "dis fast"),
    "reject_dis_three_inputs.om": model([FOV_IN, FOV_IN, FOV_IN], [FOV_OUT], "dis fast"),
    "reject_dis_inputs_differ.om": model([FOV_IN, "1 3 576 767"], [FOV_OUT], "dis fast"),
    "reject_dis_inputs_batch_2.om": model(["2 3 576 768", "2 3 576 768"], [FOV_OUT], "dis fast"),
    "reject_dis_inputs_2_channels.om": model(["1 2 576 768", "1 2 576 768"], [FOV_OUT], "dis fast"),
    "reject_dis_without_output.om": model([FOV_IN, FOV_IN], [], "dis fast"),
    "reject_dis_output_one_channel.om": model([FOV_IN, FOV_IN], ["1 1 576 768"], "dis fast"),
    "reject_dis_output_batch_2.om": model([FOV_IN, FOV_IN], ["2 2 576 768"], "dis fast"),
    "reject_dis_float_inputs_3_channels.om": model(["float " + FOV_IN] * 2, [FOV_OUT], "dis fast"),
    "reject_nul_byte.om": b"input 1 1 1 1\n\0\nengine zero\n",
    "reject_nul_byte_in_comment.om": b"# a\0b\nengine zero\n",
    "reject_file_over_64kib.om": padded(64 * 1024 + 1),
    "reject_vertical_tab_is_not_blank.om": b"input\x0b1 1 1 1\nengine zero\n",
}

# Record seeds: a flag byte, then the 84-byte record (frame pointers are
# put in by the harness).
QBHD = 0x01
NULL_FRAME0 = 0x02
NULL_FRAME1 = 0x04
NULL_FLOW = 0x08
NULL_OUT = 0x10
FRESH = 0x20
REFINE = 0xC0
FOV_GEOMETRY = (768, 576, 768)
QBHD_GEOMETRY = (1472, 1120, 1472)


# The record's reserved word chooses how the harness runs the frame: its
# first byte the refinement's kernels (mod 5), its second byte's bit 0 dumps.
BEST_KERNELS, PAIRED, AVX2, AVX512, PASS_BY_PASS = 0, 1, 2, 3, 4
FILLER = 0x5A                             # best kernels, no dumps


def record(flags, geometry, algo_stat, flow_mode=1, fmt=0, kernels=None, dumps=False):
    width, height, stride = geometry
    body = struct.pack("<iii", width, height, stride)
    body += bytes(28) * 2                 # frames: pointers replaced by the harness
    body += bytes([FILLER if kernels is None else kernels, FILLER | 1 if dumps else FILLER, FILLER, FILLER])
    body += struct.pack("<iii", fmt, algo_stat, flow_mode)
    assert len(body) == 84
    return bytes([flags]) + body


def refine_record(pairs=(), block_shift=5, pixels=b"", frame1_offset=0, geometry=FOV_GEOMETRY, flags=REFINE,
                  pair_count=None, algo_stat=0, kernels=None, dumps=False):
    """A refined FOV frame and the bytes after the record: the flow is constant
    on squares of 2^block_shift pixels, square k taking pair k mod n; frame 0
    repeats `pixels`, frame 1 repeats them from `frame1_offset` on (no pixels:
    the harness's fixed frames). A pair's value is a float or 4 raw bytes."""
    tail = bytes([block_shift, len(pairs) if pair_count is None else pair_count, frame1_offset])
    for pair in pairs:
        for value in pair:
            tail += value if isinstance(value, bytes) else struct.pack("<f", value)
    return record(flags, geometry, algo_stat, 0, kernels=kernels, dumps=dumps) + tail + pixels


NAN = float("nan")
INF = float("inf")
SIGNALLING_NAN = bytes.fromhex("0100807f")
NEGATIVE_NAN = bytes.fromhex("0000c0ff")
ABOVE_4096 = bytes.fromhex("01008045")   # the float after 4096
FLT_MAX = bytes.fromhex("ffff7f7f")
# A few textured pixel patterns: lengths not a multiple of 3 rotate the colours.
PIXELS_97 = bytes((i * 37 + 11) % 256 for i in range(97))
PIXELS_45 = bytes((i * 91) % 256 for i in range(45))

RECORD_SEEDS = {
    # The running FOV instance.
    "fov_valid_flowmode1_network_flow": record(0, FOV_GEOMETRY, 0, 1),
    "fov_valid_flowmode2_geometry_only": record(0, FOV_GEOMETRY, 0, 2),
    "fov_valid_flowmode0_refined": record(REFINE, FOV_GEOMETRY, 0, 0),
    "fov_valid_flowmode7_geometry_only": record(0, FOV_GEOMETRY, 0, 7),
    "fov_valid_flowmode_negative": record(0, FOV_GEOMETRY, 0, -1),
    "fov_stride_800_accepted": record(0, (768, 576, 800), 0, 1),
    "fov_stride_below_width": record(0, (768, 576, 767), 0, 1),
    "fov_width_zero": record(0, (0, 576, 768), 0, 1),
    "fov_height_zero": record(0, (768, 0, 768), 0, 1),
    "fov_width_negative": record(0, (-768, 576, 768), 0, 1),
    "fov_width_767": record(0, (767, 576, 768), 0, 1),
    "fov_height_577": record(0, (768, 577, 768), 0, 1),
    "fov_qbhd_geometry": record(0, QBHD_GEOMETRY, 0, 1),
    "fov_null_frame0": record(NULL_FRAME0, FOV_GEOMETRY, 0, 1),
    "fov_null_frame1": record(NULL_FRAME1, FOV_GEOMETRY, 0, 1),
    "fov_null_both_frames": record(NULL_FRAME0 | NULL_FRAME1, FOV_GEOMETRY, 0, 1),
    "fov_null_flowptr_flowmode1": record(NULL_FLOW, FOV_GEOMETRY, 0, 1),
    "fov_null_flowptr_flowmode2": record(NULL_FLOW, FOV_GEOMETRY, 0, 2),
    "fov_null_flowptr_refined": record(NULL_FLOW | REFINE, FOV_GEOMETRY, 0, 0),
    "fov_null_paramout": record(NULL_OUT, FOV_GEOMETRY, 0, 1),
    "fov_algostat2_skipped": record(0, FOV_GEOMETRY, 2, 1),
    "fov_algostat_negative_skipped": record(0, FOV_GEOMETRY, -1, 1),
    "fov_algostat_qbhd_other_model": record(0, FOV_GEOMETRY, 1, 1),
    "fov_algostat_qbhd_with_qbhd_geometry": record(0, QBHD_GEOMETRY, 1, 1),
    "fov_format_int_min_logged": record(0, FOV_GEOMETRY, 0, 2, fmt=-2**31),
    "fov_stride_int_max_accepted": record(0, (768, 576, 2**31 - 1), 0, 1),
    "fov_height_negative": record(0, (768, -576, 768), 0, 1),
    "fov_geometry_all_int_min": record(0, (-2**31, -2**31, -2**31), 0, 1),
    "fov_geometry_all_int_max": record(0, (2**31 - 1, 2**31 - 1, 2**31 - 1), 0, 1),
    # The running QBHD instance.
    "qbhd_valid": record(QBHD, QBHD_GEOMETRY, 1),
    "qbhd_valid_flowmode0_ignored": record(QBHD | REFINE, QBHD_GEOMETRY, 1, 0),
    "qbhd_stride_1504": record(QBHD, (1472, 1120, 1504), 1),
    "qbhd_stride_below_width": record(QBHD, (1472, 1120, 1471), 1),
    "qbhd_width_1471": record(QBHD, (1471, 1120, 1472), 1),
    "qbhd_height_1119": record(QBHD, (1472, 1119, 1472), 1),
    "qbhd_height_zero": record(QBHD, (1472, 0, 1472), 1),
    "qbhd_fov_geometry": record(QBHD, FOV_GEOMETRY, 1),
    "qbhd_stride_int_max": record(QBHD, (1472, 1120, 2**31 - 1), 1),
    "qbhd_width_negative_stride_zero": record(QBHD, (-1472, 1120, 0), 1),
    "qbhd_null_frame0": record(QBHD | NULL_FRAME0, QBHD_GEOMETRY, 1),
    "qbhd_null_frame1": record(QBHD | NULL_FRAME1, QBHD_GEOMETRY, 1),
    "qbhd_null_flowptr": record(QBHD | NULL_FLOW, QBHD_GEOMETRY, 1),
    "qbhd_null_paramout": record(QBHD | NULL_OUT, QBHD_GEOMETRY, 1),
    "qbhd_algostat2_skipped": record(QBHD, QBHD_GEOMETRY, 2),
    "qbhd_algostat_fov_other_model": record(QBHD, QBHD_GEOMETRY, 0),
    "qbhd_algostat_fov_with_fov_geometry": record(QBHD, FOV_GEOMETRY, 0, 1),
    # An instance started from the record, run once and stopped.
    "start_fov_then_frame": record(FRESH, FOV_GEOMETRY, 0, 1),
    "start_fov_then_refined_frame": record(FRESH | REFINE, FOV_GEOMETRY, 0, 0),
    "start_fov_then_bad_geometry": record(FRESH, QBHD_GEOMETRY, 0, 1),
    "start_fov_then_null_paramout": record(FRESH | NULL_OUT, FOV_GEOMETRY, 0, 1),
    "start_qbhd_then_frame": record(FRESH | QBHD, QBHD_GEOMETRY, 1),
    "start_qbhd_then_null_frame1": record(FRESH | NULL_FRAME1, QBHD_GEOMETRY, 1),
    "start_qbhd_then_stride_1504": record(FRESH, (1472, 1120, 1504), 1),
    "start_algostat2_frame_skipped": record(FRESH, FOV_GEOMETRY, 2, 1),
    "start_algostat_negative": record(FRESH, QBHD_GEOMETRY, -1),
    "start_algostat_int_max": record(FRESH, FOV_GEOMETRY, 2**31 - 1, 1),
    "start_algostat_int_min_null_frames": record(FRESH | NULL_FRAME0 | NULL_FRAME1, FOV_GEOMETRY, -2**31, 1),
    # Refined frames of the replay instance: the network flow and the frames
    # from the bytes after the record.
    "refine_zero_flow_identical_frames": refine_record(pixels=PIXELS_45),
    "refine_constant_flow_fixed_frames": refine_record([(1.5, -0.75)]),
    "refine_flow_per_pixel_shifted_frames": refine_record([(0.25, -3.0), (7.5, 2.0), (-12.0, 0.5)], 0,
                                                          PIXELS_97, 6),
    "refine_flow_at_4096_limit": refine_record([(4096.0, -4096.0), (-4096.0, 4096.0), (0.0, 1.0)], 2, PIXELS_97, 3),
    "refine_flow_nan_per_pixel": refine_record([(NAN, 0.5), (1.0, SIGNALLING_NAN), (NEGATIVE_NAN, -2.0)], 0,
                                               PIXELS_97, 3),
    "refine_flow_infinite_blocks": refine_record([(INF, 0.0), (0.0, -INF), (2.0, 1.0)], 3),
    "refine_flow_huge_blocks": refine_record([(ABOVE_4096, 0.0), (1e30, -1e30), (FLT_MAX, 3.0), (-0.5, -4097.0)], 4,
                                             PIXELS_45, 9),
    "refine_flow_all_nan_identical_frames": refine_record([(NAN, NAN)], 5, PIXELS_45),
    "refine_pairs_cut_short": refine_record([(0.5, 0.5), (-1.0, 2.0)], 1, b"\x10\x80\xf0", pair_count=5),
    "refine_width_767_rejected": refine_record([(1.0, 1.0)], geometry=(767, 576, 768)),
    "refine_null_flowptr_nan_flow": refine_record([(NAN, INF)], flags=REFINE | NULL_FLOW),
    # A valid refined record with a null paramOut and nothing after it (85
    # bytes): the library rightly fails it with -1.
    "refine_null_paramout_fails": record(REFINE | NULL_OUT, FOV_GEOMETRY, 0, 0),
    "refine_null_frame1_rejected": refine_record([(NAN, 1.0)], pixels=PIXELS_45, flags=REFINE | NULL_FRAME1),
    "refine_algostat_qbhd_rejected": refine_record([(1.0, 1.0)], algo_stat=1),
    "refine_algostat2_skipped": refine_record([(1.0, 1.0)], algo_stat=2),
    # Refined frames on each kernel target (one the machine lacks runs the
    # best), and pass by pass.
    "refine_kernels_paired_shifted_frames": refine_record([(0.25, -3.0), (7.5, 2.0), (-12.0, 0.5)], 0, PIXELS_97, 6,
                                                          kernels=PAIRED),
    "refine_kernels_avx2_shifted_frames": refine_record([(0.25, -3.0), (7.5, 2.0), (-12.0, 0.5)], 0, PIXELS_97, 6,
                                                        kernels=AVX2),
    "refine_kernels_avx512_shifted_frames": refine_record([(0.25, -3.0), (7.5, 2.0), (-12.0, 0.5)], 0, PIXELS_97, 6,
                                                          kernels=AVX512),
    "refine_passes_one_by_one_shifted_frames": refine_record([(0.25, -3.0), (7.5, 2.0), (-12.0, 0.5)], 0, PIXELS_97,
                                                             6, kernels=PASS_BY_PASS),
    "refine_passes_one_by_one_nan_per_pixel": refine_record([(NAN, 0.5), (1.0, SIGNALLING_NAN), (NEGATIVE_NAN, -2.0)],
                                                            0, PIXELS_97, 3, kernels=PASS_BY_PASS),
    "refine_kernels_paired_huge_blocks": refine_record([(ABOVE_4096, 0.0), (1e30, -1e30), (FLT_MAX, 3.0)], 4,
                                                       PIXELS_45, 9, kernels=PAIRED),
    "fov_passes_one_by_one_refined_zero_model": record(REFINE, FOV_GEOMETRY, 0, 0, kernels=PASS_BY_PASS),
    "start_fov_then_refined_frame_paired": record(FRESH | REFINE, FOV_GEOMETRY, 0, 0, kernels=PAIRED),
    # Dumps on: a frame that passed the record's checks dumps its flow (and
    # its inputs when it ran); a rejected record dumps nothing.
    "dump_fov_network_flow": record(0, FOV_GEOMETRY, 0, 1, dumps=True),
    "dump_fov_refined_frame": refine_record([(1.5, -0.75)], 2, PIXELS_45, 5, dumps=True),
    "dump_fov_refined_pass_by_pass": refine_record([(1.5, -0.75)], 2, PIXELS_45, 5, kernels=PASS_BY_PASS,
                                                   dumps=True),
    "dump_fov_null_flowptr": record(NULL_FLOW, FOV_GEOMETRY, 0, 1, dumps=True),
    "dump_fov_stride_below_width_nothing": record(0, (768, 576, 767), 0, 1, dumps=True),
    "dump_fov_null_paramout_nothing": record(NULL_OUT, FOV_GEOMETRY, 0, 1, dumps=True),
    "dump_fov_qbhd_geometry_failed_frame": record(0, QBHD_GEOMETRY, 0, 1, dumps=True),
    "dump_qbhd_frame": record(QBHD, QBHD_GEOMETRY, 1, dumps=True),
    "dump_start_algostat2_skipped_frame": record(FRESH, FOV_GEOMETRY, 2, 1, dumps=True),
    # Shorter than a record: the rest is zero bytes.
    "short_input_empty": b"",
    "short_input_flags_only": bytes([QBHD]),
}


def write(folder, seeds):
    path = os.path.join(HERE, "corpus", folder)
    os.makedirs(path, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(path, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    write("host_model_parser", MODEL_SEEDS)
    write("process_record", RECORD_SEEDS)
