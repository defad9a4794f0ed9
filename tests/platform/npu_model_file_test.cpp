// The host model file parser: accepted files and every kind of rejection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <ostream>
#include <string>
#include <vector>

#include "npu/host_model_file.h"
#include "npu/npu_host.h"

namespace {

using npu_host::EngineKind;
using npu_host::ParseHostModel;
using npu_host::ParseResult;

// Joins the shapes as bracketed groups in list order, so {1, 3, 8, 8} and {1, 2, 4, 6} give "[1 3
// 8 8][1 2 4 6]". Comparing two such strings checks count, order and values at once, and a failure
// prints both lists readably. An empty list gives an empty string.
std::string ShapesText(const std::vector<ORNU_TensorShape> &shapes)
{
    std::string text;
    for (const ORNU_TensorShape &s : shapes) {
        text += "[" + std::to_string(s.n) + " " + std::to_string(s.c) + " " + std::to_string(s.h) + " " +
                std::to_string(s.w) + "]";
    }
    return text;
}

// The inputs' types, one word each: "any", "float" or "image<FORMAT>".
std::string TypesText(const std::vector<npu_host::InputType> &types)
{
    std::string text;
    for (const npu_host::InputType &type : types) {
        // The separator goes before a word, and not before the first, so the text has no leading
        // or trailing space. The expected strings are compared exactly and rely on this.
        text += text.empty() ? "" : " ";
        switch (type.kind) {
            case npu_host::InputKind::Any: text += "any"; break;
            case npu_host::InputKind::Float: text += "float"; break;
            // The format is printed as a number, so an input line that spells it "007" still
            // yields "image7".
            case npu_host::InputKind::Image: text += "image" + std::to_string(type.format); break;
        }
    }
    return text;
}

// One accepted text with the result it must parse to. The name also becomes the test's name, so it
// has to be unique and made of letters, digits and underscores.
struct GoodFile {
    const char *name;
    std::string text;
    std::vector<ORNU_TensorShape> inputs;
    std::vector<ORNU_TensorShape> outputs;
    EngineKind engine;
    // Compared for a constant engine; the rows of other engines leave both at 0.
    float u, v;
    // Compared for the replay and dis engines, and left empty for zero and constant.
    std::string argument;   // replay file or dis preset
    std::string types;      // TypesText of the inputs
};

// Accepted texts, several of them at a limit. The largest tensor has 268435456 elements, which at
// four bytes each is exactly 1073741824 bytes; one element more is a row of BadFiles. Leading
// zeros are allowed, so "0001" reads as 1. In the row with the engine line first, replay precedes
// the output it needs, so the parser can check an engine against the tensors only once the whole
// text is read.
std::vector<GoodFile> GoodFiles()
{
    return {
        {"fov_with_comments_and_blanks",
         "# FOV\n\n   # indented comment\ninput 1 3 576 768\ninput 1 3 576 768\n\noutput 1 2 576 768\nengine dis fast\n",
         {{1, 3, 576, 768}, {1, 3, 576, 768}}, {{1, 2, 576, 768}}, EngineKind::Dis, 0, 0, "fast", "any any"},
        {"tabs_crlf_and_no_final_newline", "input\t1\t1\t4\t6\r\noutput 1 2 4 6 \r\n\tengine  zero\r",
         {{1, 1, 4, 6}}, {{1, 2, 4, 6}}, EngineKind::Zero, 0, 0, "", "any"},
        {"no_tensors_at_all", "engine zero\n", {}, {}, EngineKind::Zero, 0, 0, "", ""},
        {"constant_with_signs_and_exponent", "output 2 3 5 7\nengine constant -1.5 2e-3\n", {}, {{2, 3, 5, 7}},
         EngineKind::Constant, -1.5f, 2e-3f, "", ""},
        {"engine_line_first_and_kinds_interleaved",
         "engine replay flow.raw\noutput 1 2 8 8\ninput 1 1 8 8\noutput 1 4 2 2\ninput 1 1 9 9\n",
         {{1, 1, 8, 8}, {1, 1, 9, 9}}, {{1, 2, 8, 8}, {1, 4, 2, 2}}, EngineKind::Replay, 0, 0, "flow.raw", "any any"},
        {"dis_gray_float_inputs_ultrafast", "input 1 1 32 48\ninput 1 1 32 48\noutput 1 2 16 24\nengine dis ultrafast\n",
         {{1, 1, 32, 48}, {1, 1, 32, 48}}, {{1, 2, 16, 24}}, EngineKind::Dis, 0, 0, "ultrafast", "any any"},
        {"dis_medium_with_extra_output",
         "input 1 3 8 8\ninput 1 3 8 8\noutput 1 3 8 8\noutput 2 1 1 1\nengine dis medium\n",
         {{1, 3, 8, 8}, {1, 3, 8, 8}}, {{1, 3, 8, 8}, {2, 1, 1, 1}}, EngineKind::Dis, 0, 0, "medium", "any any"},
        {"largest_tensor_and_leading_zeros", "input 1 1 1 268435456\noutput 0001 2 1 1\nengine zero\n",
         {{1, 1, 1, 268435456}}, {{1, 2, 1, 1}}, EngineKind::Zero, 0, 0, "", "any"},
        {"fov_rgb_image_inputs",
         "input image 1 3 576 768 7\ninput image 1 3 576 768 7\noutput 1 2 576 768\nengine dis fast\n",
         {{1, 3, 576, 768}, {1, 3, 576, 768}}, {{1, 2, 576, 768}}, EngineKind::Dis, 0, 0, "fast", "image7 image7"},
        {"qbhd_float_inputs",
         "input float 1 1 1120 1472\ninput float 1 1 1120 1472\noutput 1 2 1120 1472\nengine zero\n",
         {{1, 1, 1120, 1472}, {1, 1, 1120, 1472}}, {{1, 2, 1120, 1472}}, EngineKind::Zero, 0, 0, "",
         "float float"},
        {"every_input_type_with_tabs",
         "input\tfloat 2 3 4 5\ninput image\t1 1 4 5 0\ninput 1 3 4 5\ninput image 1 3 4 5 007\nengine zero\n",
         {{2, 3, 4, 5}, {1, 1, 4, 5}, {1, 3, 4, 5}, {1, 3, 4, 5}}, {}, EngineKind::Zero, 0, 0, "",
         "float image0 any image7"},
    };
}

// GoogleTest finds this overload through the parameter's namespace and prints the row's name in
// its messages. Without it the struct would be shown as raw bytes.
void PrintTo(const GoodFile &c, std::ostream *os)
{
    *os << c.name;
}

class GoodModelFile : public testing::TestWithParam<GoodFile> {};

// Parses one row's text and compares shapes, input types and engine with the row. Shapes and types
// go through ShapesText and TypesText, so a difference shows as two short strings.
TEST_P(GoodModelFile, ParsesShapesInOrderAndTheEngine)
{
    const GoodFile &file = GetParam();
    ParseResult result = ParseHostModel(file.text);
    // Fatal, because the model compared below means something only after a successful parse.
    ASSERT_TRUE(result.ok) << "line " << result.line << ": " << result.error;
    EXPECT_TRUE(result.error.empty());
    EXPECT_EQ(ShapesText(result.model.inputs), ShapesText(file.inputs));
    EXPECT_EQ(ShapesText(result.model.outputs), ShapesText(file.outputs));
    EXPECT_EQ(TypesText(result.model.inputTypes), file.types);
    EXPECT_EQ(result.model.engine.kind, file.engine);
    // Chosen by the expected engine, not the parsed one. The kind check above is not fatal, so
    // after a wrong kind this still compares the fields the row asks for.
    switch (file.engine) {
        case EngineKind::Constant:
            // An exact comparison of floats: the text "2e-3" has to give the same float as the
            // literal 2e-3f, with no tolerance for a rounding difference.
            EXPECT_EQ(result.model.engine.u, file.u);
            EXPECT_EQ(result.model.engine.v, file.v);
            break;
        case EngineKind::Replay:
            EXPECT_EQ(result.model.engine.file, file.argument);
            break;
        case EngineKind::Dis:
            EXPECT_EQ(result.model.engine.preset, file.argument);
            break;
        case EngineKind::Zero:
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, GoodModelFile, testing::ValuesIn(GoodFiles()),
                         [](const testing::TestParamInfo<GoodFile> &info) { return info.param.name; });

// One rejected text with the place and wording of its error. Lines count from 1.
struct BadFile {
    const char *name;
    std::string text;
    int line;              // where the error is reported (0: the file as a whole)
    // Matched as a substring, so a row can pin a whole phrase or just the telling part, such as
    // "got 8".
    const char *message;   // a part of the error text
};

const char kIo[] = "input 1 1 8 8\ninput 1 1 8 8\noutput 1 2 8 8\n";

// Rejected texts. A '#' after values starts no comment: "1 1 2 2 # two by two" counts as eight
// values. Errors in how an engine fits the tensors are reported at the engine line, even when a
// tensor line is the cause. The NUL row passes its length, 12 + 3 = 15 characters, because a
// string built from the bare literal would end at the NUL and lose the byte under test. The last
// row holds 13 + 65536 + 1 = 65550 bytes, past the limit of 65536.
std::vector<BadFile> BadFiles()
{
    // A std::string, since two character arrays cannot be joined with + in the rows below.
    const std::string io = kIo;
    return {
        {"empty_file", "", 0, "no engine line"},
        {"only_comments", "# nothing\n\n", 0, "no engine line"},
        {"missing_engine", "input 1 1 2 2\noutput 1 2 2 2\n", 0, "no engine line"},
        {"unknown_keyword", "input 1 1 2 2\ninputs 1 1 2 2\nengine zero\n", 2, "unknown keyword 'inputs'"},
        {"keyword_in_capitals", "Input 1 1 2 2\nengine zero\n", 1, "unknown keyword 'Input'"},
        {"three_values", "input 1 1 2\nengine zero\n", 1, "needs four values N C H W, got 3"},
        {"five_values", "output 1 1 2 2 2\nengine zero\n", 1, "needs four values N C H W, got 5"},
        {"trailing_comment_is_a_value", "input 1 1 2 2 # two by two\nengine zero\n", 1, "got 8"},
        {"zero_value", "input 1 0 2 2\nengine zero\n", 1, "'0' is not a positive integer"},
        {"negative_value", "output 1 1 -2 2\nengine zero\n", 1, "'-2' is not a positive integer"},
        {"plus_sign", "input +1 1 2 2\nengine zero\n", 1, "'+1' is not a positive integer"},
        {"fraction", "input 1 1 2.5 2\nengine zero\n", 1, "'2.5' is not a positive integer"},
        {"hexadecimal", "input 1 1 0x10 2\nengine zero\n", 1, "'0x10' is not a positive integer"},
        {"word", "input 1 one 2 2\nengine zero\n", 1, "'one' is not a positive integer"},
        {"beyond_int32", "input 1 1 2147483648 1\nengine zero\n", 1, "'2147483648' is not a positive integer"},
        {"eleven_digits", "input 1 1 1 00000000001\nengine zero\n", 1, "is not a positive integer"},
        {"tensor_over_one_gib", "input 1 1 1 268435457\nengine zero\n", 1, "larger than 1073741824 bytes"},
        {"dims_whose_product_overflows", "output 2147483647 2147483647 2147483647 2147483647\nengine zero\n", 1,
         "larger than"},
        {"engine_without_name", "engine\n", 1, "engine needs a name"},
        {"second_engine_line", "engine zero\nengine zero\n", 2, "second engine line (the first is line 1)"},
        {"unknown_engine", "engine ones\n", 1, "unknown engine 'ones'"},
        {"zero_with_argument", "engine zero 0\n", 1, "engine zero takes 0 argument(s), got 1"},
        {"constant_one_value", "engine constant 1\n", 1, "engine constant takes 2 argument(s), got 1"},
        {"constant_three_values", "engine constant 1 2 3\n", 1, "got 3"},
        {"constant_not_a_number", "engine constant 1 x\n", 1, "constant needs two finite numbers"},
        {"constant_trailing_garbage", "engine constant 1.0f 2\n", 1, "constant needs two finite numbers"},
        {"constant_nan", "engine constant nan 0\n", 1, "constant needs two finite numbers"},
        {"constant_infinite", "engine constant 0 inf\n", 1, "constant needs two finite numbers"},
        {"constant_out_of_float_range", "engine constant 1e60 0\n", 1, "constant needs two finite numbers"},
        {"replay_without_file", "output 1 2 2 2\nengine replay\n", 2, "engine replay takes 1 argument(s), got 0"},
        {"replay_two_files", "output 1 2 2 2\nengine replay a b\n", 2, "got 2"},
        {"replay_without_output", "input 1 1 2 2\nengine replay flow.raw\n", 2, "replay needs an output"},
        {"dis_without_preset", io + "engine dis\n", 4, "engine dis takes 1 argument(s), got 0"},
        {"dis_unknown_preset", io + "engine dis slow\n", 4, "unknown dis preset 'slow'"},
        {"dis_one_input", "input 1 1 8 8\noutput 1 2 8 8\nengine dis fast\n", 3, "dis needs two inputs, the model has 1"},
        {"dis_three_inputs", io + "input 1 1 8 8\nengine dis fast\n", 5, "dis needs two inputs, the model has 3"},
        {"dis_inputs_of_other_widths", "input 1 1 8 8\ninput 1 1 8 9\noutput 1 2 8 8\nengine dis fast\n", 4,
         "same shape with N 1"},
        {"dis_batch_of_two", "input 2 1 8 8\ninput 2 1 8 8\noutput 1 2 8 8\nengine dis fast\n", 4,
         "same shape with N 1"},
        {"dis_two_channel_inputs", "input 1 2 8 8\ninput 1 2 8 8\noutput 1 2 8 8\nengine dis fast\n", 4,
         "inputs of 1 or 3 channels"},
        {"dis_no_output", "input 1 1 8 8\ninput 1 1 8 8\nengine dis fast\n", 3, "dis needs a first output"},
        {"dis_one_channel_output", "input 1 1 8 8\ninput 1 1 8 8\noutput 1 1 8 8\nengine dis fast\n", 4,
         "dis needs a first output"},
        {"float_input_three_values", "input float 1 1 2\nengine zero\n", 1,
         "input float needs four values N C H W, got 3"},
        {"float_input_with_a_format", "input float 1 1 2 2 0\nengine zero\n", 1, "got 5"},
        {"image_input_without_format", "input image 1 3 2 2\nengine zero\n", 1,
         "input image needs four values N C H W and a format, got 4"},
        {"image_input_unknown_format", "input image 1 3 2 2 3\nengine zero\n", 1, "'3' is not an image format"},
        {"image_input_format_not_a_number", "input image 1 3 2 2 rgb\nengine zero\n", 1,
         "'rgb' is not an image format"},
        {"image_input_negative_format", "input image 1 3 2 2 -7\nengine zero\n", 1, "'-7' is not an image format"},
        {"rgb_image_of_one_channel", "input image 1 1 2 2 7\nengine zero\n", 1,
         "image format 7 has 3 samples per pixel, the input has C 1"},
        {"gray_image_of_three_channels", "input image 1 3 2 2 0\nengine zero\n", 1,
         "image format 0 has 1 samples per pixel, the input has C 3"},
        {"kind_word_in_capitals", "input Float 1 1 2 2\nengine zero\n", 1, "needs four values N C H W, got 5"},
        {"kind_of_an_output", "output float 1 2 2 2\nengine zero\n", 1, "needs four values N C H W, got 5"},
        {"dis_float_inputs_of_three_channels",
         "input float 1 3 8 8\ninput float 1 3 8 8\noutput 1 2 8 8\nengine dis fast\n", 4,
         "dis needs float inputs of 1 channel"},
        {"nul_byte", std::string("engine zero\n#\0\n", 15), 0, "NUL byte"},
        {"over_64_kib", "engine zero\n#" + std::string(64 * 1024, 'x') + "\n", 0, "larger than 65536 bytes"},
    };
}

void PrintTo(const BadFile &c, std::ostream *os)
{
    *os << c.name;
}

class BadModelFile : public testing::TestWithParam<BadFile> {};

// The checks are not fatal, so a text that is wrongly accepted or reported at the wrong line still
// shows its remaining differences.
TEST_P(BadModelFile, IsRejectedAtTheRightLine)
{
    const BadFile &file = GetParam();
    ParseResult result = ParseHostModel(file.text);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.line, file.line) << result.error;
    EXPECT_NE(result.error.find(file.message), std::string::npos) << "error: " << result.error;
}

INSTANTIATE_TEST_SUITE_P(Files, BadModelFile, testing::ValuesIn(BadFiles()),
                         [](const testing::TestParamInfo<BadFile> &info) { return info.param.name; });

TEST(ModelFileParser, ReportsTheFirstOfSeveralErrors)
{
    ParseResult result = ParseHostModel("input 1 1 1 1\noutput 0 1 1 1\nbogus\n");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.line, 2);
    EXPECT_NE(result.error.find("'0'"), std::string::npos) << result.error;
}

// Every mutation of a good file either parses or is rejected with a reason
// at a line inside the file: the parser never accepts silently broken text
// and, under the sanitizers, never reads out of bounds.
class ModelFileMutations : public testing::TestWithParam<std::string> {};

// Applies a few random byte edits to a good text and checks the shape of the result, not whether a
// given edit should be accepted. Many edits leave a valid file, for example one inside a comment
// or one that changes a digit.
TEST_P(ModelFileMutations, SurviveByteMutationsOfAGoodFile)
{
    const std::string good = GetParam();
    // If the starting text were already rejected, the rejections counted below would say nothing
    // about the edits.
    ASSERT_TRUE(ParseHostModel(good).ok);
    // The fixed seed repeats the same edits in each run, so a failing text comes back. The
    // engine's sequence is set by the C++ standard, and taking remainders keeps it free of the
    // library's own distributions, which may differ between implementations.
    std::mt19937 random(12345);
    // Digits, separators, signs and letters of the keywords, so that many edits come close to
    // valid syntax, plus a control character and a byte outside ASCII.
    const char alphabet[] = "0123456789 \t\n#-+.einputoutengzrdisfastflomag\r\x01\xff";
    int rejected = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        // Starts again from the good text, so edits do not pile up over the trials.
        std::string text = good;
        // One to three edits, as the remainder is 0, 1 or 2.
        for (int edits = 1 + static_cast<int>(random() % 3); edits > 0; --edits) {
            // The text is far longer than three bytes, so erasing cannot empty it and the
            // remainder never divides by zero. The position is always that of an existing byte; an
            // insertion goes before it.
            size_t at = random() % text.size();
            // The size less one leaves out the literal's terminator, so no NUL byte is put into
            // the text.
            char c = alphabet[random() % (sizeof(alphabet) - 1)];
            // Replaces, inserts or erases one byte. The character is drawn even when erasing, and
            // dropping that draw would change the whole sequence that follows.
            switch (random() % 3) {
                case 0: text[at] = c; break;
                case 1: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c); break;
                default: text.erase(at, 1); break;
            }
        }
        ParseResult result = ParseHostModel(text);
        const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
        if (result.ok) {
            EXPECT_TRUE(result.error.empty()) << text;
        } else {
            ++rejected;
            EXPECT_FALSE(result.error.empty()) << text;
            EXPECT_GE(result.line, 0) << text;
            EXPECT_LE(result.line, lines) << text;
        }
    }
    // Makes sure the rejection branch ran at least once; otherwise its checks would pass without
    // testing anything.
    EXPECT_GT(rejected, 0);
}

// The names come from the index, so a third text would repeat "typed", and GoogleTest refuses
// duplicate test names. Extend the naming together with the list.
INSTANTIATE_TEST_SUITE_P(
    GoodFiles, ModelFileMutations,
    testing::Values("# model\ninput 1 3 16 16\ninput 1 3 16 16\noutput 1 2 16 16\nengine dis fast\n",
                    "input image 1 3 16 16 7\ninput float 1 1 16 16\noutput 1 2 16 16\nengine zero\n"),
    [](const testing::TestParamInfo<std::string> &info) { return info.index == 0 ? "untyped" : "typed"; });

// A shape and its expected size in bytes, or -1 when the shape has no acceptable size.
struct SizeCase {
    ORNU_TensorShape shape;
    int64_t bytes;
};

void PrintTo(const SizeCase &c, std::ostream *os)
{
    *os << c.shape.n << "x" << c.shape.c << "x" << c.shape.h << "x" << c.shape.w;
}

class TensorBytesOf : public testing::TestWithParam<SizeCase> {};

// Checks the size calculation directly, without going through the text of a model file.
TEST_P(TensorBytesOf, IsFourBytesPerElementOrMinusOne)
{
    EXPECT_EQ(npu_host::TensorBytes(GetParam().shape), GetParam().bytes);
}

// {2, 3, 4, 5} has 120 elements and so 480 bytes. The limit is inclusive: 268435456 elements give
// 1073741824 bytes, and one more gives -1. Zero and negative dimensions are tried in different
// positions. 65536 x 65536 is 2^32, which would wrap to 0 in 32 bits, and the product of four
// INT32_MAX overflows 64 bits as well, so a plain multiplication followed by a comparison is not
// enough.
INSTANTIATE_TEST_SUITE_P(Shapes, TensorBytesOf,
                         testing::Values(SizeCase{{1, 1, 1, 1}, 4}, SizeCase{{1, 2, 576, 768}, 3538944},
                                         SizeCase{{1, 1, 1120, 1472}, 6594560}, SizeCase{{2, 3, 4, 5}, 480},
                                         SizeCase{{1, 1, 1, 268435456}, 1073741824},
                                         SizeCase{{1, 1, 1, 268435457}, -1}, SizeCase{{0, 1, 1, 1}, -1},
                                         SizeCase{{1, -1, 1, 1}, -1}, SizeCase{{1, 1, 1, 0}, -1},
                                         SizeCase{{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, -1},
                                         SizeCase{{65536, 65536, 1, 1}, -1}));

} // namespace
