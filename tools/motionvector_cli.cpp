// motionvector_cli: runs frame pairs through libmotionvector as a host process
// does and writes each flow as a .flo file and a colour picture.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "cli_options.h"
#include "dump_folder.h"
#include "flow_output.h"
#include "flow_resize.h"
#include "flow_runner.h"
#include "flow_stats.h"
#include "frame_loader.h"
#include "frame_sequence.h"
#include "pair_index.h"
#include "pair_reader.h"
#include "progress_bar.h"
#include "hilog/log_capture.h"
#include "npu/npu_host.h"
#include "syspara/parameter.h"

namespace mvtool {
namespace {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr const char *DUMP_PARAMETER = "vendor.camera.motionvector.fov.dump";

// Hands back the exit code, so a caller can print the message and leave with one return statement.
int Fail(const std::string &message)
{
    std::fprintf(stderr, "motionvector_cli: %s\n", message.c_str());
    return EXIT_FAILED;
}

using HostLevel = OHOS::HiviewDFX::host::Level;
using OHOS::HiviewDFX::host::LogRecord;

// The library's log lines reach standard error through the tool, not the
// logger itself, so that they never land in the middle of the progress bar.
struct LogOutput {
    HostLevel threshold = HostLevel::Error;
    std::atomic<ProgressBar *> bar{nullptr};   // while a bar may be drawn
};

// Built on first use and kept until the program exits, so the pointer ConfigureHost gives the
// logger stays valid however Run ends.
LogOutput &TheLogOutput()
{
    static LogOutput output;
    return output;
}

// The observer ConfigureHost installs; `context` must be the LogOutput it passed along. Records
// below the threshold are dropped before any text is built.
void WriteLogLine(const LogRecord &record, void *context)
{
    LogOutput &output = *static_cast<LogOutput *>(context);
    if (record.level < output.threshold) {
        return;
    }
    char head[32];
    // Pads the domain to five hex digits, so 0x1234 shows as 01234. snprintf cuts a head that is
    // too long for the buffer.
    std::snprintf(head, sizeof(head), "%s %05X/", OHOS::HiviewDFX::host::LevelName(record.level), record.domain);
    const std::string line = head + record.tag + ": " + record.text;
    ProgressBar *bar = output.bar.load();
    if (bar != nullptr) {
        bar->PrintLine(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

// Routes the library's log lines through `bar` for as long as it lives.
class BarForLogLines {
public:
    explicit BarForLogLines(ProgressBar *bar) { TheLogOutput().bar.store(bar); }
    // Sends later lines straight to standard error again. The object must be declared after its
    // bar, so that it is destroyed first and no line reaches a bar that is gone.
    ~BarForLogLines() { TheLogOutput().bar.store(nullptr); }
    BarForLogLines(const BarForLogLines &) = delete;
    BarForLogLines &operator=(const BarForLogLines &) = delete;
};

// Without a default case a compiler can warn when a new level has no case; the last return serves
// a value outside the enum.
HostLevel ThresholdOf(LogLevel level)
{
    switch (level) {
        case LogLevel::Debug: return HostLevel::Debug;
        case LogLevel::Info: return HostLevel::Info;
        case LogLevel::Error: return HostLevel::Error;
        case LogLevel::None: return HostLevel::None;
    }
    return HostLevel::Error;
}

// Must run before a FlowRunner starts, so that the log route, the host root and the dump parameter
// are in place when the library begins work.
void ConfigureHost(const Options &options)
{
    TheLogOutput().threshold = ThresholdOf(options.logLevel);
    OHOS::HiviewDFX::host::SetStderrLevel(HostLevel::None);
    OHOS::HiviewDFX::host::SetLineObserver(WriteLogLine, &TheLogOutput());
    // The option wins over NPU_HOST_ROOT, and that over the built-in root. A variable that is set
    // but empty counts as unset; otherwise nothing is set here.
    if (!options.hostRoot.empty()) {
        npu_host::SetHostRoot(options.hostRoot);
    } else {
        const char *fromEnvironment = std::getenv("NPU_HOST_ROOT");
        if (fromEnvironment == nullptr || fromEnvironment[0] == '\0') {
            npu_host::SetHostRoot(MV_TOOL_HOST_ROOT);
        }
    }
    if (options.dump) {
        SetParameter(DUMP_PARAMETER, "1");
        std::fprintf(stderr, "dumps on: the library writes them under %s\n", DumpFolder(MV_TOOL_DUMP_ROOT).c_str());
        std::string note;
        // A folder that cannot be prepared costs a warning only; the run goes on.
        if (!PrepareDumpFolder(MV_TOOL_DUMP_ROOT, &note)) {
            std::fprintf(stderr, "warning: %s\n", note.c_str());
        }
    }
    if (options.model == Model::Fov && options.flowMode == 2) {
        std::fprintf(stderr, "flow mode 2 computes no flow: the output is all zeros\n");
    }
}

// Printed once per run from the first frame, which is enough because the callers hold all frames
// to one size.
void NoteResize(const cv::Mat &frame, const Options &options)
{
    const ModelGeometry geometry = GeometryOf(options.model);
    const std::string flowSize =
        FlowSizeNote(options.flowSize, geometry.width, geometry.height, frame.cols, frame.rows);
    std::fprintf(stderr, "scaled the frames from %dx%d to %dx%d for the %s model%s\n", frame.cols, frame.rows,
                 geometry.width, geometry.height, ModelName(options.model), flowSize.c_str());
}

// The flow as the tool writes it: at the frames' size, unless --flow-size model
// keeps the model's.
void ToWrittenSize(const cv::Mat &frame, bool resized, const Options &options, Flow *flow)
{
    // Without resizing the flow already has the frames' size, so it is left as it is.
    if (resized && options.flowSize == FlowSize::Input) {
        *flow = ResizeFlowToInput(*flow, frame.cols, frame.rows);
    }
}

// Loads, checks and converts both frames before the model starts, so bad input fails early.
// `options.frames` must be empty, for the bundled pair, or hold two paths.
int RunPair(const Options &options)
{
    std::vector<std::string> paths = options.frames;
    if (paths.empty()) {
        paths = {MV_TOOL_BUNDLED_FRAME_0, MV_TOOL_BUNDLED_FRAME_1};
    }
    const RawLayout *raw = options.raw ? &options.rawLayout : nullptr;
    cv::Mat frames[2];
    std::string error;
    for (int i = 0; i < 2; ++i) {
        if (!LoadFrame(paths[i], raw, &frames[i], &error)) {
            return Fail(error);
        }
    }
    // Has to come before the conversion, which may scale both frames to the model's size and so
    // hide a difference. It also lets frames[0] stand for both in the note and the final resize.
    if (!CheckSameSize(frames[0], frames[1], paths[0], paths[1], &error)) {
        return Fail(error);
    }
    std::vector<uint8_t> bytes[2];
    bool resized = false;
    for (int i = 0; i < 2; ++i) {
        if (!ConvertForModel(frames[i], options.model, options.resize, &bytes[i], &resized, &error)) {
            return Fail(paths[i] + ": " + error);
        }
    }
    if (resized) {
        NoteResize(frames[0], options);
    }

    FlowRunner runner(options.model);
    Flow flow;
    // Process runs only if Start succeeded, and `error` comes from whichever of the two failed.
    if (!runner.Start(&error) || !runner.Process(bytes[0], bytes[1], options.flowMode, &flow, &error)) {
        return Fail(error);
    }
    ToWrittenSize(frames[0], resized, options, &flow);
    if (!WriteFlowOutputs(options.outputPrefix, flow, options.maxFlow, options.outputs, &error)) {
        return Fail(error);
    }
    std::fprintf(stderr, "wrote %s\n", OutputFilesText(options.outputPrefix, options.outputs).c_str());
    // Taken after the resize, so the numbers describe the flow that was written. They go to
    // standard output, while notes and errors go to standard error, which keeps piped results
    // apart.
    const FlowStats stats = ComputeFlowStats(flow.U(), flow.V(), flow.Pixels());
    std::printf("flow %dx%d: %s\n", flow.width, flow.height, FormatFlowStats(stats).c_str());
    return 0;
}

// Outputs in the frames' own folder would replace frames (frame_7.png) or be
// read as frames by the next run.
bool OutputsAmongFrames(const Options &options)
{
    // With an error code these calls report failure as false instead of throwing, so an output
    // folder that does not exist yet counts as a different one. Different spellings of one folder,
    // such as "frames" and "./frames", still match.
    std::error_code failure;
    return std::filesystem::is_directory(options.sequence, failure) &&
           std::filesystem::equivalent(options.sequence, options.outputFolder, failure);
}

// Opens the sequence, takes the first pair to settle size and scaling, starts the model, then
// computes, writes and lists one pair per turn. A failure stops the run but keeps the pairs
// already listed.
int RunSequence(const Options &options)
{
    const RawLayout *raw = options.raw ? &options.rawLayout : nullptr;
    std::string error;
    std::unique_ptr<FrameSequence> sequence = FrameSequence::Open(options.sequence, raw, &error);
    if (!sequence) {
        return Fail(error);
    }
    if (OutputsAmongFrames(options)) {
        return Fail("-o " + options.outputFolder + " is the folder of the frames; write the outputs elsewhere");
    }
    const PairNaming naming = sequence->IsVideo() ? PairNaming::ForVideo() : PairNaming::ForFiles(sequence->Files());

    PairReader reader(sequence.get(), options.range);
    FramePair pair;
    // An empty error here means the sequence ended before the first chosen pair was complete, so
    // FramesPassed is its whole length and NoPairText can name the valid pairs.
    if (!reader.Next(&pair, &error)) {
        return Fail(error.empty() ? NoPairText(options.range, options.sequence, reader.FramesPassed()) : error);
    }
    // Every frame must have the size of the first one read. Converting it
    // here, before the model is loaded, fails early and gives the note.
    const cv::Mat reference = pair.first;
    // Copied, because each later Next refills `pair`.
    const std::string referenceName = pair.firstName;
    std::vector<uint8_t> first;
    std::vector<uint8_t> second;
    bool resized = false;
    if (!ConvertForModel(reference, options.model, options.resize, &first, &resized, &error)) {
        return Fail(referenceName + ": " + error);
    }
    if (resized) {
        NoteResize(reference, options);
    }

    FlowRunner runner(options.model);
    if (!runner.Start(&error)) {
        return Fail(error);
    }
    // Redirected standard error gets no bar unless the option asks for one.
    const bool showProgress = options.progress || isatty(STDERR_FILENO) != 0;
    // A Count of 0 or 1 makes the total 0, and the display then falls back to a plain number of
    // pairs.
    ProgressBar progress(stderr, showProgress, options.range.PairsIn(sequence->Count()));
    const BarForLogLines logLinesThroughBar(&progress);
    FlowStats total;
    Flow flow;
    std::vector<PairIndexRow> rows;
    // Ends the bar's line first, so the message starts on a line of its own.
    const auto stop = [&progress](const std::string &message) {
        progress.Finish();
        return Fail(message);
    };
    // The first pair is already read, so the body runs before Next is asked again. Its first frame
    // is converted a second time here, which keeps all turns alike.
    do {
        if (!CheckSameSize(reference, pair.first, referenceName, pair.firstName, &error) ||
            !CheckSameSize(reference, pair.second, referenceName, pair.secondName, &error)) {
            return stop(error);
        }
        if (!ConvertForModel(pair.first, options.model, options.resize, &first, &resized, &error)) {
            return stop(pair.firstName + ": " + error);
        }
        if (!ConvertForModel(pair.second, options.model, options.resize, &second, &resized, &error) ||
            !runner.Process(first, second, options.flowMode, &flow, &error)) {
            return stop(pair.secondName + ": " + error);
        }
        ToWrittenSize(reference, resized, options, &flow);
        const std::string name = naming.OutputName(pair.index);
        const std::string prefix = (std::filesystem::path(options.outputFolder) / name).string();
        if (!WriteFlowOutputs(prefix, flow, options.maxFlow, options.outputs, &error)) {
            return stop(error);
        }
        // The index gets all rows so far after each pair, so a run that stops later still leaves
        // its finished pairs listed. The row comes after the outputs, so none names a pair whose
        // files failed.
        rows.push_back({name, naming.FrameLabel(pair.index), naming.FrameLabel(pair.index + 1)});
        if (!WritePairIndex(options.outputFolder, rows, &error)) {
            RemoveFlowOutputs(prefix, options.outputs);   // complete, but listed nowhere
            return stop(error);
        }
        total = CombineFlowStats(total, ComputeFlowStats(flow.U(), flow.V(), flow.Pixels()));
        progress.Update(static_cast<int>(rows.size()));
    } while (reader.Next(&pair, &error));
    progress.Finish();
    // Next clears the error on entry, so text left here means a failed read and not the normal
    // end.
    if (!error.empty()) {
        return Fail(error);
    }
    // A run that stopped at --count has not seen the sequence's end and cannot tell whether the
    // video fell short.
    const std::string shortVideo = reader.ReachedEnd() ? sequence->ShortVideoNote() : "";
    if (!shortVideo.empty()) {
        std::fprintf(stderr, "note: %s: %s\n", options.sequence.c_str(), shortVideo.c_str());
    }
    const int pairs = static_cast<int>(rows.size());
    std::fprintf(stderr, "wrote %d pair%s to %s (%s); their frames are listed in %s\n", pairs,
                 pairs == 1 ? "" : "s", options.outputFolder.c_str(), OutputFilesText("", options.outputs).c_str(),
                 PairIndexPath(options.outputFolder).c_str());
    // `flow` is the last pair's, but its size holds for all of them, since their frames had to
    // match the reference.
    std::printf("%d pairs, flow %dx%d: %s\n", pairs, flow.width, flow.height, FormatFlowStats(total).c_str());
    return 0;
}

// One line for any failure, an exception's message included.
std::string OneLine(std::string text)
{
    // Turns "bad\nfile\n" into "bad file": breaks become spaces, then trailing spaces go. Text of
    // breaks alone ends up empty, hence the check before back().
    for (char &c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

// Configures the host inside the try block, so failures there also become one line and exit code
// 1. std::bad_alloc derives from std::exception and must be caught first to get its own message.
int Run(const Options &options)
{
    try {
        ConfigureHost(options);
        return options.sequence.empty() ? RunPair(options) : RunSequence(options);
    } catch (const std::bad_alloc &) {
        return Fail("out of memory");
    } catch (const std::exception &failure) {
        return Fail(OneLine(failure.what()));
    }
}

} // namespace
} // namespace mvtool

// Help and version text go to standard output with code 0; a usage error goes to standard error
// with code 2, apart from the 1 of a failed run.
int main(int argc, char **argv)
{
    using namespace mvtool;
    const std::string program = "motionvector_cli";
    Options options;
    const ParseResult parsed = ParseOptions(std::vector<std::string>(argv + 1, argv + argc), &options);
    if (parsed.status == ParseStatus::Help) {
        std::fputs(UsageText(program).c_str(), stdout);
        return 0;
    }
    if (parsed.status == ParseStatus::Version) {
        std::fputs(VersionText(program, MV_VERSION_MAJOR, MV_VERSION_MINOR, MV_VERSION_PATCH).c_str(), stdout);
        return 0;
    }
    if (parsed.status == ParseStatus::Error) {
        std::fputs(UsageErrorText(program, parsed.error).c_str(), stderr);
        return EXIT_USAGE;
    }
    return Run(options);
}
