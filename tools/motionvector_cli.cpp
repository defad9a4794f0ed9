// motionvector_cli: runs frame pairs through libmotionvector as a host process
// does and writes each flow as a .flo file and a colour picture.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "cli_options.h"
#include "color_key.h"
#include "dump_folder.h"
#include "flo_reader.h"
#include "flow_arrows.h"
#include "flow_error.h"
#include "flow_output.h"
#include "flow_runner.h"
#include "flow_stats.h"
#include "frame_loader.h"
#include "frame_sequence.h"
#include "init_flow_root.h"
#include "progress_bar.h"
#include "truth_file.h"
#include "hilog/log_capture.h"
#include "npu/npu_host.h"
#include "syspara/parameter.h"

namespace mvtool {
namespace {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr const char *DUMP_PARAMETER = "vendor.camera.motionvector.fov.dump";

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

LogOutput &TheLogOutput()
{
    static LogOutput output;
    return output;
}

void WriteLogLine(const LogRecord &record, void *context)
{
    LogOutput &output = *static_cast<LogOutput *>(context);
    if (record.level < output.threshold) {
        return;
    }
    char head[32];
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
    ~BarForLogLines() { TheLogOutput().bar.store(nullptr); }
    BarForLogLines(const BarForLogLines &) = delete;
    BarForLogLines &operator=(const BarForLogLines &) = delete;
};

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

void ConfigureHost(const Options &options)
{
    TheLogOutput().threshold = ThresholdOf(options.logLevel);
    OHOS::HiviewDFX::host::SetStderrLevel(HostLevel::None);
    OHOS::HiviewDFX::host::SetLineObserver(WriteLogLine, &TheLogOutput());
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
        if (!PrepareDumpFolder(MV_TOOL_DUMP_ROOT, &note)) {
            std::fprintf(stderr, "warning: %s\n", note.c_str());
        }
    }
    if (options.model == Model::Fov && options.flowMode == 2) {
        std::fprintf(stderr, "flow mode 2 computes no flow: the output is all zeros\n");
    }
}

void NoteResize(const cv::Mat &frame, Model model)
{
    const ModelGeometry geometry = GeometryOf(model);
    std::fprintf(stderr, "scaled the frames from %dx%d to %dx%d for the %s model\n", frame.cols, frame.rows,
                 geometry.width, geometry.height, ModelName(model));
}

// --init-flow: the user's flow, at the FOV model's size, replayed as the
// network's from a host root of the tool's own, which `root` removes again.
bool PrepareInitFlow(const Options &options, InitFlowRoot *root, std::string *error)
{
    if (options.initFlow.empty()) {
        return true;
    }
    Flow given;
    Flow fitted;
    bool scaled = false;
    const ModelGeometry geometry = GeometryOf(Model::Fov);
    if (!ReadFlo(options.initFlow, &given, error)) {
        return false;
    }
    if (!FitInitialFlow(given, geometry.width, geometry.height, &fitted, &scaled, error)) {
        *error = options.initFlow + ": " + *error;
        return false;
    }
    if (scaled) {
        std::fprintf(stderr, "scaled the initial flow from %dx%d to %dx%d (u x %.4g, v x %.4g)\n", given.width,
                     given.height, geometry.width, geometry.height,
                     static_cast<double>(geometry.width) / given.width,
                     static_cast<double>(geometry.height) / given.height);
    }
    if (!root->Create(fitted, error)) {
        return false;
    }
    npu_host::SetHostRoot(root->Path());
    return true;
}

// --truth: how far the flow of the pair starting at `firstFrame` is from its
// ground truth. Pixels of unknown truth are left out, and a note says so.
bool EvaluatePair(const Options &options, const std::string &firstFrame, const Flow &flow, ProgressBar *bar,
                  FlowError *result, std::string *error)
{
    if (options.truth.empty()) {
        return true;
    }
    const std::string path = TruthFileFor(options.truth, firstFrame);
    Flow truth;
    if (!ReadFlo(path, &truth, error)) {
        return false;
    }
    if (!CompareWithTruth(flow, truth, result, error)) {
        *error = path + ": " + *error;
        return false;
    }
    if (result->skipped > 0) {
        const std::string note = "note: " + path + ": left out " + std::to_string(result->skipped) + " of " +
                                 std::to_string(flow.Pixels()) + " pixels, whose truth is unknown";
        if (bar != nullptr) {
            bar->PrintLine(note);
        } else {
            std::fprintf(stderr, "%s\n", note.c_str());
        }
    }
    return true;
}

// When a later output fails, what the run wrote for the pair goes: its .flo
// file and picture, and its arrows once they are written (not before: the
// name may be taken by something else, which stays).
void RemovePairOutputs(const std::string &prefix, bool arrowsWritten)
{
    std::remove((prefix + ".flo").c_str());
    std::remove((prefix + ".png").c_str());
    if (arrowsWritten) {
        std::remove((prefix + "_arrows.png").c_str());
    }
}

// --arrows: PREFIX_arrows.png beside the pair's other outputs, which go too
// when it cannot be written.
bool WriteArrowsOf(const Options &options, const std::string &prefix, const cv::Mat &firstFrame, const Flow &flow,
                   std::string *error)
{
    if (!options.arrows || WriteFlowArrows(prefix + "_arrows.png", firstFrame, flow, error)) {
        return true;
    }
    RemovePairOutputs(prefix, false);
    return false;
}

// The colour key, once per run, unless each picture carries it.
bool WriteKeyOf(const Options &options, std::string *error)
{
    return options.keyInCorner || WriteColorKey(options.outputPrefix + "_key.png", error);
}

// Names the outputs beside the .flo files and pictures; `arrowsNames` are
// the arrow pictures' names.
void NoteExtraOutputs(const Options &options, const std::string &arrowsNames)
{
    if (options.arrows) {
        std::fprintf(stderr, "wrote %s\n", arrowsNames.c_str());
    }
    if (!options.keyInCorner) {
        std::fprintf(stderr, "wrote the colour key %s_key.png\n", options.outputPrefix.c_str());
    }
}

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
        NoteResize(frames[0], options.model);
    }

    InitFlowRoot initFlowRoot;   // outlives the runner, whose model it holds
    if (!PrepareInitFlow(options, &initFlowRoot, &error)) {
        return Fail(error);
    }
    FlowRunner runner(options.model);
    Flow flow;
    if (!runner.Start(&error) || !runner.Process(bytes[0], bytes[1], options.flowMode, &flow, &error)) {
        return Fail(error);
    }
    FlowError truthError;
    if (!EvaluatePair(options, paths[0], flow, nullptr, &truthError, &error)) {
        return Fail(error);
    }
    if (!WriteFlowOutputs(options.outputPrefix, flow, options.maxFlow, options.keyInCorner, &error) ||
        !WriteArrowsOf(options, options.outputPrefix, frames[0], flow, &error)) {
        return Fail(error);
    }
    if (!WriteKeyOf(options, &error)) {
        RemovePairOutputs(options.outputPrefix, options.arrows);
        return Fail(error);
    }
    std::fprintf(stderr, "wrote %s.flo and %s.png\n", options.outputPrefix.c_str(), options.outputPrefix.c_str());
    NoteExtraOutputs(options, options.outputPrefix + "_arrows.png");
    const FlowStats stats = ComputeFlowStats(flow.U(), flow.V(), flow.Pixels());
    std::printf("flow %dx%d: %s\n", flow.width, flow.height, FormatFlowStats(stats).c_str());
    if (!options.truth.empty()) {
        std::printf("%s\n", FormatFlowError(truthError).c_str());
    }
    return 0;
}

int RunSequence(const Options &options)
{
    const RawLayout *raw = options.raw ? &options.rawLayout : nullptr;
    std::string error;
    std::unique_ptr<FrameSequence> sequence = FrameSequence::Open(options.sequence, raw, &error);
    if (!sequence) {
        return Fail(error);
    }

    cv::Mat first;
    std::string firstName;
    if (!sequence->Next(&first, &firstName, &error)) {
        return Fail(error.empty() ? options.sequence + " holds no frame" : error);
    }
    std::vector<uint8_t> previous;
    bool resized = false;
    if (!ConvertForModel(first, options.model, options.resize, &previous, &resized, &error)) {
        return Fail(firstName + ": " + error);
    }
    if (resized) {
        NoteResize(first, options.model);
    }

    FlowRunner runner(options.model);
    if (!runner.Start(&error)) {
        return Fail(error);
    }
    const bool showProgress = options.progress || isatty(STDERR_FILENO) != 0;
    ProgressBar progress(stderr, showProgress, sequence->Count() > 1 ? sequence->Count() - 1 : 0);
    const BarForLogLines logLinesThroughBar(&progress);
    FlowStats total;
    int pairs = 0;
    cv::Mat frame;
    std::string name;
    // The first frame of the next pair, for --truth and --arrows.
    cv::Mat previousFrame = first;
    std::string previousName = firstName;
    std::vector<std::string> truthLines;
    FlowError truthTotal;
    while (sequence->Next(&frame, &name, &error)) {
        std::vector<uint8_t> current;
        Flow flow;
        FlowError truthError;
        const std::string prefix = NumberedPrefix(options.outputPrefix, pairs);
        if (!CheckSameSize(first, frame, firstName, name, &error) ||
            !ConvertForModel(frame, options.model, options.resize, &current, &resized, &error) ||
            !runner.Process(previous, current, options.flowMode, &flow, &error) ||
            !EvaluatePair(options, previousName, flow, &progress, &truthError, &error) ||
            !WriteFlowOutputs(prefix, flow, options.maxFlow, options.keyInCorner, &error) ||
            !WriteArrowsOf(options, prefix, previousFrame, flow, &error)) {
            progress.Finish();
            return Fail(name + ": " + error);
        }
        total = CombineFlowStats(total, ComputeFlowStats(flow.U(), flow.V(), flow.Pixels()));
        if (!options.truth.empty()) {
            truthLines.push_back(previousName + ": " + FormatFlowError(truthError));
            truthTotal = CombineFlowErrors(truthTotal, truthError);
        }
        if (options.arrows) {
            previousFrame = frame.clone();   // a video may decode the next frame into the same buffer
        }
        previousName = name;
        previous.swap(current);
        ++pairs;
        progress.Update(pairs);
    }
    progress.Finish();
    if (!error.empty()) {
        return Fail(error);
    }
    if (pairs == 0) {
        return Fail(options.sequence + " holds a single frame; a pair needs two");
    }
    if (!WriteKeyOf(options, &error)) {
        return Fail(error);
    }
    const std::string shortVideo = sequence->ShortVideoNote();
    if (!shortVideo.empty()) {
        std::fprintf(stderr, "note: %s: %s\n", options.sequence.c_str(), shortVideo.c_str());
    }
    std::fprintf(stderr, "wrote %s through %s (.flo and .png)\n", NumberedPrefix(options.outputPrefix, 0).c_str(),
                 NumberedPrefix(options.outputPrefix, pairs - 1).c_str());
    NoteExtraOutputs(options, NumberedPrefix(options.outputPrefix, 0) + "_arrows.png through " +
                                  NumberedPrefix(options.outputPrefix, pairs - 1) + "_arrows.png");
    const ModelGeometry geometry = GeometryOf(options.model);
    std::printf("%d pairs, flow %dx%d: %s\n", pairs, geometry.width, geometry.height,
                FormatFlowStats(total).c_str());
    if (!options.truth.empty()) {
        for (const std::string &line : truthLines) {
            std::printf("%s\n", line.c_str());
        }
        std::printf("mean of %d pairs: %s\n", pairs, FormatFlowError(truthTotal).c_str());
    }
    return 0;
}

// One line for any failure, an exception's message included.
std::string OneLine(std::string text)
{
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
