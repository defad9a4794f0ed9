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
#include "cli/pair_flow_file.h"
#include "cli/pair_outputs.h"
#include "cli/picture_scales.h"
#include "cli/progress_bar.h"
#include "cli/run_report.h"
#include "cli/signals.h"
#include "cli/terminal_text.h"
#include "cli/tool_folder.h"
#include "flow/atomic_file.h"
#include "flow/color_key.h"
#include "flow/error_map.h"
#include "flow/flow_arrows.h"
#include "flow/flow_error.h"
#include "flow/flow_file.h"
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

// Prints a note, above the progress bar while there is one.
void Note(ProgressBar *bar, const std::string &note)
{
    if (bar != nullptr) {
        bar->PrintLine(Printable(note));
    } else {
        std::fprintf(stderr, "%s\n", Printable(note).c_str());
    }
}

// --init-flow: the flow each pair's refinement starts from, replayed as the
// network's from a host root of the tool's own, which the root removes
// again. The root is made with the first pair's flow and its flow replaced
// for each later pair; a file the model replays already is not read again.
class InitialFlows {
public:
    explicit InitialFlows(const Options &options) : given_(options.initFlow) {}

    // The flow of the pair that starts at `firstFrame` (PairFlowFile).
    bool UseFor(const std::string &firstFrame, ProgressBar *bar, std::string *error)
    {
        if (given_.empty()) {
            return true;
        }
        const std::string path = PairFlowFile(given_, firstFrame);
        if (path == replayed_) {
            return true;
        }
        Flow given;
        Flow fitted;
        bool scaled = false;
        const ModelGeometry geometry = GeometryOf(Model::Fov);
        if (!ReadFlowFile(path, &given, error)) {
            return false;
        }
        if (!FitInitialFlow(given, geometry.width, geometry.height, &fitted, &scaled, error)) {
            *error = path + ": " + *error;
            return false;
        }
        const std::string size = std::to_string(given.width) + "x" + std::to_string(given.height);
        if (scaled && size != notedSize_) {
            char note[160];
            std::snprintf(note, sizeof(note), "scaled the initial flow from %s to %dx%d (u x %.4g, v x %.4g)",
                          size.c_str(), geometry.width, geometry.height,
                          static_cast<double>(geometry.width) / given.width,
                          static_cast<double>(geometry.height) / given.height);
            Note(bar, note);
            notedSize_ = size;
        }
        if (root_.Path().empty()) {
            if (!root_.Create(fitted, error)) {
                return false;
            }
            npu_host::SetHostRoot(root_.Path());
        } else if (!root_.SetFlow(fitted, error)) {
            return false;
        }
        replayed_ = path;
        return true;
    }

private:
    std::string given_;
    InitFlowRoot root_;
    std::string replayed_;    // the file the model replays
    std::string notedSize_;   // the size of the last scaled flow noted
};

// --truth: how far the flow of the pair starting at `firstFrame` is from its
// ground truth, which `truth` receives for the error map. Pixels of unknown
// truth are left out, and a note says so.
bool EvaluatePair(const Options &options, const std::string &firstFrame, const Flow &flow, ProgressBar *bar,
                  PairRecord *record, Flow *truth, std::string *error)
{
    if (options.truth.empty()) {
        return true;
    }
    const std::string path = PairFlowFile(options.truth, firstFrame);
    if (!ReadFlowFile(path, truth, error)) {
        return false;
    }
    if (!CompareWithTruth(flow, *truth, &record->error, error)) {
        *error = path + ": " + *error;
        return false;
    }
    record->truth = path;
    if (record->error.skipped > 0) {
        Note(bar, "note: " + path + ": left out " + std::to_string(record->error.skipped) + " of " +
                      std::to_string(flow.Pixels()) + " pixels, whose truth is unknown");
    }
    return true;
}

// A sequence's colour key, in the folder of its outputs.
constexpr const char *SEQUENCE_KEY_NAME = "key.png";

// Whether the run writes the colour key as a file of its own: once, unless
// each picture carries it; it belongs to the pictures, so not with --no-png.
bool WritesKeyFile(const Options &options)
{
    return options.outputs.png && !options.keyInCorner;
}

bool WriteKeyOf(const Options &options, const std::string &path, float rim, std::string *error)
{
    return !WritesKeyFile(options) || WriteColorKey(path, rim, error);
}

// The figures the run records, as its options ask for them.
ReportColumns ColumnsOf(const Options &options)
{
    ReportColumns columns;
    columns.colourScale = options.outputs.png;
    columns.arrowScale = options.arrows;
    columns.truth = !options.truth.empty();
    return columns;
}

RunDescription DescriptionOf(const Options &options, bool libraryRan)
{
    RunDescription run;
    run.tool = std::string("motionvector_cli ") + TOOL_VERSION;
    if (libraryRan) {
        run.model = ModelName(options.model);
        run.flowMode = options.model == Model::Fov ? options.flowMode : -1;
    }
    return run;
}

// The scales of the pair's pictures, recorded with the pair.
PairPictures PicturesOf(const Options &options, const cv::Mat &frame, const Flow &flow, PictureScales *scales,
                        PairRecord *record)
{
    PairPictures pictures;
    if (options.outputs.png) {
        pictures.colourScale = scales->ColourScaleFor(flow);
        record->colourScale = pictures.colourScale;
    }
    if (options.arrows) {
        pictures.arrows.step = options.arrowStep;
        pictures.arrows.scale = scales->ArrowScaleFor(frame.cols, frame.rows, flow);
        pictures.arrows.legend = true;
        record->arrowScale = pictures.arrows.scale;
    }
    return pictures;
}

// Names the outputs beside the flow files and pictures, and their scales;
// `arrowsNames` and `errorMapNames` are the arrow pictures' and the error
// maps' names.
void NoteExtraOutputs(const Options &options, const std::string &arrowsNames, const std::string &errorMapNames,
                      const std::string &keyPath, const PictureScales &scales, const PairRecord &last,
                      size_t kittiClamped)
{
    if (options.arrows) {
        std::fprintf(stderr, "wrote %s\n", Printable(arrowsNames).c_str());
    }
    if (options.errorMap) {
        std::fprintf(stderr, "wrote %s (end-point error bands from %s)\n", Printable(errorMapNames).c_str(),
                     ErrorMapScale().c_str());
    }
    if (WritesKeyFile(options)) {
        std::fprintf(stderr, "wrote the colour key %s\n", Printable(keyPath).c_str());
    }
    if (options.outputs.png) {
        std::fprintf(stderr, "%s\n", scales.ColourScaleText().c_str());
        const std::string beyond = scales.BeyondScaleNote();
        if (!beyond.empty()) {
            std::fprintf(stderr, "%s\n", beyond.c_str());
        }
    }
    if (options.arrows) {
        ArrowStyle style;
        style.step = options.arrowStep;
        style.scale = last.arrowScale;
        const char *source = "the 95th percentile of the motion spans 3/4 of a step";
        if (options.arrowScale > 0.0) {
            source = "--arrow-scale";
        } else if (!options.sequence.empty()) {
            source = "from the first pair, kept for every pair";
        }
        std::fprintf(stderr, "arrow scale: %s (%s)\n", ArrowLegend(style).c_str(), source);
    }
    if (kittiClamped > 0) {
        std::fprintf(stderr, "note: %zu vectors beyond what KITTI's format holds (+-512 px) were clamped\n",
                     kittiClamped);
    }
    if (!options.json.empty()) {
        std::fprintf(stderr, "wrote the figures to %s\n", Printable(options.json).c_str());
    }
}

// The folder of the --json report, made when it is missing, as -o's is.
bool PrepareJsonFolder(const Options &options, std::string *error)
{
    const std::filesystem::path folder = std::filesystem::path(options.json).parent_path();
    std::error_code failure;
    if (!folder.empty() && !std::filesystem::is_directory(folder, failure)) {
        std::filesystem::create_directories(folder, failure);
        if (failure) {
            *error = "cannot create the folder " + folder.string() + ": " + failure.message();
            return false;
        }
    }
    return true;
}

bool WriteJson(const Options &options, bool libraryRan, const std::vector<PairRecord> &records, std::string *error)
{
    if (options.json.empty()) {
        return true;
    }
    if (!PrepareJsonFolder(options, error)) {
        return false;
    }
    const std::string text = EncodeJsonReport(DescriptionOf(options, libraryRan), ColumnsOf(options), records);
    return WriteFileAtomically(options.json, std::vector<uint8_t>(text.begin(), text.end()), error);
}

// A single pair's flow, from the library or a file, and what the tool does
// with it: evaluate, write, report.
struct SinglePair {
    cv::Mat firstFrame;      // what --arrows draws on
    std::string firstName;   // the frames, or for --show the flow file and the frame
    std::string secondName;
    std::string truthName;   // what a --truth folder names the truth after
    Flow flow;
    double callMilliseconds = -1.0;
};

int FinishPair(const Options &options, const SinglePair &pair)
{
    std::string error;
    PairRecord record;
    record.output = options.outputPrefix;
    record.first = pair.firstName;
    record.second = pair.secondName;
    record.callMilliseconds = pair.callMilliseconds;
    record.stats = ComputeFlowStats(pair.flow.U(), pair.flow.V(), pair.flow.Pixels());
    // The truth is compared with the flow as written, so that a truth at the
    // frames' size fits a resized run.
    Flow truth;
    if (!EvaluatePair(options, pair.truthName, pair.flow, nullptr, &record, &truth, &error)) {
        return Fail(error);
    }
    PictureScales scales(options.maxFlow, options.arrowScale, options.arrowStep, false);
    const PairPictures pictures = PicturesOf(options, pair.firstFrame, pair.flow, &scales, &record);
    size_t kittiClamped = 0;
    const std::string &prefix = options.outputPrefix;
    if (!WritePairOutputs(options, prefix, pair.firstFrame, pair.flow, &truth, pictures, &kittiClamped, &error)) {
        return Fail(error);
    }
    const std::string keyPath = prefix + "_key.png";
    if (!WriteKeyOf(options, keyPath, pictures.colourScale, &error)) {
        RemovePairOutputs(options, prefix);
        return Fail(error);
    }
    if (!WriteJson(options, pair.callMilliseconds >= 0.0, {record}, &error)) {
        RemovePairOutputs(options, prefix);
        if (WritesKeyFile(options)) {
            std::remove(keyPath.c_str());
        }
        return Fail(error);
    }
    if (options.outputs.flo || options.outputs.png) {
        std::fprintf(stderr, "wrote %s\n", Printable(OutputFilesText(prefix, options.outputs)).c_str());
    }
    NoteExtraOutputs(options, ArrowsPath(prefix), ErrorMapPath(prefix), keyPath, scales, record, kittiClamped);
    std::printf("flow %dx%d: %s\n", pair.flow.width, pair.flow.height, FormatFlowStats(record.stats).c_str());
    if (!options.truth.empty()) {
        std::printf("%s\n%s\n", FormatFlowError(record.error).c_str(), FormatFlowErrorSpread(record.error).c_str());
    }
    // Too late to undo anything: the outputs are whole, but the run still
    // reports the interrupt, so that a script that was stopped stops.
    return ReceivedInterrupt() != 0 ? StopForInterrupt("the outputs were complete and are kept") : 0;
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

    InitialFlows initialFlows(options);   // outlives the runner, whose model it holds
    if (!initialFlows.UseFor(paths[0], nullptr, &error)) {
        return Fail(error);
    }
    FlowRunner runner(options.model);
    SinglePair pair;
    if (!runner.Start(&error) || !runner.Process(bytes[0], bytes[1], options.flowMode, &pair.flow, &error)) {
        return Fail(error);
    }
    // The flow is computed, nothing is written yet: the interrupt undoes the pair.
    if (ReceivedInterrupt() != 0) {
        return StopForInterrupt("nothing written");
    }
    ToWrittenSize(frames[0], resized, options, &pair.flow);
    pair.firstFrame = frames[0];
    pair.firstName = paths[0];
    pair.secondName = paths[1];
    pair.truthName = paths[0];
    pair.callMilliseconds = runner.CallMilliseconds();
    return FinishPair(options, pair);
}

// --show: a flow file coloured as the tool colours its own flows, its
// arrows drawn on the frame given or on gray; no flow file is written.
int RunShow(Options options)
{
    options.outputs.flo = false;
    std::string error;
    SinglePair pair;
    if (!ReadFlowFile(options.show, &pair.flow, &error)) {
        return Fail(error);
    }
    if (!options.frames.empty()) {
        if (!LoadFrame(options.frames[0], nullptr, &pair.firstFrame, &error)) {
            return Fail(error);
        }
        pair.firstName = options.frames[0];
    } else {
        pair.firstFrame = cv::Mat(pair.flow.height, pair.flow.width, CV_8UC3, cv::Scalar::all(128));
    }
    pair.truthName = options.show;
    return FinishPair(options, pair);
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
    if (!options.outputs.png) {
        return "";
    }
    // The files a pair writes as NAME_SUFFIX.png, which the picture of a
    // pair from a frame NAME_SUFFIX would be too.
    struct Extra {
        bool written;
        const char *suffix;
        const char *what;
    };
    const Extra extras[] = {
        {options.arrows, "_arrows", "arrows"},
        {options.errorMap, "_error", "error map"},
        {options.outputs.flo && options.outputs.format == FlowFormat::Kitti, "_kitti", "KITTI flow"},
    };
    for (const Extra &extra : extras) {
        for (const std::string &name : names) {
            if (extra.written && names.count(name + extra.suffix) != 0) {
                return std::string("the ") + extra.what + " of the pair from frame " + name +
                       " would overwrite the picture of frame " + name + extra.suffix +
                       "; rename that frame or give --no-png";
            }
        }
    }
    return "";
}

// What a --truth or --init-flow folder names a pair's file after: its first
// frame, or for a video, whose frames have no names, the pair's outputs
// (frame_000007).
std::string PairFlowName(const FrameSequence &sequence, const PairNaming &naming, const FramePair &pair)
{
    return sequence.IsVideo() ? naming.OutputName(pair.index) : pair.firstName;
}

// pairs.csv, and the --json report beside it, listing the pairs done so
// far, the last of them new. On a failure both list the pairs before it.
bool WriteIndexFiles(const Options &options, const std::vector<PairIndexRow> &rows,
                     const std::vector<PairRecord> &records, std::string *error)
{
    const std::vector<std::string> figureNames = FigureNames(ColumnsOf(options));
    if (options.json.empty()) {
        return WritePairIndex(options.outputFolder, rows, error, figureNames);
    }
    const auto json = [&options](const std::vector<PairRecord> &listed) {
        const std::string text = EncodeJsonReport(DescriptionOf(options, true), ColumnsOf(options), listed);
        return std::vector<uint8_t>(text.begin(), text.end());
    };
    if (!PrepareJsonFolder(options, error)) {
        return false;
    }
    const std::string index = EncodePairIndex(rows, figureNames);
    // Both complete before either replaces its older version; a file not
    // committed goes with its object.
    PendingFile csv(PairIndexPath(options.outputFolder));
    PendingFile report(options.json);
    if (!csv.Write(std::vector<uint8_t>(index.begin(), index.end()), error) || !report.Write(json(records), error) ||
        !report.Commit(error)) {
        return false;
    }
    if (!csv.Commit(error)) {
        // The report lists the new pair already: back to the pairs before.
        const std::vector<PairRecord> before(records.begin(), records.end() - 1);
        std::string ignored;
        if (before.empty() || !WriteFileAtomically(options.json, json(before), &ignored)) {
            std::remove(options.json.c_str());
        }
        return false;
    }
    return true;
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

    // The first pair's initial flow makes the host root the model loads from.
    InitialFlows initialFlows(options);
    if (!initialFlows.UseFor(PairFlowName(*sequence, naming, pair), nullptr, &error)) {
        return Fail(error);
    }
    FlowRunner runner(options.model);
    if (!runner.Start(&error)) {
        return Fail(error);
    }
    const std::string keyPath = OutputPath(options, SEQUENCE_KEY_NAME);
    const bool showProgress = options.progress || isatty(STDERR_FILENO) != 0;
    ProgressBar progress(stderr, showProgress, options.range.PairsIn(sequence->Count()));
    const BarForLogLines logLinesThroughBar(&progress);
    const ReportColumns columns = ColumnsOf(options);
    PictureScales scales(options.maxFlow, options.arrowScale, options.arrowStep, true);
    FlowStats total;
    Flow flow;
    std::vector<PairIndexRow> rows;
    std::vector<PairRecord> records;
    std::vector<std::string> truthLines;
    FlowError truthTotal;
    size_t kittiClamped = 0;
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
        if (!initialFlows.UseFor(PairFlowName(*sequence, naming, pair), &progress, &error)) {
            return stop(error);   // it names the flow file, which names the pair
        }
        if (!ConvertForModel(pair.second, options.model, options.resize, &second, &resized, &error) ||
            !runner.Process(first, second, options.flowMode, &flow, &error)) {
            return stop(pair.secondName + ": " + error);
        }
        ToWrittenSize(reference, resized, options, &flow);
        const std::string name = naming.OutputName(pair.index);
        PairRecord record;
        record.output = name;
        record.first = naming.FrameLabel(pair.index);
        record.second = naming.FrameLabel(pair.index + 1);
        record.callMilliseconds = runner.CallMilliseconds();
        record.stats = ComputeFlowStats(flow.U(), flow.V(), flow.Pixels());
        Flow truth;
        if (!EvaluatePair(options, PairFlowName(*sequence, naming, pair), flow, &progress, &record, &truth,
                          &error)) {
            return stop(error);   // it names the truth file, which names the pair
        }
        const std::string prefix = OutputPath(options, name);
        const PairPictures pictures = PicturesOf(options, pair.first, flow, &scales, &record);
        size_t clamped = 0;
        if (!WritePairOutputs(options, prefix, pair.first, flow, &truth, pictures, &clamped, &error)) {
            return stop(error);
        }
        // The pair's outputs, then with the first pair the key (its folder
        // exists now), then the index: each file is renamed into place whole,
        // so even a run killed outright never lists a pair in pairs.csv that
        // is not complete. When the key or the first index cannot be written,
        // the run leaves nothing.
        if (rows.empty() && !WriteKeyOf(options, keyPath, pictures.colourScale, &error)) {
            RemovePairOutputs(options, prefix);
            return stop(error);
        }
        rows.push_back({record.output, record.first, record.second, Figures(columns, record)});
        records.push_back(record);
        if (!WriteIndexFiles(options, rows, records, &error)) {
            RemovePairOutputs(options, prefix);   // complete, but listed nowhere
            if (rows.size() == 1 && WritesKeyFile(options)) {
                std::remove(keyPath.c_str());
            }
            return stop(error);
        }
        kittiClamped += clamped;
        total = CombineFlowStats(total, record.stats);
        if (!options.truth.empty()) {
            truthLines.push_back(pair.firstName + ": " + FormatFlowError(record.error));
            truthTotal = CombineFlowErrors(truthTotal, record.error);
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
    const std::string firstPrefix = OutputPath(options, rows.front().output);
    const std::string lastPrefix = OutputPath(options, rows.back().output);
    const auto span = [pairs](const std::string &firstName, const std::string &lastName) {
        return pairs == 1 ? firstName : firstName + " through " + lastName;
    };
    NoteExtraOutputs(options, span(ArrowsPath(firstPrefix), ArrowsPath(lastPrefix)),
                     span(ErrorMapPath(firstPrefix), ErrorMapPath(lastPrefix)), keyPath, scales, records.back(),
                     kittiClamped);
    std::printf("%d pair%s, flow %dx%d: %s\n", pairs, pairs == 1 ? "" : "s", flow.width, flow.height,
                FormatFlowStats(total).c_str());
    if (!options.truth.empty()) {
        for (const std::string &line : truthLines) {
            std::printf("%s\n", Printable(line).c_str());
        }
        std::printf("mean of %d pairs: %s\n", pairs, FormatFlowError(truthTotal).c_str());
        std::printf("pooled over %d pairs: %s\n", pairs, FormatFlowErrorSpread(truthTotal).c_str());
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
        if (!options.show.empty()) {
            return RunShow(options);
        }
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
