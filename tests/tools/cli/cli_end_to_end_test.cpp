// Runs the built motionvector_cli as a user would and checks what it leaves
// behind: exit codes, the .flo and PNG files, the summary line.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "cli/cli_options.h"
#include "motion_vector.h"
#include "support/files.h"
#include "support/png_fixture.h"
#include "support/scratch_dir.h"
#include "support/tool_run.h"
#include "support/video_fixture.h"

namespace {

namespace fs = std::filesystem;

using mvtool_test::ReadText;
using mvtool_test::RunTool;
using mvtool_test::ToolRun;

// What ReadFlo could make of one file. `bytes` is the whole file's size with its 12-byte header,
// while width and height are what the header claims, so a caller can hold the one against the
// other. For a file ReadFlo rejects, `bytes` is set, the sizes stay 0 and `uv` stays empty.
struct FloFile {
    int width = 0;
    int height = 0;
    std::vector<float> uv;   // interleaved
    uintmax_t bytes = 0;
};

// Reads the tag in bytes 0 to 3, the width at 4, the height at 8 and floats from 12 on, copied in
// the machine's own byte order. The length of `uv` follows the file's size, not the header:
// 3538956 bytes give (3538956 - 12) / 4 = 884736 floats, which is 768 x 576 x 2.
FloFile ReadFlo(const std::string &path)
{
    const std::string data = ReadText(path);
    FloFile flo;
    // Set before the check below, so a failed expectation shows the real size even of a short or
    // foreign file.
    flo.bytes = data.size();
    // The size test comes first: it keeps the subtraction of 12 further down from wrapping around
    // on a shorter file.
    if (data.size() < 12 || data.compare(0, 4, "PIEH") != 0) {
        return flo;
    }
    int32_t size[2];
    std::memcpy(size, data.data() + 4, sizeof(size));
    flo.width = size[0];
    flo.height = size[1];
    // The division drops one to three odd bytes at the end, so the copy stays inside `data`;
    // ExpectFlowFiles still notices them through `bytes`.
    flo.uv.resize((data.size() - 12) / 4);
    std::memcpy(flo.uv.data(), data.data() + 12, flo.uv.size() * 4);
    return flo;
}

// The colour scale pairs.csv records for a sequence whose first pair's
// flow is in `firstFlo`: its largest motion, at least 1 px, as "%.6g".
std::string KeptColourScale(const std::string &firstFlo)
{
    const FloFile flo = ReadFlo(firstFlo);
    double largest = 0.0;
    // An empty `uv`, as ReadFlo gives for an absent file, skips the loop and leaves 0, which the
    // lower limit of 1 then turns into the text "1".
    for (size_t i = 0; i + 1 < flo.uv.size(); i += 2) {
        largest = std::max(largest, std::hypot(static_cast<double>(flo.uv[i]), static_cast<double>(flo.uv[i + 1])));
    }
    char text[32];
    // The value is narrowed to float before it is printed. A largest motion of 0.3 gives "1", and
    // one of 2.3456789 gives "2.34568".
    std::snprintf(text, sizeof(text), "%.6g", static_cast<double>(std::max(1.0f, static_cast<float>(largest))));
    return text;
}

// Files the tool wrote, the captured output left out.
std::vector<std::string> OutputFiles(const std::string &dir)
{
    // The names come back relative to `dir`, as in "clip/frame_2.flo", and in no order the callers
    // rely on: they sort before comparing.
    std::vector<std::string> files = mvtool_test::FilesBelow(dir);
    files.erase(std::remove_if(files.begin(), files.end(),
                               [](const std::string &file) {
                                   // Only the last part of the path is compared, so a capture in a
                                   // subfolder is left out as well.
                                   const std::string name = fs::path(file).filename().string();
                                   return name == "stdout.txt" || name == "stderr.txt";
                               }),
                files.end());
    return files;
}

// Checks the .flo and .png that share `prefix`, which has no extension. The ASSERT in here ends
// only this helper, not the calling test, which goes on with its own checks.
void ExpectFlowFiles(const std::string &prefix, int width, int height)
{
    const FloFile flo = ReadFlo(prefix + ".flo");
    // Ties the file's size to the expected geometry with no slack: 64 x 48 must give 12 + 3072 x 8
    // = 24588 bytes. The cast makes the product 64 bits wide.
    EXPECT_EQ(flo.bytes, 12u + static_cast<uintmax_t>(width) * height * 8u) << prefix;
    EXPECT_EQ(flo.width, width);
    EXPECT_EQ(flo.height, height);
    // Read unchanged, because a colour read would turn a gray or four-channel file into three
    // channels and the type check below would then prove nothing.
    const cv::Mat picture = cv::imread(prefix + ".png", cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(picture.empty()) << prefix << ".png";
    EXPECT_EQ(picture.cols, width);
    EXPECT_EQ(picture.rows, height);
    EXPECT_EQ(picture.type(), CV_8UC3);
}

// Names no frames, model or output, so this run covers the tool's defaults: the bundled pair, the
// fov model at 768x576 and the prefix out/flow.
TEST(CliEndToEnd, BundledPairThroughTheFovModel)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    const ToolRun run = RunTool(dir, {"--log-level", "error"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The default output prefix is out/flow under the working folder.
    ExpectFlowFiles(dir + "/out/flow", 768, 576);
    // rfind with position 0 can match only at the very start, so this asks whether the text begins
    // with the summary. The same form is used for prefix checks throughout these tests.
    EXPECT_EQ(run.out.rfind("flow 768x576: mean |flow| ", 0), 0u) << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;

    // People walk in this pair: the flow is finite everywhere and not zero.
    const FloFile flo = ReadFlo(dir + "/out/flow.flo");
    float largest = 0.0f;
    // The ASSERT stops at the first value that is not finite, so the maximum is taken over finite
    // numbers only.
    for (float value : flo.uv) {
        ASSERT_TRUE(std::isfinite(value));
        largest = std::max(largest, std::fabs(value));
    }
    EXPECT_GT(largest, 0.5f);
}

// Runs the same pair twice in one folder under different prefixes, once with the flow brought back
// to the frames' size and once with --flow-size model. Both scale 768x576 up to 1472x1120; they
// differ in the size written and in the note on stderr.
TEST(CliEndToEnd, BundledPairScaledForTheQbhdModel)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    // By default the flow comes back at the frames' size, 768x576.
    const ToolRun run = RunTool(dir, {"--model", "qbhd", "--resize", "--log-level", "error", "-o", "res/qbhd"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ExpectFlowFiles(dir + "/res/qbhd", 768, 576);
    EXPECT_NE(run.err.find("scaled the frames from 768x576 to 1472x1120 for the qbhd model; the flow is resized "
                           "back to 768x576, u scaled by 768/1472 = 0.5217, v by 576/1120 = 0.5143\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out.rfind("flow 768x576: mean |flow| ", 0), 0u) << run.out;

    const ToolRun model =
        RunTool(dir, {"--model", "qbhd", "--resize", "--flow-size", "model", "--log-level", "error", "-o", "res/m"});
    ASSERT_EQ(model.exitCode, 0) << model.err;
    ExpectFlowFiles(dir + "/res/m", 1472, 1120);
    // At the model's size the vectors are still in model pixels, so the note must hand the user
    // the factors: a u of 10 there is 10 x 0.5217, about 5.2 input pixels.
    EXPECT_NE(model.err.find("for the qbhd model; the flow stays at 1472x1120 (--flow-size model): u times "
                             "768/1472 = 0.5217, v times 576/1120 = 0.5143 give input pixels\n"),
              std::string::npos)
        << model.err;
    EXPECT_EQ(model.out.rfind("flow 1472x1120: mean |flow| ", 0), 0u) << model.out;
}

// Frames of a folder in natural order (frame_2 before frame_10), each pair's
// outputs named after its first frame, and pairs.csv beside them.
TEST(CliEndToEnd, FolderSequenceInNaturalOrderNamedAfterItsFrames)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    fs::create_directories(dir + "/frames");
    // frame_2 and frame_9 are the same picture and frame_10 is the other one. In natural order the
    // first pair is still and the second moves; sorted as text, frame_10 would come first and the
    // first pair would move, so the flow checks at the end also prove the order.
    fs::copy_file(MV_TOOL_BUNDLED_FRAME_0, dir + "/frames/frame_2.png");
    fs::copy_file(MV_TOOL_BUNDLED_FRAME_1, dir + "/frames/frame_10.png");
    fs::copy_file(MV_TOOL_BUNDLED_FRAME_0, dir + "/frames/frame_9.png");
    const ToolRun run = RunTool(dir, {"--sequence", "frames", "--model", "qbhd", "--resize", "--progress",
                                      "--log-level", "none", "-o", "seq/clip"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Pairs 2 -> 9 and 9 -> 10, at the frames' size.
    ExpectFlowFiles(dir + "/seq/clip/frame_2", 768, 576);
    ExpectFlowFiles(dir + "/seq/clip/frame_9", 768, 576);
    std::vector<std::string> files = OutputFiles(dir + "/seq");
    std::sort(files.begin(), files.end());
    // Three frames make two pairs, so frame_10 has no output of its own. The colour key appears
    // once for the whole sequence, where a single pair gets one beside its picture.
    EXPECT_EQ(files, (std::vector<std::string>{"clip/frame_2.flo", "clip/frame_2.png", "clip/frame_9.flo",
                                               "clip/frame_9.png", "clip/key.png", "clip/pairs.csv"}));
    // The first pair does not move: the sequence keeps the smallest colour
    // scale, and the pair after it moves beyond.
    EXPECT_EQ(ReadText(dir + "/seq/clip/pairs.csv"), "output,first frame,second frame,colour scale px\n"
                                                     "frame_2,frame_2.png,frame_9.png,1\n"
                                                     "frame_9,frame_9.png,frame_10.png,1\n");
    EXPECT_NE(run.err.find("colour scale: 1 px at the key's rim (the first pair's largest motion, at least 1 px, "
                           "kept for every pair)\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("note: 1 pair moves further than the colour scale (up to "), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("2/2 pairs"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("wrote 2 pairs to seq/clip (.flo and .png); their frames are listed in "
                           "seq/clip/pairs.csv\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out.rfind("2 pairs, flow 768x576: mean |flow| ", 0), 0u) << run.out;
    // The first pair runs the same frame twice (2 and 9 are both frame 100):
    // no motion; the second has the people walking.
    const std::vector<float> still = ReadFlo(dir + "/seq/clip/frame_2.flo").uv;
    const std::vector<float> moving = ReadFlo(dir + "/seq/clip/frame_9.flo").uv;
    // Allows a small remainder, since a network need not give exactly zero for two equal frames.
    EXPECT_TRUE(std::all_of(still.begin(), still.end(), [](float x) { return std::fabs(x) < 0.01f; }));
    EXPECT_TRUE(std::any_of(moving.begin(), moving.end(), [](float x) { return std::fabs(x) > 0.5f; }));
}

// Six frames f0 ... f5 (pairs 0 to 4) of the bundled pair in turn.
std::string SixFrames(const std::string &dir)
{
    // Returns the folder's name relative to `dir`, the form the tool gets on its command line
    // because it runs in `dir`. Even numbers hold the first bundled frame and odd ones the second.
    // Call it once per scratch folder: copy_file throws when the target exists.
    fs::create_directories(dir + "/frames");
    for (int i = 0; i < 6; ++i) {
        fs::copy_file(i % 2 == 0 ? MV_TOOL_BUNDLED_FRAME_0 : MV_TOOL_BUNDLED_FRAME_1,
                      dir + "/frames/f" + std::to_string(i) + ".png");
    }
    return "frames";
}

// Pair i joins frame i to frame i + 1, and --step picks among pairs without widening them: --start
// 1 --step 3 gives pairs 1 and 4, that is f1 to f2 and f4 to f5. Names, index, flow values,
// progress and summary are checked for each range.
TEST(CliEndToEnd, StartCountAndStepChooseThePairs)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    const std::string frames = SixFrames(dir);
    struct Case {
        std::vector<std::string> range;
        std::vector<std::string> outputs;
    };
    const Case cases[] = {
        {{"--start", "3"}, {"f3", "f4"}},
        {{"--step", "2"}, {"f0", "f2", "f4"}},
        {{"--start", "1", "--step", "3"}, {"f1", "f4"}},
        {{"--start", "1", "--count", "2"}, {"f1", "f2"}},
        {{"--start=0", "--count=1", "--step=4"}, {"f0"}},
    };
    // Each chosen pair's flow is that of its two frames run on their own:
    // the pairs from even frames take frame_0100 to frame_0101, the others
    // the way back.
    std::vector<float> alone[2];
    // Parity 0 runs f0 to f1 and parity 1 runs f1 to f2, the two directions that occur in the
    // sequence. Their flows are the references for the cases below.
    for (int parity = 0; parity < 2; ++parity) {
        const std::string prefix = "alone/" + std::to_string(parity);
        const ToolRun single = RunTool(dir, {frames + "/f" + std::to_string(parity) + ".png",
                                             frames + "/f" + std::to_string(parity + 1) + ".png", "--no-png", "-o",
                                             prefix});
        ASSERT_EQ(single.exitCode, 0) << single.err;
        alone[parity] = ReadFlo(dir + "/" + prefix + ".flo").uv;
        ASSERT_FALSE(alone[parity].empty());
    }
    // If both directions gave the same flow, the comparison by parity below could not tell a wrong
    // pair from the right one.
    ASSERT_NE(alone[0], alone[1]);
    int run = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.range.front() + " " + c.range.back());
        // A new folder for each case (res0, res1 and so on), so files of an earlier range cannot
        // turn up in a later listing.
        const std::string out = "res" + std::to_string(run++);
        std::vector<std::string> args = {"--sequence", frames, "--progress", "--no-png", "-o", out};
        args.insert(args.end(), c.range.begin(), c.range.end());
        const ToolRun tool = RunTool(dir, args);
        ASSERT_EQ(tool.exitCode, 0) << tool.err;
        std::vector<std::string> expectedFiles = {out + "/pairs.csv"};
        // There are three columns here and not four: with --no-png there is no picture, hence no
        // colour scale to record and no key among the expected files.
        std::string expectedIndex = "output,first frame,second frame\n";
        for (const std::string &name : c.outputs) {
            expectedFiles.push_back(out + "/" + name + ".flo");
            // "f3" gives 3, so its row reads f3,f3.png,f4.png: the second frame is the next one
            // whatever the step.
            const int first = std::stoi(name.substr(1));
            expectedIndex += name + "," + name + ".png,f" + std::to_string(first + 1) + ".png\n";
        }
        std::vector<std::string> files = OutputFiles(dir + "/" + out);
        for (std::string &file : files) {
            // The listing is relative to the output folder and the expected names start with it,
            // so the folder is put in front before both lists are sorted.
            file = out + "/" + file;
        }
        std::sort(files.begin(), files.end());
        std::sort(expectedFiles.begin(), expectedFiles.end());
        EXPECT_EQ(files, expectedFiles);
        EXPECT_EQ(ReadText(dir + "/" + out + "/pairs.csv"), expectedIndex);
        for (const std::string &name : c.outputs) {
            // Compared float for float, with no tolerance: a pair inside a sequence must give the
            // same values as that pair run alone. "f4" takes reference 4 % 2 = 0.
            EXPECT_EQ(ReadFlo(dir + "/" + out + "/" + name + ".flo").uv, alone[std::stoi(name.substr(1)) % 2]) << name;
        }
        const std::string chosen = std::to_string(c.outputs.size());
        EXPECT_NE(tool.err.find(chosen + "/" + chosen + " pairs\n"), std::string::npos) << tool.err;
        // One pair must be counted in the singular, which the --count=1 case exercises.
        const std::string noun = c.outputs.size() == 1 ? " pair" : " pairs";
        EXPECT_EQ(tool.out.rfind(chosen + noun + ", flow 768x576: ", 0), 0u) << tool.out;
    }
}

// Six frames make pairs 0 to 4, so 5 is the first start that is out of range, although frame f5
// exists: it has no successor. The second case goes far past the end with a step.
TEST(CliEndToEnd, RangePastTheLastPairFailsAndWritesNothing)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    const std::string frames = SixFrames(dir);
    struct Case {
        std::vector<std::string> args;
        const char *message;
    };
    const Case cases[] = {
        {{"--sequence", frames, "--start", "5"}, "--start 5 is past the last pair of frames: its 6 frames make "
                                                 "pairs 0 to 4\n"},
        {{"--sequence", frames, "--start", "1000000000", "--step", "7"}, "--start 1000000000 is past the last "
                                                                        "pair"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", "bad"});
        const ToolRun run = RunTool(dir, args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err.rfind("motionvector_cli: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // A single newline means one message and nothing else on stderr, no progress or notes
        // before it.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
        // The range has to be refused before the output folder is made; a check left until the
        // first write would leave an empty folder behind.
        EXPECT_FALSE(fs::exists(dir + "/bad")) << "output written";
    }
}

// A video's frames have no names: the outputs take the number of their first
// frame, pairs.csv the frames' numbers. The flow has the video's size.
TEST(CliEndToEnd, VideoPairsAreNumberedByTheirFirstFrame)
{
    // Four frames make pairs 0 to 2, and --start 1 leaves 1 and 2. The names keep the frame
    // numbers of the video and do not restart at zero, hence no frame_000000 below.
    const std::string dir = mvtool_test::FreshScratchDir();
    ASSERT_TRUE(mvtool_test::WriteVideo(dir + "/clip.avi", mvtool_test::NoiseFrames(4, 5)));
    const ToolRun run = RunTool(dir, {"--sequence", "clip.avi", "--resize", "--start", "1", "-o", "seq/"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ExpectFlowFiles(dir + "/seq/frame_000001", 64, 48);
    ExpectFlowFiles(dir + "/seq/frame_000002", 64, 48);
    EXPECT_FALSE(fs::exists(dir + "/seq/frame_000000.flo"));
    // The motion in noise is not known beforehand, so the scale is worked out from the first pair
    // written, 1 to 2. Both rows must carry it, also the one of pair 2 to 3.
    const std::string scale = KeptColourScale(dir + "/seq/frame_000001.flo");
    EXPECT_EQ(ReadText(dir + "/seq/pairs.csv"), "output,first frame,second frame,colour scale px\n"
                                                "frame_000001,1,2," + scale + "\n"
                                                "frame_000002,2,3," + scale + "\n");
    EXPECT_NE(run.err.find("scaled the frames from 64x48 to 768x576 for the fov model; the flow is resized back "
                           "to 64x48, u scaled by 64/768 = 0.08333, v by 48/576 = 0.08333\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("wrote 2 pairs to seq (.flo and .png); their frames are listed in seq/pairs.csv\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out.rfind("2 pairs, flow 64x48: ", 0), 0u) << run.out;
}

// Runs the same pair once for each switch, into folders a and b, so that a single listing at the
// end shows both which files were written and which were not.
TEST(CliEndToEnd, NoFloOrNoPngLeavesThatFileOut)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    const ToolRun flo = RunTool(dir, {"--no-png", "-o", "a/flow"});
    ASSERT_EQ(flo.exitCode, 0) << flo.err;
    // ReadFlo reports a width of 0 for an absent file, so this checks that the file exists as well
    // as its size; imread's empty picture does the same for the PNG below.
    EXPECT_EQ(ReadFlo(dir + "/a/flow.flo").width, 768);
    EXPECT_NE(flo.err.find("wrote a/flow.flo\n"), std::string::npos) << flo.err;

    const ToolRun png = RunTool(dir, {"--no-flo", "-o", "b/flow"});
    ASSERT_EQ(png.exitCode, 0) << png.err;
    EXPECT_EQ(cv::imread(dir + "/b/flow.png", cv::IMREAD_UNCHANGED).cols, 768);
    EXPECT_NE(png.err.find("wrote b/flow.png\n"), std::string::npos) << png.err;

    std::vector<std::string> files = OutputFiles(dir);
    std::sort(files.begin(), files.end());
    // The colour key belongs to the picture: none without it.
    EXPECT_EQ(files, (std::vector<std::string>{"a/flow.flo", "b/flow.png", "b/flow_key.png"}));
    // The same flow either way: the statistics agree.
    EXPECT_EQ(flo.out, png.out);
}

// A textured frame of width x height and the same texture moved by (dx, dy)
// whole pixels, as a.png and b.png in `dir`.
void WriteShiftedPair(const std::string &dir, int width, int height, int dx, int dy)
{
    // The room around the frame for the second crop to move in: dx and dy must lie within -16 to
    // 16, or the rectangle leaves the texture and OpenCV throws. A motion of (3, 2) takes the
    // second crop from (13, 14).
    const int margin = 16;
    cv::Mat texture(height + 2 * margin, width + 2 * margin, CV_8UC3);
    // The seed is fixed, so each run tests the same texture.
    cv::RNG random(7);
    random.fill(texture, cv::RNG::UNIFORM, 0, 256);
    // Plain noise changes from pixel to pixel, which leaves little to follow once the frames are
    // rescaled; the blur gives it structures a few pixels wide. The empty size lets OpenCV derive
    // the kernel from the sigma of 2.
    cv::GaussianBlur(texture, texture, cv::Size(0, 0), 2.0);
    // The blur pulls the values towards the middle gray, so the contrast is stretched back to the
    // full range.
    cv::normalize(texture, texture, 0, 255, cv::NORM_MINMAX);
    // b(x) = a(x - d): what is at x in a is at x + d in b.
    ASSERT_TRUE(cv::imwrite(dir + "/a.png", texture(cv::Rect(margin, margin, width, height))));
    // A failed write ends only this helper; the caller then sees it through the tool's exit code.
    ASSERT_TRUE(cv::imwrite(dir + "/b.png", texture(cv::Rect(margin - dx, margin - dy, width, height))));
}

// Mean u and v of a .flo file away from its border.
cv::Vec2d MeanFlowInside(const FloFile &flo, int border)
{
    // The border is left out because content that enters or leaves there has no match in the other
    // frame. When twice the border covers the whole width or height nothing is counted, and the
    // result is (0, 0) instead of a division by zero.
    cv::Vec2d sum(0.0, 0.0);
    int count = 0;
    for (int y = border; y < flo.height - border; ++y) {
        for (int x = border; x < flo.width - border; ++x) {
            // Two floats per pixel, row by row: at width 512, pixel (16, 16) starts at 2 x (16 x
            // 512 + 16) = 16416.
            const size_t at = 2 * (static_cast<size_t>(y) * flo.width + x);
            sum += cv::Vec2d(flo.uv[at], flo.uv[at + 1]);
            ++count;
        }
    }
    return count > 0 ? sum / count : sum;
}

// A pair of 512x432 frames moved by (3, 2) pixels, scaled to the model's
// 768x576 (u x 1.5, v x 4/3) and back.
TEST(CliEndToEnd, ResizedFlowComesBackAtTheInputSizeInItsPixels)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    WriteShiftedPair(dir, 512, 432, 3, 2);
    const ToolRun input = RunTool(dir, {"--resize", "a.png", "b.png", "-o", "input/flow"});
    ASSERT_EQ(input.exitCode, 0) << input.err;
    ExpectFlowFiles(dir + "/input/flow", 512, 432);   // the picture follows the flow's size
    EXPECT_NE(input.err.find("scaled the frames from 512x432 to 768x576 for the fov model; the flow is resized back "
                             "to 512x432, u scaled by 512/768 = 0.6667, v by 432/576 = 0.75\n"),
              std::string::npos)
        << input.err;
    EXPECT_EQ(input.out.rfind("flow 512x432: ", 0), 0u) << input.out;

    const ToolRun model = RunTool(dir, {"--resize", "--flow-size", "model", "a.png", "b.png", "-o", "model/flow"});
    ASSERT_EQ(model.exitCode, 0) << model.err;
    ExpectFlowFiles(dir + "/model/flow", 768, 576);
    EXPECT_EQ(model.out.rfind("flow 768x576: ", 0), 0u) << model.out;

    // The known motion, in each one's pixels.
    const FloFile atInput = ReadFlo(dir + "/input/flow.flo");
    const FloFile atModel = ReadFlo(dir + "/model/flow.flo");
    const cv::Vec2d inputMean = MeanFlowInside(atInput, 16);
    // The border grows with the picture: 16 input pixels are 16 x 768/512 = 24 model pixels across
    // and about 21 down, so 24 covers both.
    const cv::Vec2d modelMean = MeanFlowInside(atModel, 24);
    EXPECT_NEAR(inputMean[0], 3.0, 0.15);
    EXPECT_NEAR(inputMean[1], 2.0, 0.15);
    // The same motion in model pixels is 3 x 1.5 = 4.5 across and 2 x 4/3 = 2.67 down. The margin
    // is wider than at the input size because a model pixel is smaller.
    EXPECT_NEAR(modelMean[0], 3.0 * 768 / 512, 0.2);
    EXPECT_NEAR(modelMean[1], 2.0 * 576 / 432, 0.2);

    // Exactly the model's flow resized bilinearly, u x 512/768 and v x 432/576.
    ASSERT_EQ(atModel.uv.size(), 768u * 576u * 2u);
    // Both lengths are asserted before the raw indexing below, which relies on these exact sizes.
    ASSERT_EQ(atInput.uv.size(), 512u * 432u * 2u);
    cv::Mat planes[2];
    // The Mat borrows the vector's memory without copying it. The cast is needed only because the
    // constructor takes a writable pointer; split reads from it and puts the planes into storage
    // of their own.
    cv::split(cv::Mat(576, 768, CV_32FC2, const_cast<float *>(atModel.uv.data())), planes);
    cv::Mat u;
    cv::Mat v;
    // cv::Size takes the width first, while at<float> below takes the row first.
    cv::resize(planes[0], u, cv::Size(512, 432), 0, 0, cv::INTER_LINEAR);
    cv::resize(planes[1], v, cv::Size(512, 432), 0, 0, cv::INTER_LINEAR);
    double largest = 0.0;
    for (int y = 0; y < 432; ++y) {
        for (int x = 0; x < 512; ++x) {
            const size_t at = 2 * (static_cast<size_t>(y) * 512 + x);
            // Resizing changes where a vector sits but not its length, so u is scaled apart: a u
            // of 4.5 in the model's flow must come back as 4.5 x 512/768 = 3.
            largest = std::max(largest, std::fabs(atInput.uv[at] - u.at<float>(y, x) * 512.0 / 768.0));
            largest = std::max(largest, std::fabs(atInput.uv[at + 1] - v.at<float>(y, x) * 432.0 / 576.0));
        }
    }
    // Leaves room for float rounding only; another interpolation or a swapped factor would exceed
    // it.
    EXPECT_LT(largest, 1e-5);
}

// pairs.csv is written after each pair: a run stopped by a bad frame leaves
// the pairs it finished, and the index lists exactly those.
TEST(CliEndToEnd, SequenceStoppedByABadFrameListsThePairsItWrote)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    const std::string frames = SixFrames(dir);
    // Opening the stream empties the copied picture, and the temporary closes at the end of the
    // statement, so the text is on disk before the tool starts.
    std::ofstream(dir + "/frames/f2.png") << "not a picture";
    // Pair 0 needs f0 and f1 and succeeds; pair 1 is the first to need f2, so the run ends there
    // with one pair done.
    const ToolRun run = RunTool(dir, {"--sequence", frames, "-o", "res"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("cannot decode frames/f2.png"), std::string::npos) << run.err;
    std::vector<std::string> files = OutputFiles(dir + "/res");
    std::sort(files.begin(), files.end());
    // The key and the index are there although the run broke off, so neither may wait for the end
    // of the sequence. Nothing named f1 may remain.
    EXPECT_EQ(files, (std::vector<std::string>{"f0.flo", "f0.png", "key.png", "pairs.csv"}));
    EXPECT_EQ(ReadText(dir + "/res/pairs.csv"), "output,first frame,second frame,colour scale px\nf0,f0.png,f1.png," +
                                                    KeptColourScale(dir + "/res/f0.flo") + "\n");
    EXPECT_TRUE(run.out.empty()) << run.out;
}

TEST(CliEndToEnd, OutputsAmongTheFramesAreRefused)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    const std::string frames = SixFrames(dir);
    // Three spellings of one folder, so the refusal has to compare the folders and not the text of
    // the two arguments.
    for (const char *out : {"frames", "frames/", "./frames"}) {
        SCOPED_TRACE(out);
        const ToolRun run = RunTool(dir, {"--sequence", frames, "-o", out});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("is the folder of the frames; write the outputs elsewhere"), std::string::npos)
            << run.err;
        // The six frames must still be the only files: the refusal comes before any output.
        EXPECT_EQ(OutputFiles(dir + "/frames").size(), 6u);
    }
}

// The lines of a stream as a terminal shows them: what follows the last
// carriage return of each.
std::vector<std::string> ShownLines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            // A last line without a newline is still kept, while a text ending in a newline adds
            // no empty entry.
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        const size_t cr = line.rfind('\r');
        lines.push_back(cr == std::string::npos ? line : line.substr(cr + 1));
        start = end + 1;
    }
    return lines;
}

// Judges by shape only: "I " at the start, then a slash and a colon with a space somewhere. Pass
// it lines from ShownLines, since a bar still standing in front of a log line would hide the "I ".
bool IsLibraryInfoLine(const std::string &line)
{
    return line.rfind("I ", 0) == 0 && line.find("/") != std::string::npos && line.find(": ") != std::string::npos;
}

// Compares the default, which must stay quiet, with three ways to ask for info lines. All runs
// write to the same prefix; only stderr is looked at.
TEST(CliEndToEnd, LibraryInfoLinesOnlyWhenVerbose)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    struct Case {
        std::vector<std::string> args;
        bool infoShown;
    };
    const Case cases[] = {
        {{}, false},
        {{"-v"}, true},
        {{"--verbose"}, true},
        {{"--log-level", "info"}, true},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", "res/flow"});
        const ToolRun run = RunTool(dir, args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::vector<std::string> lines = ShownLines(run.err);
        const bool infoShown = std::any_of(lines.begin(), lines.end(), IsLibraryInfoLine);
        // The default case has no arguments, and front() on an empty vector is undefined, hence
        // the test for empty in the message.
        EXPECT_EQ(infoShown, c.infoShown) << (c.args.empty() ? "default" : c.args.front()) << "\n" << run.err;
    }
}

TEST(CliEndToEnd, LogLinesDoNotBreakTheProgressBar)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    fs::create_directories(dir + "/frames");
    fs::copy_file(MV_TOOL_BUNDLED_FRAME_0, dir + "/frames/a.png");
    fs::copy_file(MV_TOOL_BUNDLED_FRAME_1, dir + "/frames/b.png");
    fs::copy_file(MV_TOOL_BUNDLED_FRAME_0, dir + "/frames/c.png");
    const ToolRun run = RunTool(dir, {"--sequence", "frames", "--progress", "-v", "-o", "seq/f"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> shown = ShownLines(run.err);
    int infoLines = 0;
    for (const std::string &line : shown) {
        // A bar stands alone on its line: no log text runs into it. (The
        // closing line says how many pairs were written.)
        const size_t pairs = line.find(" pairs");
        // The closing "wrote 2 pairs ..." line holds the same word but is no bar, so it is left
        // out by its start.
        if (pairs != std::string::npos && line.rfind("wrote ", 0) != 0) {
            EXPECT_EQ(line.rfind('[', 0), 0u) << line;
            // " pairs" has six characters, so a bar that ends its line has them as the last six;
            // anything after them would be log text run into the bar.
            EXPECT_EQ(pairs + 6, line.size()) << line;
        }
        infoLines += IsLibraryInfoLine(line) ? 1 : 0;
    }
    EXPECT_GT(infoLines, 0) << run.err;
    // A log line written over the bar draws it again: the next line starts
    // with the bar, which the following log line then blanks.
    int redrawn = 0;
    // `start` is the offset in the raw text of the line whose shown form is shown[i]; the two move
    // on together, one newline at a time.
    size_t start = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        // For a last line without a newline find gives npos, which the minimum turns into the end
        // of the text.
        const size_t end = std::min(run.err.find('\n', start), run.err.size());
        // The raw line begins with a bar but shows a log line: the bar was drawn there and then
        // overwritten, which happens only if it was redrawn after the log line before.
        if (run.err.compare(start, 1, "[") == 0 && IsLibraryInfoLine(shown[i])) {
            ++redrawn;
        }
        start = end + 1;
    }
    EXPECT_GT(redrawn, 0) << run.err;
    EXPECT_NE(run.err.find("2/2 pairs\n"), std::string::npos) << run.err;
}

TEST(CliEndToEnd, VideoShorterThanItsHeaderSaysIsNoted)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    const std::string path = dir + "/cut.avi";
    // The header still declares 8 frames; about half of them are left.
    ASSERT_TRUE(mvtool_test::WriteCutVideo(path));
    const ToolRun run = RunTool(dir, {"--sequence", "cut.avi", "--resize", "-o", "seq/f"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const size_t note = run.err.find("note: cut.avi: the video ended after ");
    ASSERT_NE(note, std::string::npos) << run.err;
    // Searched from the note onwards, so the declared count must belong to that note. How many
    // frames were really read is left open, because the cut falls at about half.
    EXPECT_NE(run.err.find(" frames; its container declares 8\n", note), std::string::npos) << run.err;
    EXPECT_TRUE(fs::exists(dir + "/seq/f/frame_000000.flo"));

    // A run that stops after its count, before the end, says nothing of it.
    const ToolRun first = RunTool(dir, {"--sequence", "cut.avi", "--resize", "--count", "1", "-o", "seq/g"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // With --count 1 the tool stops by choice and has not reached the end, so it has no ground to
    // report a short video.
    EXPECT_EQ(first.err.find("the video ended"), std::string::npos) << first.err;
    EXPECT_TRUE(fs::exists(dir + "/seq/g/frame_000000.flo"));
}

TEST(CliEndToEnd, FlowModesOfTheFovModel)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    // Mode 1 returns the network's flow: real motion. Mode 2 computes none and
    // leaves the host's zeroed buffer as it is.
    const ToolRun network = RunTool(dir, {"--flow-mode", "1", "--log-level", "none", "-o", "m1/flow"});
    ASSERT_EQ(network.exitCode, 0) << network.err;
    ExpectFlowFiles(dir + "/m1/flow", 768, 576);
    const std::vector<float> uv1 = ReadFlo(dir + "/m1/flow.flo").uv;
    EXPECT_TRUE(std::any_of(uv1.begin(), uv1.end(), [](float x) { return std::fabs(x) > 0.5f; }));

    const ToolRun geometry = RunTool(dir, {"--flow-mode", "2", "--log-level", "none", "-o", "m2/flow"});
    ASSERT_EQ(geometry.exitCode, 0) << geometry.err;
    ExpectFlowFiles(dir + "/m2/flow", 768, 576);
    const std::vector<float> uv2 = ReadFlo(dir + "/m2/flow.flo").uv;
    // Compared with exact zero, unlike the small tolerance for a still pair: no network ran, so
    // there is no remainder to allow for.
    EXPECT_TRUE(std::all_of(uv2.begin(), uv2.end(), [](float x) { return x == 0.0f; }));
    EXPECT_NE(geometry.err.find("flow mode 2 computes no flow"), std::string::npos) << geometry.err;
    const cv::Mat picture = cv::imread(dir + "/m2/flow.png", cv::IMREAD_COLOR);
    // countNonZero takes one channel only, so reshape(1) lays the three channels out side by side.
    // The comparison marks each value other than 255, and a count of 0 means a wholly white
    // picture.
    EXPECT_EQ(cv::countNonZero(picture.reshape(1) != 255), 0) << "zero flow is white";
}

// On leaving scope, removes the files that appeared in a folder after the
// scope began: the dumps one run writes into the build's dump root, which
// would otherwise pile up there run after run.
class NewFilesRemoved {
public:
    // Notes what the folder holds now. With the error code a folder that does not exist yet gives
    // an empty list instead of an exception, and then whatever is there at the end counts as new.
    explicit NewFilesRemoved(std::string folder) : folder_(std::move(folder))
    {
        std::error_code error;
        for (const fs::directory_entry &entry : fs::directory_iterator(folder_, error)) {
            before_.insert(entry.path());
        }
    }
    // Goes by path alone, so a file that was there before stays even if the run rewrote it. The
    // error code keeps a failed removal from throwing out of the destructor; a new folder that is
    // not empty stays too.
    ~NewFilesRemoved()
    {
        std::error_code error;
        for (const fs::directory_entry &entry : fs::directory_iterator(folder_, error)) {
            if (before_.count(entry.path()) == 0) {
                fs::remove(entry.path(), error);
            }
        }
    }
    // A copy would clean up at the end of its own life, perhaps while the original's scope still
    // needs the files.
    NewFilesRemoved(const NewFilesRemoved &) = delete;
    NewFilesRemoved &operator=(const NewFilesRemoved &) = delete;

private:
    std::string folder_;
    std::set<fs::path> before_;
};

TEST(CliEndToEnd, DumpSwitchReachesTheLibrary)
{
    // Dumps go below the build's dump root; without one they would leave the build tree.
    if (std::string(MV_TOOL_DUMP_ROOT).empty()) {
        GTEST_SKIP() << "this build has no dump root";
    }
    const std::string dir = mvtool_test::FreshScratchDir();
    // The same log level without --dump is the counter-check: it shows that the "Save flow path:"
    // line comes from the switch and not from the level.
    const ToolRun quiet = RunTool(dir, {"--log-level", "info", "-o", "flow"});
    ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.err.find("Save flow path:"), std::string::npos) << quiet.err;

    const std::string where = std::string(MV_TOOL_DUMP_ROOT) + "/data/vendor/camera/motionvector/";
    // Must come before the dumping run, or its files would count as old and stay. It needs a name
    // as well: an unnamed object would be destroyed at once, and the dump has to last until its
    // size is read below.
    const NewFilesRemoved dumpsOfThisRun(where);
    const ToolRun dumped = RunTool(dir, {"--dump", "--log-level", "info", "-o", "flow"});
    ASSERT_EQ(dumped.exitCode, 0) << dumped.err;
    EXPECT_NE(dumped.err.find("dumps on: the library writes them under " + where), std::string::npos) << dumped.err;
    const std::string marker = "Save flow path:";
    const size_t line = dumped.err.find(marker + where);
    ASSERT_NE(line, std::string::npos) << dumped.err;
    const size_t begin = line + marker.size();
    // The path runs from behind the marker to the end of that line. Without a newline the length
    // becomes larger than the text, and substr then stops at its end.
    const std::string flowDump = dumped.err.substr(begin, dumped.err.find('\n', begin) - begin);
    // The flow dump is the two planes as the library returned them.
    ASSERT_TRUE(fs::exists(flowDump)) << flowDump;
    // 3538944 bytes: the floats alone, without the 12 bytes of header a .flo file of this size
    // has.
    EXPECT_EQ(fs::file_size(flowDump), 768u * 576u * 2u * 4u);
}

TEST(CliEndToEnd, BadFramesFailAndWriteNothing)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    ASSERT_TRUE(cv::imwrite(dir + "/small.png", cv::Mat(480, 640, CV_8UC3, cv::Scalar(1, 2, 3))));
    // One byte short of a frame: 768 x 576 x 3 = 1327104, so the message expected below names
    // 1327103.
    std::ofstream(dir + "/short.rgb", std::ios::binary) << std::string(768 * 576 * 3 - 1, '\0');
    std::ofstream(dir + "/full.rgb", std::ios::binary) << std::string(768 * 576 * 3, '\0');
    // Decoded at three bytes a pixel, this picture would take 30 GB. The run must end with a
    // message naming the size instead.
    const std::vector<uint8_t> huge = mvtool_test::PngDeclaringSize(100000, 100000);
    std::ofstream(dir + "/huge.png", std::ios::binary).write(reinterpret_cast<const char *>(huge.data()),
                                                             static_cast<std::streamsize>(huge.size()));
    // A folder with a picture's name, so that the extension alone does not make it pass for a
    // file.
    fs::create_directories(dir + "/folder.png");
    struct Case {
        std::vector<std::string> args;
        const char *message;
    };
    const Case cases[] = {
        {{MV_TOOL_BUNDLED_FRAME_0, "small.png"}, "frames differ in size"},
        {{"small.png", "small.png"}, "frame is 640x480, the fov model takes 768x576"},
        {{MV_TOOL_BUNDLED_FRAME_0, "absent.png"}, "absent.png: no such file"},
        {{"--raw", "768x576", "full.rgb", "short.rgb"}, "has 1327103 bytes"},
        {{"--sequence", "absent"}, "no such folder or file"},
        {{"huge.png", MV_TOOL_BUNDLED_FRAME_0}, "100000x100000 pixels"},
        {{MV_TOOL_BUNDLED_FRAME_0, "folder.png"}, "folder.png: a directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = c.args;
        // The cases share one output path, so the folder must not appear after any of them; one
        // left by an early case would fail the later checks as well.
        args.insert(args.end(), {"-o", "bad/flow"});
        const ToolRun run = RunTool(dir, args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_FALSE(fs::exists(dir + "/bad")) << "output written";
    }
}

// A prefix that ends in a slash names a folder, and the files in it take the name "flow", as under
// the default out/flow.
TEST(CliEndToEnd, OutputPrefixNamingAFolder)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    const ToolRun run = RunTool(dir, {"--log-level", "none", "-o", "res/"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ExpectFlowFiles(dir + "/res/flow", 768, 576);
    std::vector<std::string> files = OutputFiles(dir);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"res/flow.flo", "res/flow.png", "res/flow_key.png"}));
    EXPECT_NE(run.err.find("wrote res/flow.flo and res/flow.png"), std::string::npos) << run.err;
}

TEST(CliEndToEnd, UnwritablePictureLeavesNoFlowFile)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    // A folder in the picture's place: no file can replace it, even for root.
    fs::create_directories(dir + "/res/flow.png");
    const ToolRun run = RunTool(dir, {"--log-level", "none", "-o", "res/flow"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("res/flow.png"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    // The .flo must not stay behind when its picture cannot be put in place: a failed run leaves
    // neither. The folder made above does not count here, since the listing is of files.
    EXPECT_TRUE(OutputFiles(dir).empty());
}

// Exit code 2 means the command line itself was wrong, while the runs that fail on their input or
// output exit with 1. The message is one line that points to --help.
TEST(CliEndToEnd, BadCommandLinesPrintOneLineAndExitTwo)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    // The first list is spelled out as a vector because the type of the bare ones after it is
    // taken from it. The folder "frames" does not exist here, so code 2 also shows that the values
    // are checked before the input is looked for. The last entries are options that need another
    // one or exclude each other.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--frobnicate"}, {"--model"}, {"--flow-mode", "7"}, {"one.png"},
          {"--start", "-1", "--sequence", "frames"}, {"--count", "0", "--sequence", "frames"},
          {"--step", "1.5", "--sequence", "frames"}, {"--start", "2"}, {"--no-flo", "--no-png"},
          {"--flow-size", "half", "--resize"}, {"--flow-size", "model"}}) {
        SCOPED_TRACE(args.front());
        const ToolRun run = RunTool(dir, args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err.rfind("motionvector_cli: ", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find("try motionvector_cli --help"), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_TRUE(OutputFiles(dir).empty());
    }
}

TEST(CliEndToEnd, VersionNamesTheToolAndTheLibrary)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    const ToolRun run = RunTool(dir, {"--version"});
    EXPECT_EQ(run.exitCode, 0);
    // The text is built from the library header's version numbers by mvtool::VersionText, so a new
    // version needs no change here. The whole output is compared, so any extra line fails.
    EXPECT_EQ(run.out, mvtool::VersionText("motionvector_cli", MV_VERSION_MAJOR, MV_VERSION_MINOR,
                                           MV_VERSION_PATCH));
    EXPECT_TRUE(run.err.empty()) << run.err;
    EXPECT_TRUE(OutputFiles(dir).empty());
}

// Help that was asked for is a result, not an error: it goes to stdout with code 0 and leaves
// stderr empty, the reverse of a bad command line.
TEST(CliEndToEnd, HelpGoesToStandardOutput)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    const ToolRun run = RunTool(dir, {"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.rfind("usage: motionvector_cli", 0), 0u) << run.out;
    EXPECT_TRUE(run.err.empty()) << run.err;
}

} // namespace
