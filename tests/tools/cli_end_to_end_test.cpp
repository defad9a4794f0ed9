// Runs the built motionvector_cli as a user would and checks what it leaves
// behind: exit codes, the .flo and PNG files, the summary line.
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "cli_options.h"
#include "motion_vector.h"
#include "png_fixture.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// What one run of the tool left: its exit status and the full text of both streams. An exitCode of
// -1 means the command did not exit normally, so it matches none of the statuses the tests expect.
struct ToolRun {
    int exitCode;
    std::string out;
    std::string err;
};

// Makes one shell word of any text. Nothing is special inside single quotes except the quote
// itself, so each one closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string Quote(const std::string &text)
{
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, so a caller
// cannot tell it from an empty file.
std::string ReadText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs the tool in `dir` (its working folder) with the arguments; standard
// output and error go to files there.
ToolRun RunTool(const std::string &dir, const std::vector<std::string> &args)
{
    // The shell changes folder first, so relative paths among the arguments, and the default
    // output prefix, land in `dir`.
    std::string command = "cd " + Quote(dir) + " && " + Quote(MV_TOOL_BINARY);
    for (const std::string &arg : args) {
        command += " " + Quote(arg);
    }
    // The empty standard input keeps the tool from waiting on a terminal. Both files are
    // overwritten by the next run in the same folder, which is why their text is read back at
    // once.
    command += " >" + Quote(dir + "/stdout.txt") + " 2>" + Quote(dir + "/stderr.txt") + " </dev/null";
    const int status = std::system(command.c_str());
    ToolRun run;
    // std::system() returns a wait status, not an exit code, so it has to be unpacked. A shell
    // that outlives a tool killed by a signal reports a status above 128 itself.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadText(dir + "/stdout.txt");
    run.err = ReadText(dir + "/stderr.txt");
    return run;
}

// A parsed .flo file. Width and height stay 0 when the header is missing or wrong, while `bytes`
// still gives the size of what was read.
struct FloFile {
    int width = 0;
    int height = 0;
    std::vector<float> uv;   // interleaved
    uintmax_t bytes = 0;
};

// Takes the 12-byte header apart: a 4-byte tag, then width and height as 32-bit integers. The rest
// is read as floats in the machine's own byte order. The size is not checked against the data
// here; ExpectFlowFiles() does that through `bytes`.
FloFile ReadFlo(const std::string &path)
{
    const std::string data = ReadText(path);
    FloFile flo;
    flo.bytes = data.size();
    if (data.size() < 12 || data.compare(0, 4, "PIEH") != 0) {
        return flo;
    }
    int32_t size[2];
    std::memcpy(size, data.data() + 4, sizeof(size));
    flo.width = size[0];
    flo.height = size[1];
    // The division drops a trailing piece of less than one float, so the copy below stays within
    // both buffers.
    flo.uv.resize((data.size() - 12) / 4);
    std::memcpy(flo.uv.data(), data.data() + 12, flo.uv.size() * 4);
    return flo;
}

// Files the tool wrote, the captured output left out.
std::vector<std::string> OutputFiles(const std::string &dir)
{
    // The order of a directory walk is unspecified, so a caller that compares the list has to sort
    // it first. Folders are not listed, just regular files.
    std::vector<std::string> files;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name != "stdout.txt" && name != "stderr.txt") {
            files.push_back(fs::relative(entry.path(), dir).string());
        }
    }
    return files;
}

// Checks the .flo and PNG pair written under one prefix. The ASSERT returns from this helper
// alone, so the calling test carries on after a missing picture.
void ExpectFlowFiles(const std::string &prefix, int width, int height)
{
    const FloFile flo = ReadFlo(prefix + ".flo");
    // Each pixel holds two 4-byte floats, so 768x576 gives 12 + 442368 * 8 = 3538956 bytes. The
    // cast comes first so that the product is computed in the wide type.
    EXPECT_EQ(flo.bytes, 12u + static_cast<uintmax_t>(width) * height * 8u) << prefix;
    EXPECT_EQ(flo.width, width);
    EXPECT_EQ(flo.height, height);
    // IMREAD_UNCHANGED keeps the stored channels and depth; the default mode would convert to
    // 8-bit colour and make the type check below pass for a grey picture too.
    const cv::Mat picture = cv::imread(prefix + ".png", cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(picture.empty()) << prefix << ".png";
    EXPECT_EQ(picture.cols, width);
    EXPECT_EQ(picture.rows, height);
    EXPECT_EQ(picture.type(), CV_8UC3);
}

TEST(CliEndToEnd, BundledPairThroughTheFovModel)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    // No frames are named, so the tool falls back on its bundled pair.
    const ToolRun run = RunTool(dir, {"--log-level", "error"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The default output prefix is out/flow under the working folder.
    ExpectFlowFiles(dir + "/out/flow", 768, 576);
    // rfind() with position 0 can match at the start alone, which makes it a test for a prefix.
    // The figures after it are left open.
    EXPECT_EQ(run.out.rfind("flow 768x576: mean |flow| ", 0), 0u) << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;

    // People walk in this pair: the flow is finite everywhere and not zero.
    const FloFile flo = ReadFlo(dir + "/out/flow.flo");
    float largest = 0.0f;
    for (float value : flo.uv) {
        ASSERT_TRUE(std::isfinite(value));
        largest = std::max(largest, std::fabs(value));
    }
    EXPECT_GT(largest, 0.5f);
}

TEST(CliEndToEnd, BundledPairScaledForTheQbhdModel)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    const ToolRun run = RunTool(dir, {"--model", "qbhd", "--resize", "--log-level", "error", "-o", "res/qbhd"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ExpectFlowFiles(dir + "/res/qbhd", 1472, 1120);
    EXPECT_NE(run.err.find("scaled the frames from 768x576 to 1472x1120 for the qbhd model"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.out.rfind("flow 1472x1120: mean |flow| ", 0), 0u) << run.out;
}

TEST(CliEndToEnd, FolderSequenceWritesOneNumberedPairEach)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    fs::create_directories(dir + "/frames");
    fs::copy_file(MV_TOOL_BUNDLED_FRAME_0, dir + "/frames/a.png");
    fs::copy_file(MV_TOOL_BUNDLED_FRAME_1, dir + "/frames/b.png");
    fs::copy_file(MV_TOOL_BUNDLED_FRAME_0, dir + "/frames/c.png");
    // Three frames make two pairs, a-b and b-c, numbered from 0000. The progress bar is expected
    // on standard error even with the log level at none.
    const ToolRun run = RunTool(dir, {"--sequence", "frames", "--model", "qbhd", "--resize", "--progress",
                                      "--log-level", "none", "-o", "seq/f"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ExpectFlowFiles(dir + "/seq/f_0000", 1472, 1120);
    ExpectFlowFiles(dir + "/seq/f_0001", 1472, 1120);
    EXPECT_FALSE(fs::exists(dir + "/seq/f_0002.flo"));
    EXPECT_NE(run.err.find("2/2 pairs"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.rfind("2 pairs, flow 1472x1120: mean |flow| ", 0), 0u) << run.out;
    // The second pair is the first one backwards (b to a): its flow differs.
    EXPECT_NE(ReadFlo(dir + "/seq/f_0000.flo").uv, ReadFlo(dir + "/seq/f_0001.flo").uv);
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
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        const size_t cr = line.rfind('\r');
        lines.push_back(cr == std::string::npos ? line : line.substr(cr + 1));
        start = end + 1;
    }
    return lines;
}

// Recognises a library line by its shape: it starts with "I " and has a slash and a colon with a
// space somewhere after that. The tool's own notes must not take this shape, or the tests below
// would count them.
bool IsLibraryInfoLine(const std::string &line)
{
    return line.rfind("I ", 0) == 0 && line.find("/") != std::string::npos && line.find(": ") != std::string::npos;
}

TEST(CliEndToEnd, LibraryInfoLinesOnlyWhenVerbose)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    struct Case {
        std::vector<std::string> args;
        bool infoShown;
    };
    // The empty argument list pins the default: info lines stay hidden unless asked for.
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
        // A bar stands alone on its line: no log text runs into it.
        const size_t pairs = line.find(" pairs");
        // The 6 is the length of " pairs", so the bar must begin the shown line with its bracket
        // and end it with that word. Log text before or after it would break one of the two.
        if (pairs != std::string::npos) {
            EXPECT_EQ(line.rfind('[', 0), 0u) << line;
            EXPECT_EQ(pairs + 6, line.size()) << line;
        }
        infoLines += IsLibraryInfoLine(line) ? 1 : 0;
    }
    EXPECT_GT(infoLines, 0) << run.err;
    // A log line written over the bar draws it again: the next line starts
    // with the bar, which the following log line then blanks.
    int redrawn = 0;
    size_t start = 0;
    // Walks the raw text in step with `shown`, which has one entry for each raw line, so shown[i]
    // belongs to the line at `start`. The min() covers a last line without a newline, where find()
    // gives npos.
    for (size_t i = 0; i < shown.size(); ++i) {
        const size_t end = std::min(run.err.find('\n', start), run.err.size());
        // A redrawn bar follows the log line's newline directly, with no carriage return before
        // it. So the raw line starts with "[", while what remains visible after the blanking is
        // the next log line.
        if (run.err.compare(start, 1, "[") == 0 && IsLibraryInfoLine(shown[i])) {
            ++redrawn;
        }
        start = end + 1;
    }
    EXPECT_GT(redrawn, 0) << run.err;
    // The newline shows that the finished bar was ended, so later output starts on a line of its
    // own.
    EXPECT_NE(run.err.find("2/2 pairs\n"), std::string::npos) << run.err;
}

TEST(CliEndToEnd, VideoShorterThanItsHeaderSaysIsNoted)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    const std::string path = dir + "/cut.avi";
    {
        // The writer lives in its own block because its destructor completes the file, the frame
        // count included. Cutting the file while it was still open would test something else.
        cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10.0, cv::Size(64, 48));
        ASSERT_TRUE(writer.isOpened());
        for (int i = 0; i < 8; ++i) {
            // Random noise compresses badly and about equally for each frame, so half of the bytes
            // means roughly half of the frames. Flat pictures would leave the index and headers a
            // larger share.
            cv::Mat noise(48, 64, CV_8UC3);
            cv::randu(noise, 0, 256);
            writer.write(noise);
        }
    }
    // The header still declares 8 frames; about half of them are left.
    fs::resize_file(path, fs::file_size(path) / 2);
    const ToolRun run = RunTool(dir, {"--sequence", "cut.avi", "--resize", "-o", "seq/f"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The number of frames read is left open, as it depends on the encoder. The second search
    // starts at the note, so both parts come from the same message.
    const size_t note = run.err.find("note: cut.avi: the video ended after ");
    ASSERT_NE(note, std::string::npos) << run.err;
    EXPECT_NE(run.err.find(" frames; its container declares 8\n", note), std::string::npos) << run.err;
    EXPECT_TRUE(fs::exists(dir + "/seq/f_0000.flo"));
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
    // Half a pixel in either component is enough to tell computed motion from the zeros that mode
    // 2 leaves.
    EXPECT_TRUE(std::any_of(uv1.begin(), uv1.end(), [](float x) { return std::fabs(x) > 0.5f; }));

    const ToolRun geometry = RunTool(dir, {"--flow-mode", "2", "--log-level", "none", "-o", "m2/flow"});
    ASSERT_EQ(geometry.exitCode, 0) << geometry.err;
    ExpectFlowFiles(dir + "/m2/flow", 768, 576);
    const std::vector<float> uv2 = ReadFlo(dir + "/m2/flow.flo").uv;
    // An exact comparison is right here: the values must be the untouched zeros, not merely small
    // ones.
    EXPECT_TRUE(std::all_of(uv2.begin(), uv2.end(), [](float x) { return x == 0.0f; }));
    EXPECT_NE(geometry.err.find("flow mode 2 computes no flow"), std::string::npos) << geometry.err;
    const cv::Mat picture = cv::imread(dir + "/m2/flow.png", cv::IMREAD_COLOR);
    // countNonZero() takes a single channel, so reshape(1) lays the three colour channels out side
    // by side. The count is then of channel values other than 255.
    EXPECT_EQ(cv::countNonZero(picture.reshape(1) != 255), 0) << "zero flow is white";
}

TEST(CliEndToEnd, DumpSwitchReachesTheLibrary)
{
    // Dumps go below the build's dump root; without one they would leave the build tree.
    if (std::string(MV_TOOL_DUMP_ROOT).empty()) {
        GTEST_SKIP() << "this build has no dump root";
    }
    const std::string dir = mvtool_test::FreshScratchDir();
    // The run without --dump goes first and must not mention a flow dump, so the marker found in
    // the second run can be put down to the switch.
    const ToolRun quiet = RunTool(dir, {"--log-level", "info", "-o", "flow"});
    ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.err.find("Save flow path:"), std::string::npos) << quiet.err;

    const ToolRun dumped = RunTool(dir, {"--dump", "--log-level", "info", "-o", "flow"});
    ASSERT_EQ(dumped.exitCode, 0) << dumped.err;
    const std::string where = std::string(MV_TOOL_DUMP_ROOT) + "/data/vendor/camera/motionvector/";
    EXPECT_NE(dumped.err.find("dumps on: the library writes them under " + where), std::string::npos) << dumped.err;
    const std::string marker = "Save flow path:";
    const size_t line = dumped.err.find(marker + where);
    ASSERT_NE(line, std::string::npos) << dumped.err;
    // The path runs from the end of the marker to the end of that log line.
    const size_t begin = line + marker.size();
    const std::string flowDump = dumped.err.substr(begin, dumped.err.find('\n', begin) - begin);
    // The flow dump is the two planes as the library returned them.
    ASSERT_TRUE(fs::exists(flowDump)) << flowDump;
    // Two planes of 4-byte floats without a header: 442368 * 2 * 4 = 3538944 bytes, 12 less than
    // the .flo file of the same size.
    EXPECT_EQ(fs::file_size(flowDump), 768u * 576u * 2u * 4u);
}

TEST(CliEndToEnd, BadFramesFailAndWriteNothing)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    ASSERT_TRUE(cv::imwrite(dir + "/small.png", cv::Mat(480, 640, CV_8UC3, cv::Scalar(1, 2, 3))));
    // One byte less than a 768x576 frame of three bytes per pixel: 1327104 - 1 = 1327103, the
    // number the message has to give.
    std::ofstream(dir + "/short.rgb", std::ios::binary) << std::string(768 * 576 * 3 - 1, '\0');
    std::ofstream(dir + "/full.rgb", std::ios::binary) << std::string(768 * 576 * 3, '\0');
    // The header declares 100000x100000 pixels, ten thousand million, so the tool has to refuse by
    // the declared size.
    const std::vector<uint8_t> huge = mvtool_test::PngDeclaringSize(100000, 100000);
    std::ofstream(dir + "/huge.png", std::ios::binary).write(reinterpret_cast<const char *>(huge.data()),
                                                             static_cast<std::streamsize>(huge.size()));
    fs::create_directories(dir + "/folder.png");
    struct Case {
        std::vector<std::string> args;
        const char *message;
    };
    // Each case pairs the bad input with a good one where it can, so that the message has to come
    // from the bad one: full.rgb, for instance, has exactly the right length.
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
        args.insert(args.end(), {"-o", "bad/flow"});
        const ToolRun run = RunTool(dir, args);
        // Status 1 is for input or output that fails; a wrong command line gives 2, as a later
        // test checks.
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
        // Not even the output folder may be created, so the frames have to be checked before
        // anything is prepared for writing.
        EXPECT_FALSE(fs::exists(dir + "/bad")) << "output written";
    }
}

TEST(CliEndToEnd, OutputPrefixNamingAFolder)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    // With a trailing slash the prefix names a folder, and the files in it take the name "flow".
    const ToolRun run = RunTool(dir, {"--log-level", "none", "-o", "res/"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ExpectFlowFiles(dir + "/res/flow", 768, 576);
    std::vector<std::string> files = OutputFiles(dir);
    std::sort(files.begin(), files.end());
    // The full list also shows that no temporary file stays behind, and that the colour key is
    // written beside the picture.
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
    // The folder res/flow.png does not count, since OutputFiles() lists regular files. A .flo file
    // written before the picture failed, or a temporary one, would show up here.
    EXPECT_TRUE(OutputFiles(dir).empty());
}

TEST(CliEndToEnd, BadCommandLinesPrintOneLineAndExitTwo)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    // The first entry spells out its type because the element type of the braced list is deduced
    // from it. The last case names one frame where a pair is needed; the file does not exist, yet
    // the status is 2, not 1.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--frobnicate"}, {"--model"}, {"--flow-mode", "7"}, {"one.png"}}) {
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
    // The expected text comes from VersionText() and the version macros, so a new version number
    // needs no change here. What is checked is that the tool prints exactly that text and nothing
    // else.
    EXPECT_EQ(run.out, mvtool::VersionText("motionvector_cli", MV_VERSION_MAJOR, MV_VERSION_MINOR,
                                           MV_VERSION_PATCH));
    EXPECT_TRUE(run.err.empty()) << run.err;
    EXPECT_TRUE(OutputFiles(dir).empty());
}

TEST(CliEndToEnd, HelpGoesToStandardOutput)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    // Help that was asked for is a success: status 0 and standard output, where a pager can take
    // it, unlike the usage errors above, which go to standard error.
    const ToolRun run = RunTool(dir, {"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.rfind("usage: motionvector_cli", 0), 0u) << run.out;
    EXPECT_TRUE(run.err.empty()) << run.err;
}

} // namespace
