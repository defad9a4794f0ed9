// The built motionvector_cli under faults a user's machine brings: signals
// while it runs, a file-size limit, files planted in a shared output folder.
#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "support/damaged_pictures.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;

using mvtool_test::NamesIn;
using mvtool_test::ReadText;
using mvtool_test::RunningTool;
using mvtool_test::ToolLaunch;
using mvtool_test::ToolRun;
using mvtool_test::WaitFor;

constexpr uintmax_t FLO_BYTES = 12 + 768 * 576 * 8;   // a 768x576 flow

size_t LineCount(const std::string &text)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The one line a failed run prints.
void ExpectOneErrorLine(const ToolRun &run, const std::string &part)
{
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err.rfind("motionvector_cli: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(part), std::string::npos) << run.err;
    EXPECT_EQ(LineCount(run.err), 1u) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
}

// A .flo file of a 768x576 flow, zero everywhere (the host is little-endian).
std::vector<uint8_t> ZeroFlowFile()
{
    std::vector<uint8_t> bytes(FLO_BYTES, 0);
    const int32_t size[2] = {768, 576};
    std::memcpy(bytes.data(), "PIEH", 4);
    std::memcpy(bytes.data() + 4, size, sizeof(size));
    return bytes;
}

// `count` frames f0, f1, ... of the bundled pair in turn, in dir/frames.
void WriteFrames(const std::string &dir, int count)
{
    fs::create_directories(dir + "/frames");
    for (int i = 0; i < count; ++i) {
        fs::copy_file(i % 2 == 0 ? MV_TOOL_BUNDLED_FRAME_0 : MV_TOOL_BUNDLED_FRAME_1,
                      dir + "/frames/f" + std::to_string(i) + ".png");
    }
}

// The output names pairs.csv lists, in its order.
std::vector<std::string> ListedPairs(const std::string &index)
{
    std::vector<std::string> names;
    const std::string text = ReadText(index);
    size_t start = text.find('\n');   // past the header
    while (start != std::string::npos && start + 1 < text.size()) {
        const size_t end = text.find('\n', start + 1);
        const std::string row = text.substr(start + 1, end - start - 1);
        names.push_back(row.substr(0, row.find(',')));
        start = end;
    }
    return names;
}

bool IsCompletePair(const std::string &prefix)
{
    std::error_code failure;
    const cv::Mat picture = cv::imread(prefix + ".png", cv::IMREAD_UNCHANGED);
    return fs::file_size(prefix + ".flo", failure) == FLO_BYTES && picture.cols == 768 && picture.rows == 576;
}

// The tool's outputs in `folder`: what is left once pairs.csv, the key and
// the .flo files and pictures of `pairs` are taken away.
std::vector<std::string> OtherFiles(const std::string &folder, const std::vector<std::string> &pairs)
{
    std::set<std::string> expected = {"pairs.csv", "key.png"};
    for (const std::string &pair : pairs) {
        expected.insert(pair + ".flo");
        expected.insert(pair + ".png");
    }
    std::vector<std::string> others;
    for (const std::string &name : NamesIn(folder)) {
        if (expected.count(name) == 0) {
            others.push_back(name);
        }
    }
    return others;
}

// SIGINT or SIGTERM while a sequence runs: the pair under way is finished,
// pairs.csv lists exactly the pairs written, all of them complete, nothing
// else is left, and the closing summary comes before the interrupt's exit
// status. The signal comes at several moments after the first pair.
TEST(CliInterrupts, SequenceStopsAfterAWholePairWithItsSummary)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    constexpr int FRAMES = 12;
    WriteFrames(dir, FRAMES);
    struct Case {
        int signalNumber;
        const char *name;
        int delayMs;
    };
    const Case cases[] = {
        {SIGINT, "SIGINT", 0}, {SIGINT, "SIGINT", 40}, {SIGTERM, "SIGTERM", 0},
        {SIGTERM, "SIGTERM", 25}, {SIGTERM, "SIGTERM", 70}, {SIGHUP, "SIGHUP", 10},
    };
    int trial = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " after " + std::to_string(c.delayMs) + " ms");
        const std::string out = "out" + std::to_string(trial++);
        RunningTool tool(dir, {"--sequence", "frames", "-o", out});
        const std::string index = dir + "/" + out + "/pairs.csv";
        ASSERT_TRUE(WaitFor([&] { return fs::exists(index) || tool.Ended(); }, 60.0));
        std::this_thread::sleep_for(std::chrono::milliseconds(c.delayMs));
        ASSERT_TRUE(tool.Signal(c.signalNumber)) << "the run ended before the signal";
        const ToolRun run = tool.Wait();
        EXPECT_EQ(run.signal, 0) << "the signal ended the tool";
        EXPECT_EQ(run.exitCode, 128 + c.signalNumber) << run.err;

        const std::vector<std::string> pairs = ListedPairs(index);
        ASSERT_FALSE(pairs.empty());
        EXPECT_LT(pairs.size(), static_cast<size_t>(FRAMES - 1)) << "it did not stop";
        for (size_t i = 0; i < pairs.size(); ++i) {
            EXPECT_EQ(pairs[i], "f" + std::to_string(i));
            EXPECT_TRUE(IsCompletePair(dir + "/" + out + "/" + pairs[i])) << pairs[i];
        }
        EXPECT_EQ(OtherFiles(dir + "/" + out, pairs), std::vector<std::string>{});
        const std::string count = std::to_string(pairs.size());
        EXPECT_NE(run.err.find("motionvector_cli: interrupted by " + std::string(c.name) + "; stopped after " +
                               count + (pairs.size() == 1 ? " pair\n" : " pairs\n")),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("wrote " + count + (pairs.size() == 1 ? " pair" : " pairs") + " to " + out),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.out.rfind(count + (pairs.size() == 1 ? " pair" : " pairs") + ", flow 768x576: ", 0), 0u)
            << run.out;
    }
}

// SIGKILL leaves no chance to tidy up, but the order of the writes keeps
// pairs.csv true: every pair it lists is complete and the key is there.
// What is not listed is at most the one pair under way, and hidden
// temporary files.
TEST(CliInterrupts, KilledSequenceListsOnlyCompletePairs)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    WriteFrames(dir, 8);
    int trial = 0;
    for (int delayMs : {0, 15, 35, 60, 90, 120}) {
        SCOPED_TRACE(delayMs);
        const std::string out = "out" + std::to_string(trial++);
        RunningTool tool(dir, {"--sequence", "frames", "-o", out});
        const std::string folder = dir + "/" + out;
        ASSERT_TRUE(WaitFor([&] { return fs::exists(folder + "/pairs.csv") || tool.Ended(); }, 60.0));
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        tool.Signal(SIGKILL);
        tool.Wait();

        const std::vector<std::string> pairs = ListedPairs(folder + "/pairs.csv");
        ASSERT_FALSE(pairs.empty());
        for (const std::string &pair : pairs) {
            EXPECT_TRUE(IsCompletePair(folder + "/" + pair)) << pair;
        }
        EXPECT_TRUE(fs::exists(folder + "/key.png"));
        const std::string next = "f" + std::to_string(pairs.size());
        for (const std::string &name : OtherFiles(folder, pairs)) {
            EXPECT_TRUE(name[0] == '.' || name == next + ".flo" || name == next + ".png") << name;
        }
    }
}

// A user's initial flow is replayed from a host root of the tool's own in
// TMPDIR. An interrupt that comes while it exists ends the run through its
// removal: whenever it comes, nothing of the root is left.
TEST(CliInterrupts, InitFlowRootIsRemovedWhateverTheMoment)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    const std::string temporary = dir + "/tmp";
    fs::create_directories(temporary);
    mvtool_test::WriteBytes(dir + "/given.flo", ZeroFlowFile());
    int trial = 0;
    for (int signalNumber : {SIGINT, SIGTERM}) {
        for (int delayMs : {0, 2, 5, 10, 15}) {
            SCOPED_TRACE(std::to_string(signalNumber) + " after " + std::to_string(delayMs) + " ms");
            const std::string out = "out" + std::to_string(trial++) + "/flow";
            RunningTool tool(dir, {"--init-flow", "given.flo", MV_TOOL_BUNDLED_FRAME_0, MV_TOOL_BUNDLED_FRAME_1,
                                   "-o", out},
                             ToolLaunch{{"TMPDIR=" + temporary}});
            ASSERT_TRUE(WaitFor([&] { return !fs::is_empty(temporary) || tool.Ended(); }, 60.0));
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            tool.Signal(signalNumber);
            const ToolRun run = tool.Wait();
            EXPECT_EQ(run.signal, 0) << "the signal ended the tool";
            EXPECT_EQ(run.exitCode, 128 + signalNumber) << run.err;
            EXPECT_EQ(NamesIn(temporary), std::vector<std::string>{});
            // Either nothing was written or the pair is whole.
            const bool written = fs::exists(dir + "/" + out + ".flo");
            EXPECT_EQ(written, fs::exists(dir + "/" + out + ".png"));
            EXPECT_NE(run.err.find(written ? "; the outputs were complete and are kept\n" : "; nothing written\n"),
                      std::string::npos)
                << run.err;
        }
    }
}

// A run killed outright cannot remove its root; the next start of the tool,
// whatever it runs, removes it.
TEST(CliInterrupts, NextStartRemovesTheRootOfAKilledRun)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    const std::string temporary = dir + "/tmp";
    fs::create_directories(temporary);
    mvtool_test::WriteBytes(dir + "/given.flo", ZeroFlowFile());
    const ToolLaunch launch{{"TMPDIR=" + temporary}};
    {
        RunningTool tool(dir, {"--init-flow", "given.flo", MV_TOOL_BUNDLED_FRAME_0, MV_TOOL_BUNDLED_FRAME_1, "-o",
                               "killed/flow"},
                         launch);
        ASSERT_TRUE(WaitFor([&] { return !fs::is_empty(temporary) || tool.Ended(); }, 60.0));
        ASSERT_TRUE(tool.Signal(SIGKILL));
        EXPECT_EQ(tool.Wait().signal, SIGKILL);
    }
    ASSERT_EQ(NamesIn(temporary).size(), 1u);
    RunningTool next(dir, {"--no-png", MV_TOOL_BUNDLED_FRAME_0, MV_TOOL_BUNDLED_FRAME_1, "-o", "next/flow"}, launch);
    const ToolRun run = next.Wait();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(NamesIn(temporary), std::vector<std::string>{});
}

// Under a file-size limit (ulimit -f) a write fails like any other: one
// line, exit status 1, no temporary file and no host root left behind.
TEST(CliLimits, FileSizeLimitIsAWriteError)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    const std::string temporary = dir + "/tmp";
    fs::create_directories(temporary);
    mvtool_test::WriteBytes(dir + "/given.flo", ZeroFlowFile());
    const uintmax_t replayBytes = FLO_BYTES - 12;   // the root's copy of the flow, planes only
    struct Case {
        const char *what;
        std::vector<std::string> args;
        rlim_t limit;
    };
    const Case cases[] = {
        {"outputs", {}, 100000},
        {"sequence", {"--sequence", "frames"}, 100000},
        {"the root's files", {"--init-flow", "given.flo"}, 100000},
        // The root fits, the .flo file, 12 bytes longer, does not.
        {"outputs after the root", {"--init-flow", "given.flo"}, replayBytes + 6},
    };
    WriteFrames(dir, 3);
    int trial = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = "out" + std::to_string(trial++);
        std::vector<std::string> args = c.args;
        if (c.args.empty() || c.args.front() != "--sequence") {
            args.insert(args.end(), {MV_TOOL_BUNDLED_FRAME_0, MV_TOOL_BUNDLED_FRAME_1});
        }
        args.insert(args.end(), {"-o", out + "/flow"});
        ToolLaunch launch{{"TMPDIR=" + temporary}};
        launch.fileSizeLimit = c.limit;
        RunningTool tool(dir, args, launch);
        const ToolRun run = tool.Wait();
        EXPECT_EQ(run.signal, 0) << "ended by signal " << run.signal;
        ExpectOneErrorLine(run, ": File too large");
        EXPECT_TRUE(!fs::exists(dir + "/" + out) || mvtool_test::FilesBelow(dir + "/" + out).empty())
            << "left in " << out;
        EXPECT_EQ(NamesIn(temporary), std::vector<std::string>{});
    }
}

// Another user of a shared output folder plants symlinks at the temporary
// names earlier versions used, .NAME.part<process id>, knowing the process
// id ahead: the files they point to stay as they are.
TEST(CliSharedFolder, SymlinksAtTheOldTemporaryNamesAreNotWrittenThrough)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    fs::create_directories(dir + "/shared");
    fs::create_directories(dir + "/victim");
    ToolLaunch launch;
    launch.held = true;
    RunningTool tool(dir, {MV_TOOL_BUNDLED_FRAME_0, MV_TOOL_BUNDLED_FRAME_1, "-o", "shared/flow"}, launch);
    const std::string pid = std::to_string(tool.Pid());
    const std::vector<std::string> planted = {"flow.flo", "flow.png", "flow_key.png"};
    for (const std::string &name : planted) {
        mvtool_test::WriteBytes(dir + "/victim/" + name, {'k', 'e', 'e', 'p'});
        fs::create_symlink(dir + "/victim/" + name, dir + "/shared/." + name + ".part" + pid);
    }
    const ToolRun run = tool.Wait();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const std::string &name : planted) {
        EXPECT_EQ(ReadText(dir + "/victim/" + name), "keep") << name;
        EXPECT_TRUE(fs::is_symlink(dir + "/shared/." + name + ".part" + pid)) << name;
    }
    EXPECT_TRUE(IsCompletePair(dir + "/shared/flow"));
}

// A cut or damaged picture is refused in the tool's one line: the decoders'
// own lines (libpng's, libjpeg's) do not come before it.
TEST(CliDecoders, DamagedPicturesAreOneLineErrors)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    const std::vector<uint8_t> png = mvtool_test::EncodedNoise(".png");
    const std::vector<uint8_t> jpeg = mvtool_test::EncodedNoise(".jpg");
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        const char *message;
    };
    const Case cases[] = {
        {"half.jpg", mvtool_test::FirstHalf(jpeg), "cut short"},
        {"half_ended.jpg", mvtool_test::FirstHalfEnded(jpeg), "the decoder says: Corrupt JPEG data"},
        {"half.png", mvtool_test::FirstHalf(png), "cut short"},
        {"bad_data.png", mvtool_test::ImageDataChanged(png), "libpng error: IDAT: CRC error"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mvtool_test::WriteBytes(dir + "/" + c.name, c.bytes);
        const ToolRun run = mvtool_test::RunTool(dir, {"--resize", c.name, c.name, "-o", "bad/flow"});
        ExpectOneErrorLine(run, std::string("cannot decode ") + c.name);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(dir + "/bad"));
    }
}

// FFmpeg reports the damage of a video's frames on standard error, then
// conceals it: the frames are used (the README says so), and its lines stay
// off the terminal.
TEST(CliDecoders, DamagedVideoFramesAreUsedWithoutTheDecodersLines)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    const std::string path = dir + "/damaged.avi";
    cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10.0, cv::Size(64, 48));
    ASSERT_TRUE(writer.isOpened());
    cv::RNG random(7);
    for (int i = 0; i < 8; ++i) {
        cv::Mat noise(48, 64, CV_8UC3);
        random.fill(noise, cv::RNG::UNIFORM, 0, 256);
        writer.write(noise);
    }
    writer.release();
    std::vector<uint8_t> bytes = mvtool_test::ReadBytes(path);
    for (size_t i = bytes.size() / 3; i < bytes.size() * 2 / 3; i += 97) {
        bytes[i] ^= 0x5A;
    }
    mvtool_test::WriteBytes(path, bytes);
    const ToolRun run = mvtool_test::RunTool(dir, {"--sequence", "damaged.avi", "--resize", "-o", "seq"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find(" @ 0x"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("mjpeg"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::exists(dir + "/seq/frame_000000.flo"));
}

// File names and option values are the user's: a line break or an escape
// sequence in them is written out, so the error stays one line and the
// terminal is not driven.
TEST(CliDecoders, NamesArePrintedEscaped)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    const ToolRun missing = mvtool_test::RunTool(dir, {"a\nb\x1b[31m.png", "c.png", "-o", "bad/flow"});
    ExpectOneErrorLine(missing, "cannot read a\\nb\\x1b[31m.png: no such file");
    EXPECT_EQ(missing.err.find('\x1b'), std::string::npos) << missing.err;

    const ToolRun usage = mvtool_test::RunTool(dir, {"--model", "\x1b]0;title\x07"});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_EQ(LineCount(usage.err), 1u) << usage.err;
    EXPECT_NE(usage.err.find("\\x1b]0;title\\x07"), std::string::npos) << usage.err;

    const ToolRun written = mvtool_test::RunTool(dir, {"--no-png", MV_TOOL_BUNDLED_FRAME_0, MV_TOOL_BUNDLED_FRAME_1,
                                                       "-o", "line\nbreak/flow"});
    ASSERT_EQ(written.exitCode, 0) << written.err;
    EXPECT_EQ(written.err, "wrote line\\nbreak/flow.flo\n");
    EXPECT_TRUE(fs::exists(dir + "/line\nbreak/flow.flo"));
}

} // namespace
