/*
 * Turns the command line into an Options record or an error message. ParseOptions walks the
 * arguments once, looks names up in OPTION_NAMES and hands them to ApplyFlag or Apply, which store
 * them after checking a value on its own. Rules between options wait until the walk is over, when
 * CheckCombination looks at the whole record, so the order typed does not matter to them. The
 * first failure ends the parse, and what was filled in so far stays in the record.
 * ParseStatus::Run means "no objection" throughout, from a single value to the final result.
 */
#include "cli/cli_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace mvtool {
namespace {

// Whether an option takes a value; ParseOptions chooses between ApplyFlag and Apply by it.
enum class Arg { None, Required };

struct OptionName {
    const char *longName;
    const char *shortName;   // nullptr when there is none
    Arg arg;
};

// A new option needs a row here, or ParseOptions calls it unknown, and a branch in ApplyFlag or in
// one of the functions behind Apply: with a row alone it is accepted and has no effect. UsageText
// is kept by hand and needs its entry too.
const OptionName OPTION_NAMES[] = {
    {"--help", "-h", Arg::None},          {"--version", nullptr, Arg::None},          {"--model", nullptr, Arg::Required},
    {"--flow-mode", nullptr, Arg::Required}, {"--raw", nullptr, Arg::Required},
    {"--raw-format", nullptr, Arg::Required}, {"--resize", nullptr, Arg::None},
    {"--dump", nullptr, Arg::None},       {"--host-root", nullptr, Arg::Required},
    {"--log-level", nullptr, Arg::Required}, {"--output", "-o", Arg::Required},
    {"--max-flow", nullptr, Arg::Required}, {"--sequence", nullptr, Arg::Required},
    {"--progress", nullptr, Arg::None},   {"--verbose", "-v", Arg::None},
    {"--truth", nullptr, Arg::Required},  {"--init-flow", nullptr, Arg::Required},
    {"--key", nullptr, Arg::None},        {"--arrows", nullptr, Arg::None},
    {"--start", nullptr, Arg::Required},  {"--count", nullptr, Arg::Required},  {"--step", nullptr, Arg::Required},
    {"--no-flo", nullptr, Arg::None},     {"--no-png", nullptr, Arg::None},
    {"--flow-size", nullptr, Arg::Required}, {"--json", nullptr, Arg::Required},
    {"--error-map", nullptr, Arg::None},  {"--show", nullptr, Arg::Required},
    {"--format", nullptr, Arg::Required}, {"--arrow-step", nullptr, Arg::Required},
    {"--arrow-scale", nullptr, Arg::Required},
};

// The most an arrow may be magnified, and the widest grid: beyond them the
// picture shows nothing.
constexpr double MAX_ARROW_SCALE = 10000.0;
// Both ends are allowed: 2 and 1024 pass, 1 and 1025 are refused.
constexpr int MIN_ARROW_STEP = 2;
constexpr int MAX_ARROW_STEP = 1024;

// Names match in full, so a shortened --seq or a bundled -vo is not found. The pointer leads into
// OPTION_NAMES and stays valid for the whole run.
const OptionName *FindOption(const std::string &name)
{
    for (const OptionName &option : OPTION_NAMES) {
        // The null check comes first because a std::string must not be compared with a null
        // pointer.
        if (name == option.longName || (option.shortName != nullptr && name == option.shortName)) {
            return &option;
        }
    }
    return nullptr;
}

// Errors alone carry a message; the other statuses are returned with an empty one.
ParseResult Fail(const std::string &message)
{
    return {ParseStatus::Error, message};
}

bool EndsWith(const std::string &text, const std::string &end)
{
    // The size test comes first: for a shorter text the unsigned subtraction would wrap and
    // compare would throw.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The prefix the outputs' names start with: an extension of either output is
// dropped (no x.flo.flo), and a folder (ending in '/', an existing folder, or
// left by dropping an extension) gets the default name inside it rather than
// files beside it or hidden files.
std::string OutputPrefix(std::string value)
{
    // With the error code, a path that cannot be examined counts as no folder rather than
    // throwing.
    std::error_code notAFolder;
    if (!value.empty() && value.back() != '/' && std::filesystem::is_directory(value, notAFolder)) {
        return value + "/flow";
    }
    // At most one extension goes: x.png.flo becomes x.png. An existing folder called results.flo
    // has returned above as results.flo/flow.
    for (const char *extension : {".flo", ".png"}) {
        if (EndsWith(value, extension)) {
            value.resize(value.size() - 4);
            break;
        }
    }
    // Here dir/.flo has become dir/ and ends as dir/flow; a bare .png has become empty and ends as
    // flow.
    if (value.empty() || value.back() == '/') {
        value += "flow";
    }
    return value;
}

// The folder of a sequence's outputs: the -o value without a trailing '/'.
std::string OutputFolder(std::string value)
{
    // The size test keeps the root folder from becoming an empty string: out// gives out, / stays
    // /.
    while (value.size() > 1 && value.back() == '/') {
        value.pop_back();
    }
    return value;
}

// Parses "WxH" with both sides positive decimal numbers of sensible size.
bool ParseSize(const std::string &text, int *width, int *height)
{
    // Splits at the first x: 768x576 gives 768 and 576, while 7x8x9 fails because 8x9 is not all
    // digits. An x at either end would leave a side empty and is refused here.
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos || x == 0 || x + 1 >= text.size()) {
        return false;
    }
    auto number = [](const std::string &digits, int *out) {
        // At most six digits, so that atoi cannot overflow an int: the largest number it sees is
        // 999999. Signs and spaces fail the digit test.
        if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        *out = std::atoi(digits.c_str());
        return *out > 0 && *out <= 65536;
    };
    return number(text.substr(0, x), width) && number(text.substr(x + 1), height);
}

// *out is written on success alone, so a refused text leaves the earlier value in place.
bool ParsePositiveFloat(const std::string &text, float *out)
{
    if (text.empty()) {
        return false;
    }
    // strtof stops at the first character it cannot use, so 3px is caught by `end`; errno catches
    // a number out of range, and isfinite the words inf and nan, which strtof accepts.
    char *end = nullptr;
    errno = 0;
    const float value = std::strtof(text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value) || value <= 0.0f) {
        return false;
    }
    *out = value;
    return true;
}

// The options of evaluation and display that take a value. False when
// `name` is none of them.
bool ApplyEvaluationAndDisplay(const std::string &name, const std::string &value, Options *options,
                               ParseResult *result)
{
    *result = {ParseStatus::Run, ""};
    // The return value says whether the name belongs here, *result whether the value was good: a
    // bad --format returns true with an error.
    if (name == "--truth") {
        options->truth = value;
    } else if (name == "--init-flow") {
        options->initFlow = value;
    } else if (name == "--json") {
        options->json = value;
    } else if (name == "--show") {
        options->show = value;
    } else if (name == "--format") {
        if (value == "flo") {
            options->outputs.format = FlowFormat::Flo;
        } else if (value == "kitti") {
            options->outputs.format = FlowFormat::Kitti;
        } else {
            *result = Fail("--format takes flo or kitti, not '" + value + "'");
        }
    } else if (name == "--arrow-step") {
        int step = 0;
        if (!ParsePairNumber(value, true, &step) || step < MIN_ARROW_STEP || step > MAX_ARROW_STEP) {
            *result = Fail("--arrow-step takes a whole number of pixels from " + std::to_string(MIN_ARROW_STEP) +
                           " to " + std::to_string(MAX_ARROW_STEP) + ", not '" + value + "'");
        }
        options->arrowStep = step;
    } else if (name == "--arrow-scale") {
        // 10000 passes and 10001 does not; zero and negative numbers already fail in
        // ParsePositiveFloat.
        float scale = 0.0f;
        if (!ParsePositiveFloat(value, &scale) || scale > MAX_ARROW_SCALE) {
            *result = Fail("--arrow-scale takes a positive number up to " +
                           std::to_string(static_cast<int>(MAX_ARROW_SCALE)) + ", not '" + value + "'");
        }
        options->arrowScale = scale;
    } else {
        return false;
    }
    return true;
}

// --start, --count, --step and --flow-size. False when `name` is none of them.
bool ApplyPairsAndFlowSize(const std::string &name, const std::string &value, Options *options,
                           ParseResult *result)
{
    *result = {ParseStatus::Run, ""};
    if (name == "--start" || name == "--count" || name == "--step") {
        // Zero is a position for --start, the first pair, but no use as a count or a step.
        const bool positive = name != "--start";
        int *target = name == "--start" ? &options->range.start
                      : name == "--count" ? &options->range.count
                                          : &options->range.step;
        if (!ParsePairNumber(value, positive, target)) {
            *result = Fail(name + " takes a whole number from " + (positive ? "1" : "0") + " to " +
                           std::to_string(MAX_PAIR_NUMBER) + ", not '" + value + "'");
        }
        // Kept apart from the numbers, so that --start 0, which equals the default, is still
        // refused without --sequence.
        options->rangeGiven = true;
        return true;
    }
    if (name == "--flow-size") {
        if (value == "input") {
            options->flowSize = FlowSize::Input;
        } else if (value == "model") {
            options->flowSize = FlowSize::Model;
        } else {
            *result = Fail("--flow-size takes input or model, not '" + value + "'");
        }
        // --flow-size input is also the default, so CheckPairsAndOutputs needs this to know that
        // it was asked for.
        options->flowSizeGiven = true;
        return true;
    }
    return false;
}

// `name` has been found in OPTION_NAMES and `value` is not empty. The two helpers are tried first
// and claim their own names; the chain below takes the rest, and a name that none of them knows
// falls through to Run.
ParseResult Apply(const std::string &name, const std::string &value, Options *options)
{
    ParseResult applied;
    if (ApplyPairsAndFlowSize(name, value, options, &applied) ||
        ApplyEvaluationAndDisplay(name, value, options, &applied)) {
        return applied;
    }
    if (name == "--model") {
        if (value == "fov") {
            options->model = Model::Fov;
        } else if (value == "qbhd") {
            options->model = Model::Qbhd;
        } else {
            return Fail("--model takes fov or qbhd, not '" + value + "'");
        }
    } else if (name == "--flow-mode") {
        if (value != "0" && value != "1" && value != "2") {
            return Fail("--flow-mode takes 0, 1 or 2, not '" + value + "'");
        }
        // The test above left a single digit, so '2' - '0' gives 2.
        options->flowMode = value[0] - '0';
        // Lets CheckCombination refuse --flow-mode with qbhd even when the mode is the default 0.
        options->flowModeGiven = true;
    } else if (name == "--raw") {
        if (!ParseSize(value, &options->rawLayout.width, &options->rawLayout.height)) {
            return Fail("--raw takes WIDTHxHEIGHT, e.g. 768x576, not '" + value + "'");
        }
        options->raw = true;
    } else if (name == "--raw-format") {
        if (value == "rgb") {
            options->rawLayout.format = RawFormat::Rgb;
        } else if (value == "gray") {
            options->rawLayout.format = RawFormat::Gray;
        } else {
            return Fail("--raw-format takes rgb or gray, not '" + value + "'");
        }
        // --raw may still follow on the command line, so its absence is judged in
        // CheckCombination.
        options->rawFormatGiven = true;
    } else if (name == "--host-root") {
        options->hostRoot = value;
    } else if (name == "--log-level") {
        if (value == "debug") {
            options->logLevel = LogLevel::Debug;
        } else if (value == "info") {
            options->logLevel = LogLevel::Info;
        } else if (value == "error") {
            options->logLevel = LogLevel::Error;
        } else if (value == "none") {
            options->logLevel = LogLevel::None;
        } else {
            return Fail("--log-level takes debug, info, error or none, not '" + value + "'");
        }
    } else if (name == "--output" || name == "-o") {
        // Both readings of the value are kept, because --sequence may come later: -o runs/a/ gives
        // the prefix runs/a/flow and the folder runs/a. The prefix depends on the disk too: -o
        // runs gives runs/flow when the folder runs exists, otherwise runs.
        options->outputPrefix = OutputPrefix(value);
        options->outputFolder = OutputFolder(value);
    } else if (name == "--max-flow") {
        if (!ParsePositiveFloat(value, &options->maxFlow)) {
            return Fail("--max-flow takes a positive number of pixels, not '" + value + "'");
        }
    } else if (name == "--sequence") {
        options->sequence = value;
    }
    return {ParseStatus::Run, ""};
}

// --help and --version do not get here: ParseOptions returns at them.
void ApplyFlag(const std::string &name, Options *options)
{
    if (name == "--resize") {
        options->resize = true;
    } else if (name == "--dump") {
        options->dump = true;
    } else if (name == "--progress") {
        options->progress = true;
    } else if (name == "--verbose" || name == "-v") {
        // Shares logLevel with --log-level, so the later of the two wins: -v --log-level none ends
        // as None.
        options->logLevel = LogLevel::Info;
    } else if (name == "--key") {
        options->keyInCorner = true;
    } else if (name == "--arrows") {
        options->arrows = true;
    } else if (name == "--error-map") {
        options->errorMap = true;
    } else if (name == "--no-flo") {
        options->outputs.flo = false;
    } else if (name == "--no-png") {
        options->outputs.png = false;
    }
}

// Whether a run writes any file. An output added later that the run writes
// besides the pair's two files belongs here too. The colour key does not:
// it belongs to the picture and is left out with it.
bool WritesSomething(const Options &options)
{
    return options.outputs.flo || options.outputs.png || options.arrows;
}

ParseResult CheckPairsAndOutputs(const Options &options)
{
    if (options.rangeGiven && options.sequence.empty()) {
        return Fail("--start, --count and --step choose the pairs of a --sequence");
    }
    if (options.flowSizeGiven && !options.resize) {
        return Fail("--flow-size needs --resize (without it the flow has the frames' size)");
    }
    if (!WritesSomething(options)) {
        return Fail("--no-flo and --no-png together leave nothing to write (--arrows alone would be)");
    }
    return {ParseStatus::Run, ""};
}

ParseResult CheckEvaluationAndDisplay(const Options &options)
{
    if (options.errorMap && options.truth.empty()) {
        return Fail("--error-map needs --truth, the flow it maps the error against");
    }
    // `given` is asked because the value alone cannot tell the default step from one typed as
    // --arrow-step 16.
    if ((options.given.count("--arrow-step") != 0 || options.given.count("--arrow-scale") != 0) &&
        !options.arrows) {
        return Fail("--arrow-step and --arrow-scale shape the pictures of --arrows");
    }
    // `given` again: --format flo names the default but still clashes with --no-flo.
    if (options.given.count("--format") != 0 && !options.outputs.flo) {
        return Fail("--format is the flow file's, which --no-flo leaves out");
    }
    return {ParseStatus::Run, ""};
}

// --show colours a flow file: options about frames, the library and the
// flow file have nothing to act on.
ParseResult CheckShow(const Options &options)
{
    // `given` holds long names, so an option with a short alias has to be entered here by its long
    // one. With several of these typed, the first in this list is the one reported.
    for (const char *name : {"--sequence", "--model", "--flow-mode", "--raw", "--raw-format", "--resize",
                             "--flow-size", "--dump", "--host-root", "--init-flow", "--format", "--no-flo",
                             "--no-png"}) {
        if (options.given.count(name) != 0) {
            return Fail(std::string("--show colours a flow file; it takes no ") + name);
        }
    }
    // No frame passes, and so does one with --arrows; one without --arrows would have nothing
    // drawn on it.
    if (options.frames.size() > 1 || (options.frames.size() == 1 && !options.arrows)) {
        return Fail("--show takes one frame, for --arrows to draw on, or none");
    }
    // Catches --start, --count and --step, which the list above leaves out: they need a
    // --sequence, and --show has refused that.
    return CheckPairsAndOutputs(options);
}

// Stops at the first rule that is broken, so a command line with two mistakes reports one of them.
ParseResult CheckCombination(const Options &options)
{
    // Comes before the split on --show, so its rules hold for both kinds of run: --show a.flo
    // --error-map without --truth stops here.
    const ParseResult display = CheckEvaluationAndDisplay(options);
    if (display.status != ParseStatus::Run) {
        return display;
    }
    if (!options.show.empty()) {
        return CheckShow(options);
    }
    if (!options.sequence.empty() && !options.frames.empty()) {
        return Fail("--sequence takes no frame arguments");
    }
    // No frames is fine, for a sequence or the bundled pair; 1 or 3 frames fail.
    if (!options.frames.empty() && options.frames.size() != 2) {
        return Fail("give two frames (or none for the bundled pair), not " + std::to_string(options.frames.size()));
    }
    // Tested after the walk, so --flow-mode 1 and --model qbhd clash in either order.
    if (options.flowModeGiven && options.model != Model::Fov) {
        return Fail("--flow-mode applies to the fov model only");
    }
    if (options.rawFormatGiven && !options.raw) {
        return Fail("--raw-format needs --raw WIDTHxHEIGHT");
    }
    // Such a run would fall back to the bundled pair, and the raw layout would have no file of the
    // user's to describe.
    if (options.raw && options.frames.empty() && options.sequence.empty()) {
        return Fail("--raw needs the frames to read");
    }
    if (!options.initFlow.empty()) {
        if (options.model != Model::Fov) {
            return Fail("--init-flow applies to the fov model only");
        }
        if (!options.hostRoot.empty()) {
            return Fail("--init-flow writes its own host root; leave out --host-root");
        }
    }
    return CheckPairsAndOutputs(options);
}

} // namespace

// Adds to *options: frames are appended and a repeated option overwrites its earlier value, so the
// caller should pass a fresh record. Options and frames may be mixed: a.png -v b.png gives the
// frames a.png and b.png and the log level Info.
ParseResult ParseOptions(const std::vector<std::string> &args, Options *options)
{
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        // A lone - and an empty argument count as frames, as does whatever follows --, which is
        // how a file named -a.png can be given.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            options->frames.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg;
        std::string value;
        // Kept apart from `value`, since --truth= has an inline value that is empty: it is refused
        // below instead of swallowing the next argument.
        bool inlineValue = false;
        const size_t equals = arg.find('=');
        // Long options alone may carry their value after =, split at the first one: --output=a=b
        // gives a=b. -o=x is looked up whole and is unknown.
        if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            inlineValue = true;
        }
        const OptionName *option = FindOption(name);
        if (option == nullptr) {
            return Fail("unknown option '" + arg + "'");
        }
        // Stores the long name whichever was typed: -o is recorded as --output, so the checks need
        // one spelling.
        options->given.insert(option->longName);
        if (option->arg == Arg::None) {
            if (inlineValue) {
                return Fail("option " + name + " takes no value");
            }
            // Ends the parse on the spot, with the rest unread and the combination unchecked:
            // --help --bogus gives the help, while --bogus --help is an error.
            if (name == "--help" || name == "-h") {
                return {ParseStatus::Help, ""};
            }
            if (name == "--version") {
                return {ParseStatus::Version, ""};
            }
            ApplyFlag(name, options);
            continue;
        }
        if (!inlineValue) {
            if (i + 1 >= args.size()) {
                return Fail("option " + name + " needs a value");
            }
            // Takes the next argument whatever it looks like, so --output --key sets a prefix
            // named --key; moving i on keeps that argument from being parsed again.
            value = args[++i];
        }
        // The checks read an empty string as "not given" for --truth, --show, --sequence and the
        // like, so an empty value would pass for an absent option.
        if (value.empty()) {
            return Fail("option " + name + " needs a non-empty value");
        }
        const ParseResult applied = Apply(name, value, options);
        if (applied.status != ParseStatus::Run) {
            return applied;
        }
    }
    return CheckCombination(*options);
}

// Written out by hand: the defaults and limits in it, such as 16 for --arrow-step, are not taken
// from the code that applies them, so a change there needs one here. `program` goes into the three
// usage lines; the rest is a single literal joined from adjacent strings.
std::string UsageText(const std::string &program)
{
    return "usage: " + program + " [options] [FRAME1 FRAME2]\n"
           "       " + program + " [options] --sequence DIR_OR_VIDEO\n"
           "       " + program + " [options] --show FLOW [FRAME]\n"
           "\n"
           "Runs frame pairs through libmotionvector (StartMotionVector, ProcessMotionVector,\n"
           "StopMotionVector) and writes each flow as a Middlebury .flo file and a colour-coded\n"
           "PNG (Middlebury colour wheel: hue = direction, saturation = magnitude). Prints the\n"
           "mean and maximum flow magnitude and the mean u and v on standard output.\n"
           "Without frames it runs the bundled pair (two frames of OpenCV's vtest.avi).\n"
           "\n"
           "Frames are PNG, JPEG, PPM or anything else OpenCV reads, or headerless with --raw.\n"
           "Flow files are Middlebury .flo or, ending in .png, KITTI's 16-bit PNG.\n"
           "\n"
           "Options:\n"
           "  --model fov|qbhd       fov (default): 768x576 frames, red, green, blue per pixel;\n"
           "                         qbhd: 1472x1120 gray frames\n"
           "  --flow-mode 0|1|2      fov only: 0 refined flow (default), 1 the network's flow,\n"
           "                         2 geometry only (the flow buffer is left as zeros)\n"
           "  --resize               scale frames of another size to the model's size\n"
           "                         (otherwise they are an error)\n"
           "  --flow-size SIZE       with --resize: input (default) writes the flow at the\n"
           "                         frames' size, its vectors in their pixels; model writes it\n"
           "                         at the model's size, in model pixels\n"
           "  --raw WxH              frames are raw files of W x H pixels, rows without gaps\n"
           "  --raw-format rgb|gray  samples of a raw pixel: rgb (default, red first) or gray\n"
           "  --sequence PATH        a folder of pictures (in natural order: frame_2 before\n"
           "                         frame_10) or a video: pair k runs frames k and k+1; -o\n"
           "                         names the folder of the outputs (default out), each named\n"
           "                         after its first frame (frame_7.flo, .png; a video's\n"
           "                         frame_000007), and FOLDER/pairs.csv lists their frames,\n"
           "                         the pictures' scales and the figures of --truth\n"
           "  --start N              --sequence: the first pair to run (default 0)\n"
           "  --count N              --sequence: run at most N pairs (default: all)\n"
           "  --step N               --sequence: run every Nth pair from --start (default 1)\n"
           "  --progress             show the progress bar of --sequence even when standard\n"
           "                         error is not a terminal\n"
           "  -o, --output PREFIX    write PREFIX.flo and PREFIX.png (default out/flow; the\n"
           "                         folder is created; DIR/ or an existing folder DIR means\n"
           "                         DIR/flow); with --sequence the folder of the outputs\n"
           "  --format flo|kitti     the flow file: PREFIX.flo (default) or KITTI's 16-bit PNG\n"
           "                         PREFIX_kitti.png\n"
           "  --no-flo, --no-png     leave out the flow file or the picture (both only with\n"
           "                         --arrows, which are then all that is written)\n"
           "  --max-flow F           the colours' scale: F pixels at the key's rim (longer\n"
           "                         vectors are darkened); default: the flow's own largest\n"
           "                         motion, for a sequence the first pair's (at least 1 px)\n"
           "                         kept for every pair\n"
           "  --show FLOW            colour an existing flow file (no library call): writes\n"
           "                         PREFIX.png and its key; with --arrows drawn on FRAME, or\n"
           "                         on gray without one; --truth compares it\n"
           "  --truth PATH           compare each flow with a ground-truth flow file and print\n"
           "                         'EPE <px> px, AE <deg> deg' and the spread and outlier\n"
           "                         rates (pixels of unknown truth left out); PATH may be a\n"
           "                         folder: the truth of a pair is the file there named\n"
           "                         after its first frame, with .flo (else KITTI's .png); the\n"
           "                         flow as written (--resize: at the frames' size)\n"
           "  --json FILE            write the figures of every pair and of all pairs pooled\n"
           "                         (with --truth the errors, the library call's time) as JSON\n"
           "  --error-map            with --truth: also write PREFIX_error.png, each pixel's\n"
           "                         end-point error in fixed bands of colour, labelled\n"
           "  --init-flow PATH       fov only: a flow file the refinement starts from in place\n"
           "                         of the network's (scaled to 768x576 if of another size);\n"
           "                         with --sequence a folder, named as for --truth\n"
           "  --key                  draw the colour key into a corner of each picture instead\n"
           "                         of writing it once as PREFIX_key.png (with --sequence\n"
           "                         FOLDER/key.png; with --no-png neither)\n"
           "  --arrows               also write PREFIX_arrows.png: the first frame with a grid\n"
           "                         of flow arrows (with --sequence one per pair, named after\n"
           "                         its first frame: frame_7_arrows.png)\n"
           "  --arrow-step N         pixels between the arrows (default 16)\n"
           "  --arrow-scale S        arrows S times as long as the motion; default: the 95th\n"
           "                         percentile of the motion spans 3/4 of a step (a sequence\n"
           "                         keeps the first pair's); stated on the picture\n"
           "  --dump                 set vendor.camera.motionvector.fov.dump to 1 for the run:\n"
           "                         the library writes its raw dumps of inputs and flow\n"
           "  --host-root DIR        where the runtime finds the device's model files (default:\n"
           "                         NPU_HOST_ROOT if set, else the host root of the build tree\n"
           "                         or of the prefix the tool is installed in)\n"
           "  -v, --verbose          the same as --log-level info\n"
           "  --log-level LEVEL      debug, info, error or none: the library's log lines shown on\n"
           "                         standard error (default: error)\n"
           "  --version              the tool's and the library's version\n"
           "  -h, --help             this text\n"
           "\n"
           "Exit codes: 0 success, 1 a frame, an output or the library failed, or --start is\n"
           "past the sequence's last pair; 2 a bad command line; 128 + N stopped by signal N\n"
           "(130 SIGINT, 143 SIGTERM, 129 SIGHUP) with its outputs whole: a sequence finishes\n"
           "the pair under way.\n";
}

// One line with its newline: program p and error E give "p: E (try p --help)".
std::string UsageErrorText(const std::string &program, const std::string &error)
{
    return program + ": " + error + " (try " + program + " --help)\n";
}

// The tool's version is TOOL_VERSION, the library's comes from the caller: 2, 1 and 0 end the line
// with "library 2.1.0 (header)".
std::string VersionText(const std::string &program, int libraryMajor, int libraryMinor, int libraryPatch)
{
    return program + " " + TOOL_VERSION + ", library " + std::to_string(libraryMajor) + "." +
           std::to_string(libraryMinor) + "." + std::to_string(libraryPatch) + " (header)\n";
}

} // namespace mvtool
