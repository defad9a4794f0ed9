// motionvector_cli: runs frame pairs through libmotionvector as a host process
// does and writes each flow as a .flo file and a colour picture.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "cli/cli_options.h"
#include "cli/dump_folder.h"
#include "cli/flow_runner.h"
#include "cli/init_flow_root.h"
#include "cli/progress_bar.h"
#include "cli/signals.h"
#include "cli/terminal_text.h"
#include "cli/tool_folder.h"
#include "cli/truth_file.h"
#include "flow/color_key.h"
#include "flow/flo_reader.h"
#include "flow/flow_arrows.h"
#include "flow/flow_color.h"
#include "flow/flow_error.h"
#include "flow/flow_output.h"
#include "flow/flow_resize.h"
#include "flow/flow_stats.h"
#include "flow/pair_index.h"
#include "frames/decoder_messages.h"
#include "frames/frame_loader.h"
#include "frames/frame_sequence.h"
#include "frames/pair_reader.h"
#include "hilog/log_capture.h"
#include "npu/npu_host.h"
#include "syspara/parameter.h"

namespace mvtool {
namespace {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr const char *DUMP_PARAMETER = "vendor.camera.motionvector.fov.dump";

// Names in messages are the user's: Printable keeps them from breaking the
// line or driving the terminal, here and wherever the tool prints one.
int Fail(const std::string &message)
{
    std::fprintf(stderr, "motionvector_cli: %s\n", Printable(message).c_str());
    return EXIT_FAILED;
}

// A run an interrupt stopped says so, with what it leaves (`outcome`), and
// ends with the status a shell expects of it.
int StopForInterrupt(const std::string &outcome)
{
    const int interrupt = ReceivedInterrupt();
    std::fprintf(stderr, "motionvector_cli: interrupted by %s; %s\n", SignalName(interrupt).c_str(),
                 outcome.c_str());
    return InterruptExitStatus(interrupt);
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
    // What runs killed outright left for --init-flow: tidied on any start.
    std::error_code noTemporaryFolder;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(noTemporaryFolder);
    if (!noTemporaryFolder) {
        RemoveStaleInitFlowRoots(temporary.string());
    }
    TheLogOutput().threshold = ThresholdOf(options.logLevel);
    OHOS::HiviewDFX::host::SetStderrLevel(HostLevel::None);
    OHOS::HiviewDFX::host::SetLineObserver(WriteLogLine, &TheLogOutput());
    if (!options.hostRoot.empty()) {
        npu_host::SetHostRoot(options.hostRoot);
    } else {
        const char *fromEnvironment = std::getenv("NPU_HOST_ROOT");
        if (fromEnvironment == nullptr || fromEnvironment[0] == '\0') {
            npu_host::SetHostRoot(FromToolFolder(MV_TOOL_HOST_ROOT));
        }
    }
    if (options.dump) {
        SetParameter(DUMP_PARAMETER, "1");
        std::fprintf(stderr, "dumps on: the library writes them under %s\n", DumpFolder(MV_TOOL_DUMP_ROOT).c_str());
        std::string note;
        if (!PrepareDumpFolder(MV_TOOL_DUMP_ROOT, &note)) {
            std::fprintf(stderr, "warning: %s\n", Printable(note).c_str());
        }
    }
    if (options.model == Model::Fov && options.flowMode == 2) {
        std::fprintf(stderr, "flow mode 2 computes no flow: the output is all zeros\n");
    }
}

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
    if (resized && options.flowSize == FlowSize::Input) {
        *flow = ResizeFlowToInput(*flow, frame.cols, frame.rows);
    }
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
            bar->PrintLine(Printable(note));
        } else {
            std::fprintf(stderr, "%s\n", Printable(note).c_str());
        }
    }
    return true;
}

// When a later output fails, what the run wrote for the pair goes: its .flo
// file and picture, and its arrows once they are written (not before: the
// name may be taken by something else, which stays).
void RemovePairOutputs(const Options &options, const std::string &prefix, bool arrowsWritten)
{
    RemoveFlowOutputs(prefix, options.outputs);
    if (arrowsWritten) {
        std::remove((prefix + "_arrows.png").c_str());
    }
}

// --arrows: PREFIX_arrows.png beside the pair's other outputs, which go too
// when it cannot be written.
bool WriteArrowsOf(const Options &options, const std::string &prefix, const cv::Mat &firstFrame, const Flow &flow,
                   std::string *error)
{
    if (!options.arrows || WriteFlowArrows(prefix + "_arrows.png", firstFrame, flow, ArrowStyle(), error)) {
        return true;
    }
    RemovePairOutputs(options, prefix, false);
    return false;
}

// A sequence's colour key, in the folder of its outputs.
constexpr const char *SEQUENCE_KEY_NAME = "key.png";

// Whether the run writes the colour key as a file of its own: once, unless
// each picture carries it; it belongs to the pictures, so not with --no-png.
bool WritesKeyFile(const Options &options)
{
    return options.outputs.png && !options.keyInCorner;
}

// The key's label gives the rim of the pictures normalised by `flow`.
bool WriteKeyOf(const Options &options, const std::string &path, const Flow &flow, std::string *error)
{
    return !WritesKeyFile(options) ||
           WriteColorKey(path, ColourScale(flow.U(), flow.V(), flow.Pixels(), options.maxFlow), error);
}

// Names the outputs beside the .flo files and pictures; `arrowsNames` are
// the arrow pictures' names.
void NoteExtraOutputs(const Options &options, const std::string &arrowsNames, const std::string &keyPath)
{
    if (options.arrows) {
        std::fprintf(stderr, "wrote %s\n", Printable(arrowsNames).c_str());
    }
    if (WritesKeyFile(options)) {
        std::fprintf(stderr, "wrote the colour key %s\n", Printable(keyPath).c_str());
    }
}

int RunPair(const Options &options)
{
    std::vector<std::string> paths = options.frames;
    if (paths.empty()) {
        paths = {FromToolFolder(MV_TOOL_BUNDLED_FRAME_0), FromToolFolder(MV_TOOL_BUNDLED_FRAME_1)};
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
        NoteResize(frames[0], options);
    }
    if (ReceivedInterrupt() != 0) {
        return StopForInterrupt("nothing written");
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
    // The flow is computed, nothing is written yet: the interrupt undoes the pair.
    if (ReceivedInterrupt() != 0) {
        return StopForInterrupt("nothing written");
    }
    ToWrittenSize(frames[0], resized, options, &flow);
    // The truth is compared with the flow as written, so that a truth at the
    // frames' size fits a resized run.
    FlowError truthError;
    if (!EvaluatePair(options, paths[0], flow, nullptr, &truthError, &error)) {
        return Fail(error);
    }
    if (!WriteFlowOutputs(options.outputPrefix, flow, options.maxFlow, options.outputs, options.keyInCorner,
                          &error) ||
        !WriteArrowsOf(options, options.outputPrefix, frames[0], flow, &error)) {
        return Fail(error);
    }
    if (!WriteKeyOf(options, options.outputPrefix + "_key.png", flow, &error)) {
        RemovePairOutputs(options, options.outputPrefix, options.arrows);
        return Fail(error);
    }
    if (options.outputs.flo || options.outputs.png) {
        std::fprintf(stderr, "wrote %s\n", Printable(OutputFilesText(options.outputPrefix, options.outputs)).c_str());
    }
    NoteExtraOutputs(options, options.outputPrefix + "_arrows.png", options.outputPrefix + "_key.png");
    const FlowStats stats = ComputeFlowStats(flow.U(), flow.V(), flow.Pixels());
    std::printf("flow %dx%d: %s\n", flow.width, flow.height, FormatFlowStats(stats).c_str());
    if (!options.truth.empty()) {
        std::printf("%s\n", FormatFlowError(truthError).c_str());
    }
    // Too late to undo anything: the outputs are whole, but the run still
    // reports the interrupt, so that a script that was stopped stops.
    return ReceivedInterrupt() != 0 ? StopForInterrupt("the outputs were complete and are kept") : 0;
}

// Outputs in the frames' own folder would replace frames (frame_7.png) or be
// read as frames by the next run.
bool OutputsAmongFrames(const Options &options)
{
    std::error_code failure;
    return std::filesystem::is_directory(options.sequence, failure) &&
           std::filesystem::equivalent(options.sequence, options.outputFolder, failure);
}

// FOLDER/NAME in the folder of a sequence's outputs.
std::string OutputPath(const Options &options, const std::string &name)
{
    return (std::filesystem::path(options.outputFolder) / name).string();
}

// The run's other files share the folder with the pairs' outputs, named
// after frames: a frame called key.png, or one called frame_7_arrows.png
// beside frame_7.png, would have its picture overwritten. Empty when no name
// is taken twice, else the error. `files` frames of a folder, 0 for a video,
// whose names cannot clash.
std::string NameClash(const Options &options, const PairNaming &naming, int files)
{
    std::set<std::string> names;
    for (int i = 0; i + 1 < files; ++i) {
        names.insert(naming.OutputName(i));
    }
    const std::string keyName = std::filesystem::path(SEQUENCE_KEY_NAME).stem().string();
    if (WritesKeyFile(options) && names.count(keyName) != 0) {
        return "the picture of the pair from frame " + keyName + " would be the colour key " + SEQUENCE_KEY_NAME +
               "; rename the frame or give --key";
    }
    if (options.arrows && options.outputs.png) {
        for (const std::string &name : names) {
            if (names.count(name + "_arrows") != 0) {
                return "the arrows of the pair from frame " + name + " would overwrite the picture of frame " + name +
                       "_arrows; rename that frame or give --no-png";
            }
        }
    }
    return "";
}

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
    if (!reader.Next(&pair, &error)) {
        return Fail(error.empty() ? NoPairText(options.range, options.sequence, reader.FramesPassed()) : error);
    }
    // Every frame must have the size of the first one read. Converting it
    // here, before the model is loaded, fails early and gives the note.
    const cv::Mat reference = pair.first;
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

    const std::string clash = NameClash(options, naming, static_cast<int>(sequence->Files().size()));
    if (!clash.empty()) {
        return Fail(clash);
    }

    FlowRunner runner(options.model);
    if (!runner.Start(&error)) {
        return Fail(error);
    }
    const std::string keyPath = OutputPath(options, SEQUENCE_KEY_NAME);
    const bool showProgress = options.progress || isatty(STDERR_FILENO) != 0;
    ProgressBar progress(stderr, showProgress, options.range.PairsIn(sequence->Count()));
    const BarForLogLines logLinesThroughBar(&progress);
    FlowStats total;
    Flow flow;
    std::vector<PairIndexRow> rows;
    std::vector<std::string> truthLines;
    FlowError truthTotal;
    // `first` holds this frame already converted: the reference, then the
    // second frame of the pair before, which the next pair starts from when
    // the range takes consecutive pairs.
    int convertedFirst = pair.index;
    const auto stop = [&progress](const std::string &message) {
        progress.Finish();
        return Fail(message);
    };
    do {
        // A pair is finished once begun: what an interrupt waits for is one
        // pair's flow, a fraction of a second.
        if (ReceivedInterrupt() != 0) {
            break;
        }
        if (!CheckSameSize(reference, pair.first, referenceName, pair.firstName, &error) ||
            !CheckSameSize(reference, pair.second, referenceName, pair.secondName, &error)) {
            return stop(error);
        }
        if (pair.index != convertedFirst &&
            !ConvertForModel(pair.first, options.model, options.resize, &first, &resized, &error)) {
            return stop(pair.firstName + ": " + error);
        }
        if (!ConvertForModel(pair.second, options.model, options.resize, &second, &resized, &error) ||
            !runner.Process(first, second, options.flowMode, &flow, &error)) {
            return stop(pair.secondName + ": " + error);
        }
        ToWrittenSize(reference, resized, options, &flow);
        FlowError truthError;
        if (!EvaluatePair(options, pair.firstName, flow, &progress, &truthError, &error)) {
            return stop(error);   // it names the truth file, which names the pair
        }
        const std::string name = naming.OutputName(pair.index);
        const std::string prefix = OutputPath(options, name);
        // The pair's outputs, then with the first pair the key (its folder
        // exists now), then the index: each file is renamed into place whole,
        // so even a run killed outright never lists a pair in pairs.csv that
        // is not complete. When the key or the first index cannot be written,
        // the run leaves nothing.
        if (!WriteFlowOutputs(prefix, flow, options.maxFlow, options.outputs, options.keyInCorner, &error) ||
            !WriteArrowsOf(options, prefix, pair.first, flow, &error)) {
            return stop(error);
        }
        if (rows.empty() && !WriteKeyOf(options, keyPath, flow, &error)) {
            RemovePairOutputs(options, prefix, options.arrows);
            return stop(error);
        }
        rows.push_back({name, naming.FrameLabel(pair.index), naming.FrameLabel(pair.index + 1)});
        if (!WritePairIndex(options.outputFolder, rows, &error)) {
            RemovePairOutputs(options, prefix, options.arrows);   // complete, but listed nowhere
            if (rows.size() == 1 && WritesKeyFile(options)) {
                std::remove(keyPath.c_str());
            }
            return stop(error);
        }
        total = CombineFlowStats(total, ComputeFlowStats(flow.U(), flow.V(), flow.Pixels()));
        if (!options.truth.empty()) {
            truthLines.push_back(pair.firstName + ": " + FormatFlowError(truthError));
            truthTotal = CombineFlowErrors(truthTotal, truthError);
        }
        progress.Update(static_cast<int>(rows.size()));
        first.swap(second);
        convertedFirst = pair.index + 1;
    } while (ReceivedInterrupt() == 0 && reader.Next(&pair, &error));
    if (!error.empty()) {
        return stop(error);
    }
    progress.Finish();
    if (ReceivedInterrupt() != 0 && rows.empty()) {
        return StopForInterrupt("nothing written");
    }
    // The pairs written so far are complete and listed: the usual closing
    // lines follow this one.
    const int status = ReceivedInterrupt() == 0 ? 0
                                                : StopForInterrupt("stopped after " + std::to_string(rows.size()) +
                                                                   (rows.size() == 1 ? " pair" : " pairs"));
    const std::string shortVideo = reader.ReachedEnd() ? sequence->ShortVideoNote() : "";
    if (!shortVideo.empty()) {
        std::fprintf(stderr, "note: %s: %s\n", Printable(options.sequence).c_str(), shortVideo.c_str());
    }
    const int pairs = static_cast<int>(rows.size());
    const std::string kinds = OutputFilesText("", options.outputs);
    std::fprintf(stderr, "wrote %d pair%s to %s (%s); their frames are listed in %s\n", pairs,
                 pairs == 1 ? "" : "s", Printable(options.outputFolder).c_str(),
                 kinds.empty() ? "arrows only" : kinds.c_str(), Printable(PairIndexPath(options.outputFolder)).c_str());
    const std::string firstArrows = OutputPath(options, rows.front().output) + "_arrows.png";
    const std::string lastArrows = OutputPath(options, rows.back().output) + "_arrows.png";
    NoteExtraOutputs(options, pairs == 1 ? firstArrows : firstArrows + " through " + lastArrows, keyPath);
    std::printf("%d pair%s, flow %dx%d: %s\n", pairs, pairs == 1 ? "" : "s", flow.width, flow.height,
                FormatFlowStats(total).c_str());
    if (!options.truth.empty()) {
        for (const std::string &line : truthLines) {
            std::printf("%s\n", Printable(line).c_str());
        }
        std::printf("mean of %d pairs: %s\n", pairs, FormatFlowError(truthTotal).c_str());
    }
    return status;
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
        TakeOverSignals();
        SilenceDecoderLogs();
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
        std::fputs(UsageErrorText(program, Printable(parsed.error)).c_str(), stderr);
        return EXIT_USAGE;
    }
    return Run(options);
}
