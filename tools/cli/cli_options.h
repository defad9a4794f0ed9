// Command line of motionvector_cli.
#ifndef MV_TOOLS_CLI_OPTIONS_H
#define MV_TOOLS_CLI_OPTIONS_H

#include <set>
#include <string>
#include <vector>

#include "flow/flow_arrows.h"
#include "flow/flow_output.h"
#include "flow/flow_resize.h"
#include "frames/frame_loader.h"
#include "frames/pair_range.h"

namespace mvtool {

enum class LogLevel { Debug, Info, Error, None };

struct Options {
    Model model = Model::Fov;
    int flowMode = 0;
    bool flowModeGiven = false;
    bool raw = false;               // frames are headerless, as `rawLayout` says
    RawLayout rawLayout;
    bool rawFormatGiven = false;
    bool resize = false;
    bool dump = false;
    std::string hostRoot;           // empty: the tool's default
    LogLevel logLevel = LogLevel::Error;   // the library's lines shown on standard error
    std::string outputPrefix = "out/flow";
    float maxFlow = 0.0f;           // 0: normalise each picture by its own maximum
    std::string sequence;           // a folder of pictures or a video; empty: a single pair
    bool progress = false;
    std::vector<std::string> frames;   // none (the bundled pair) or two
    // Evaluation and display.
    std::string truth;              // a flow file, or a folder of them named after first frames
    std::string initFlow;           // the same: the FOV network's flow for the refinement
    std::string json;               // --json FILE: the run's figures
    bool errorMap = false;          // PREFIX_error.png: the end-point error against the truth
    std::string show;               // --show FLOW: colour a flow file; no library call
    bool keyInCorner = false;       // the colour key in each picture, not a file of its own
    bool arrows = false;            // PREFIX_arrows.png besides the other outputs
    int arrowStep = ARROW_GRID_STEP;
    double arrowScale = 0.0;        // 0: chosen from the flow (AutoArrowScale)

    // Sequences, outputs and the flow's size.
    std::string outputFolder = "out";   // --sequence: -o names the folder of the outputs and pairs.csv
    PairRange range;                    // --start, --count, --step
    bool rangeGiven = false;
    OutputSelection outputs;            // --no-flo, --no-png
    FlowSize flowSize = FlowSize::Input;   // with --resize: the written flow's size
    bool flowSizeGiven = false;

    std::set<std::string> given;   // the long names of the options on the command line
};

enum class ParseStatus { Run, Help, Version, Error };

struct ParseResult {
    ParseStatus status;
    std::string error;   // for ParseStatus::Error
};

// `args` are the arguments after the program name. Long options take their
// value as the next argument or after '='; "--" ends the options.
ParseResult ParseOptions(const std::vector<std::string> &args, Options *options);

std::string UsageText(const std::string &program);

// The one line printed for a bad command line, pointing to --help.
std::string UsageErrorText(const std::string &program, const std::string &error);

// The tool's own version, which moves with its command line and outputs;
// it started with the project's first version.
constexpr const char *TOOL_VERSION = "1.0.0";

// "PROGRAM 1.0.0, library 1.0.0 (header)": the library's version as the
// header the tool was built with gives it; the library reports none itself.
std::string VersionText(const std::string &program, int libraryMajor, int libraryMinor, int libraryPatch);

} // namespace mvtool

#endif
