/*
 * Feeds argument lists straight to ParseOptions, without starting the tool, and looks at the
 * status it returns, its error text and the Options it filled in. Two large tables hold most of
 * the cases, and a loop under each parses every row into an Options of its own, so no setting
 * carries over between rows. An accepted row brings a function that examines the options, a
 * refused row a piece of the error it must give. The lists leave out the program's name. The
 * closing tests compare the version, usage-error and help texts, which separate functions build
 * from a name passed in.
 */
#include "cli/cli_options.h"

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "support/scratch_dir.h"

namespace mvtool {
namespace {

// A command line as one text, for the trace of its case.
std::string Joined(const std::vector<std::string> &args)
{
    std::string joined;
    for (const std::string &arg : args) {
        // Every argument gets a space after it, so {"--model", "hd"} becomes "--model hd " and an
        // empty list becomes "". Nothing is quoted, which is enough for a trace but not for a line
        // to paste into a shell.
        joined += arg + " ";
    }
    return joined;
}

// An accepted command line and what must then hold. The check runs only after the status was found
// to be Run, and looks just at the fields its row is about.
struct GoodLine {
    std::vector<std::string> args;
    // Each lambda has a type of its own; std::function lets them share one array.
    std::function<void(const Options &)> check;
};

// A prefix that names an existing folder writes the default name inside it,
// as a folder ending in '/' does; a prefix beside the folder stays a prefix.
TEST(CliOptions, PrefixNamingAnExistingFolderWritesInsideIt)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    // The folder has to exist before the parser runs, since the first case has no trailing slash
    // and only the disk can tell it from a plain prefix.
    std::filesystem::create_directories(dir + "/results");
    // The third case fixes an order. "results.flo" names no folder, so its extension is dropped
    // and the prefix stays "results", although a folder of that name exists. Looking for the
    // folder after dropping the extension would give "results/flow" instead.
    const struct {
        std::string value;
        std::string prefix;
    } cases[] = {
        {dir + "/results", dir + "/results/flow"},
        {dir + "/results/", dir + "/results/flow"},
        {dir + "/results.flo", dir + "/results"},
        {dir + "/other", dir + "/other"},
    };
    for (const auto &c : cases) {
        Options options;
        const ParseResult result = ParseOptions({"-o", c.value}, &options);
        // ASSERT leaves the whole test, so the cases after a refused one are not tried; the EXPECT
        // below lets the loop go on.
        ASSERT_EQ(result.status, ParseStatus::Run) << result.error;
        EXPECT_EQ(options.outputPrefix, c.prefix) << c.value;
    }
}

// An empty command line is accepted: no frames at all is fine, while one or three are refused in
// the table of bad lines.
TEST(CliOptions, DefaultsWithoutArguments)
{
    Options options;
    const ParseResult result = ParseOptions({}, &options);
    ASSERT_EQ(result.status, ParseStatus::Run) << result.error;
    EXPECT_EQ(options.model, Model::Fov);
    EXPECT_EQ(options.flowMode, 0);
    EXPECT_FALSE(options.raw);
    EXPECT_FALSE(options.resize);
    EXPECT_FALSE(options.dump);
    EXPECT_TRUE(options.hostRoot.empty());
    EXPECT_EQ(options.logLevel, LogLevel::Error);
    EXPECT_EQ(options.outputPrefix, "out/flow");
    // --max-flow refuses 0, so a 0 here can only mean that the option was not given.
    EXPECT_EQ(options.maxFlow, 0.0f);
    EXPECT_TRUE(options.sequence.empty());
    EXPECT_TRUE(options.frames.empty());
    // -o feeds two fields: the prefix for a single pair and the folder for a sequence. Their
    // defaults agree, as "out/flow" lies in "out".
    EXPECT_EQ(options.outputFolder, "out");
    EXPECT_EQ(options.range.start, 0);
    // --count starts at 1, so 0 marks it as not given. --start differs: 0 is both its default and
    // a value it accepts.
    EXPECT_EQ(options.range.count, 0);
    EXPECT_EQ(options.range.step, 1);
    EXPECT_TRUE(options.outputs.flo);
    EXPECT_TRUE(options.outputs.png);
    EXPECT_EQ(options.flowSize, FlowSize::Input);
}

TEST(CliOptions, GoodCommandLines)
{
    // Nothing here creates the files these rows name, so the parser has to accept names without
    // opening them. The -o rows do depend on the disk: a folder called res/pair in the working
    // directory would turn that prefix into res/pair/flow. When settings repeat, the later one
    // wins: --model fov --model qbhd gives Qbhd, and --log-level debug -v gives Info.
    const GoodLine lines[] = {
        {{"a.png", "b.png"},
         [](const Options &o) { EXPECT_EQ(o.frames, (std::vector<std::string>{"a.png", "b.png"})); }},
        {{"--model", "qbhd", "a.png", "b.png"}, [](const Options &o) { EXPECT_EQ(o.model, Model::Qbhd); }},
        {{"--model=fov"}, [](const Options &o) { EXPECT_EQ(o.model, Model::Fov); }},
        {{"--flow-mode", "1"},
         [](const Options &o) {
             EXPECT_EQ(o.flowMode, 1);
             // Mode 0 is also the default, so flowMode alone can't tell --flow-mode 0 from no
             // option; this flag can.
             EXPECT_TRUE(o.flowModeGiven);
         }},
        {{"--flow-mode=2"}, [](const Options &o) { EXPECT_EQ(o.flowMode, 2); }},
        {{"--raw", "768x576", "a.raw", "b.raw"},
         [](const Options &o) {
             EXPECT_TRUE(o.raw);
             EXPECT_EQ(o.rawLayout.width, 768);
             EXPECT_EQ(o.rawLayout.height, 576);
             // Without --raw-format the layout is Rgb.
             EXPECT_EQ(o.rawLayout.format, RawFormat::Rgb);
         }},
        {{"--raw", "1472X1120", "--raw-format", "gray", "--model", "qbhd", "a", "b"},
         [](const Options &o) {
             // A capital X separates the sizes as well as a small one. The parser doesn't hold the
             // size against the model's: a later row passes 4x2 with the default model.
             EXPECT_EQ(o.rawLayout.width, 1472);
             EXPECT_EQ(o.rawLayout.height, 1120);
             EXPECT_EQ(o.rawLayout.format, RawFormat::Gray);
         }},
        {{"--resize", "--dump", "--progress"},
         [](const Options &o) {
             EXPECT_TRUE(o.resize);
             EXPECT_TRUE(o.dump);
             EXPECT_TRUE(o.progress);
         }},
        {{"--host-root", "/tmp/root"}, [](const Options &o) { EXPECT_EQ(o.hostRoot, "/tmp/root"); }},
        {{"--log-level", "debug"}, [](const Options &o) { EXPECT_EQ(o.logLevel, LogLevel::Debug); }},
        {{"--log-level=info"}, [](const Options &o) { EXPECT_EQ(o.logLevel, LogLevel::Info); }},
        {{"--log-level", "error"}, [](const Options &o) { EXPECT_EQ(o.logLevel, LogLevel::Error); }},
        {{"--log-level", "none"}, [](const Options &o) { EXPECT_EQ(o.logLevel, LogLevel::None); }},
        {{"-v"}, [](const Options &o) { EXPECT_EQ(o.logLevel, LogLevel::Info); }},
        {{"--verbose"}, [](const Options &o) { EXPECT_EQ(o.logLevel, LogLevel::Info); }},
        {{"--log-level", "debug", "-v"}, [](const Options &o) { EXPECT_EQ(o.logLevel, LogLevel::Info); }},
        {{"-o", "res/pair"}, [](const Options &o) { EXPECT_EQ(o.outputPrefix, "res/pair"); }},
        {{"--output=res/x"}, [](const Options &o) { EXPECT_EQ(o.outputPrefix, "res/x"); }},
        // A prefix ending in '/' names a folder; a file extension is not repeated.
        {{"-o", "res/"}, [](const Options &o) { EXPECT_EQ(o.outputPrefix, "res/flow"); }},
        {{"-o", "res//"}, [](const Options &o) { EXPECT_EQ(o.outputPrefix, "res//flow"); }},
        {{"-o", "res/x.flo"}, [](const Options &o) { EXPECT_EQ(o.outputPrefix, "res/x"); }},
        {{"-o", "x.png"}, [](const Options &o) { EXPECT_EQ(o.outputPrefix, "x"); }},
        {{"-o", "x.jpg"}, [](const Options &o) { EXPECT_EQ(o.outputPrefix, "x.jpg"); }},
        {{"-o", "res/.flo"}, [](const Options &o) { EXPECT_EQ(o.outputPrefix, "res/flow"); }},
        {{"--max-flow", "12.5"}, [](const Options &o) { EXPECT_EQ(o.maxFlow, 12.5f); }},
        {{"--sequence", "frames/"}, [](const Options &o) { EXPECT_EQ(o.sequence, "frames/"); }},
        {{"--raw", "4x2", "--sequence", "raws"}, [](const Options &o) { EXPECT_TRUE(o.raw); }},
        {{"--model", "fov", "--model", "qbhd"}, [](const Options &o) { EXPECT_EQ(o.model, Model::Qbhd); }},
        // After "--" a name that starts with a dash is a frame.
        {{"--", "-a.png", "--b.png"},
         [](const Options &o) { EXPECT_EQ(o.frames, (std::vector<std::string>{"-a.png", "--b.png"})); }},
        {{"a.png", "--resize", "b.png"},
         [](const Options &o) {
             EXPECT_TRUE(o.resize);
             // Options may stand between the frames. --resize takes no value, so it must not
             // swallow the b.png after it, which would leave one frame and an error.
             EXPECT_EQ(o.frames.size(), 2u);
         }},
        // Evaluation and display.
        {{"--truth", "gt.flo", "--init-flow=coarse.flo", "--key", "--arrows"},
         [](const Options &o) {
             EXPECT_EQ(o.truth, "gt.flo");
             EXPECT_EQ(o.initFlow, "coarse.flo");
             EXPECT_TRUE(o.keyInCorner);
             EXPECT_TRUE(o.arrows);
         }},
        {{"--sequence", "frames", "--truth", "truths/"}, [](const Options &o) { EXPECT_EQ(o.truth, "truths/"); }},
        {{}, [](const Options &o) {
             // An empty string means not given. It can't come from the command line for
             // --init-flow, since "--init-flow=" is refused.
             EXPECT_TRUE(o.truth.empty() && o.initFlow.empty());
             EXPECT_FALSE(o.keyInCorner || o.arrows);
         }},
        {{"--sequence", "frames", "--init-flow", "coarse/"},
         [](const Options &o) {
             // The trailing slash is kept here, as it is for --sequence and --truth, while the
             // output folder loses its slashes: "res/clip//" becomes "res/clip".
             EXPECT_EQ(o.initFlow, "coarse/");
             EXPECT_EQ(o.sequence, "frames");
         }},
        {{"--truth", "gt.flo", "--error-map", "--json", "res/figures.json"},
         [](const Options &o) {
             EXPECT_TRUE(o.errorMap);
             EXPECT_EQ(o.json, "res/figures.json");
         }},
        {{"--format", "kitti"}, [](const Options &o) { EXPECT_EQ(o.outputs.format, FlowFormat::Kitti); }},
        {{"--format=flo"}, [](const Options &o) { EXPECT_EQ(o.outputs.format, FlowFormat::Flo); }},
        {{"--arrows", "--arrow-step", "8", "--arrow-scale=2.5"},
         [](const Options &o) {
             EXPECT_EQ(o.arrowStep, 8);
             // 2.5 is exact in binary, so comparing for equality works; a value such as 0.1 could
             // differ between float and double.
             EXPECT_EQ(o.arrowScale, 2.5);
         }},
        {{"--arrows"},
         [](const Options &o) {
             EXPECT_EQ(o.arrowStep, ARROW_GRID_STEP);
             // --arrow-scale refuses 0, which leaves 0 free to mean that no scale was given.
             EXPECT_EQ(o.arrowScale, 0.0) << "chosen from the flow";
         }},
        {{"--show", "other.flo"},
         [](const Options &o) {
             EXPECT_EQ(o.show, "other.flo");
             EXPECT_TRUE(o.frames.empty());
         }},
        {{"--show", "kitti.png", "--arrows", "frame.png", "--truth", "gt.flo", "--error-map", "--key", "--max-flow",
          "3", "--json", "r.json", "-o", "res/shown"},
         [](const Options &o) {
             EXPECT_EQ(o.show, "kitti.png");
             // With --show a single frame is allowed, as the picture under the arrows; without
             // --arrows even one is refused.
             EXPECT_EQ(o.frames, std::vector<std::string>{"frame.png"});
             EXPECT_EQ(o.outputPrefix, "res/shown");
         }},
        // With --sequence, -o names the folder of the outputs.
        {{"--sequence", "f", "-o", "res/clip"}, [](const Options &o) { EXPECT_EQ(o.outputFolder, "res/clip"); }},
        {{"--sequence", "f", "-o", "res/clip//"}, [](const Options &o) { EXPECT_EQ(o.outputFolder, "res/clip"); }},
        {{"--sequence", "f", "-o", "/"}, [](const Options &o) { EXPECT_EQ(o.outputFolder, "/"); }},
        {{"--sequence", "f", "--start", "3", "--count=2", "--step", "5"},
         [](const Options &o) {
             EXPECT_EQ(o.range.start, 3);
             EXPECT_EQ(o.range.count, 2);
             EXPECT_EQ(o.range.step, 5);
         }},
        {{"--sequence", "f", "--start", "0"}, [](const Options &o) { EXPECT_EQ(o.range.start, 0); }},
        {{"--sequence", "f", "--count", "1000000000"},
         [](const Options &o) { EXPECT_EQ(o.range.count, MAX_PAIR_NUMBER); }},
        {{"--no-png"},
         [](const Options &o) {
             EXPECT_TRUE(o.outputs.flo);
             EXPECT_FALSE(o.outputs.png);
         }},
        {{"--no-flo", "--sequence", "f"},
         [](const Options &o) {
             EXPECT_FALSE(o.outputs.flo);
             EXPECT_TRUE(o.outputs.png);
         }},
        {{"--resize", "--flow-size", "model"}, [](const Options &o) { EXPECT_EQ(o.flowSize, FlowSize::Model); }},
        {{"--resize", "--flow-size=input"}, [](const Options &o) { EXPECT_EQ(o.flowSize, FlowSize::Input); }},
        // The arrows alone are something to write.
        {{"--no-png", "--no-flo", "--arrows"},
         [](const Options &o) {
             // The same two switches without --arrows are refused in the table of bad lines, so
             // that rule has to look at the arrows too.
             EXPECT_FALSE(o.outputs.flo || o.outputs.png);
             EXPECT_TRUE(o.arrows);
         }},
    };
    for (const GoodLine &line : lines) {
        // Adds the command line to every failure message in this pass, also to those from inside
        // the row's lambda, whose own line wouldn't name the arguments.
        SCOPED_TRACE(Joined(line.args));
        // Declared inside the loop on purpose: with a shared Options, a row that set qbhd would
        // leave it set for the rows after it.
        Options options;
        const ParseResult result = ParseOptions(line.args, &options);
        ASSERT_EQ(result.status, ParseStatus::Run) << result.error;
        line.check(options);
    }
}

TEST(CliOptions, HelpWinsOverEverythingAfterIt)
{
    // The last list shows that parsing stops at --help: the unknown --bogus behind it is not
    // reported. The first element spells out its type so that the loop's list has one, and the
    // bare braces after it convert to it.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"--model", "qbhd", "--help", "--bogus"}}) {
        Options options;
        EXPECT_EQ(ParseOptions(args, &options).status, ParseStatus::Help) << args.front();
    }
}

TEST(CliOptions, BadCommandLinesAreRejectedWithAReason)
{
    struct BadLine {
        std::vector<std::string> args;
        // A part of the message, not all of it, so the text around it may change. It must not be
        // empty, because find would then match any error.
        const char *reason;
    };
    // Limits are tried just outside: --arrow-step takes 2 to 1024, so 1 and 1025 are refused.
    // "inf" and "nan" need rows because the standard number parsers read them as numbers. Rules
    // between options can't depend on order: in "--flow-mode 1 --model qbhd" the mode comes first,
    // when the model is still fov, so the check has to wait until all arguments are read.
    const BadLine lines[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--model"}, "--model needs a value"},
        {{"-o"}, "-o needs a value"},
        {{"--model", "hd"}, "--model takes fov or qbhd"},
        {{"--model="}, "--model needs a non-empty value"},
        {{"--flow-mode", "3"}, "--flow-mode takes 0, 1 or 2"},
        {{"--flow-mode", "01"}, "--flow-mode takes 0, 1 or 2"},
        {{"--flow-mode", "1", "--model", "qbhd"}, "--flow-mode applies to the fov model only"},
        {{"--raw", "768", "a", "b"}, "--raw takes WIDTHxHEIGHT"},
        {{"--raw", "x576", "a", "b"}, "--raw takes WIDTHxHEIGHT"},
        {{"--raw", "0x576", "a", "b"}, "--raw takes WIDTHxHEIGHT"},
        {{"--raw", "-768x576", "a", "b"}, "--raw takes WIDTHxHEIGHT"},
        {{"--raw", "768x576x3", "a", "b"}, "--raw takes WIDTHxHEIGHT"},
        {{"--raw", "99999999x2", "a", "b"}, "--raw takes WIDTHxHEIGHT"},
        {{"--raw", "768x576"}, "--raw needs the frames to read"},
        {{"--raw-format", "rgb", "a", "b"}, "--raw-format needs --raw"},
        {{"--raw", "4x4", "--raw-format", "bgr", "a", "b"}, "--raw-format takes rgb or gray"},
        {{"--log-level", "warn"}, "--log-level takes debug, info, error or none"},
        {{"--verbose=yes"}, "option --verbose takes no value"},
        {{"--max-flow", "0"}, "--max-flow takes a positive number"},
        {{"--max-flow", "-3"}, "--max-flow takes a positive number"},
        {{"--max-flow", "2px"}, "--max-flow takes a positive number"},
        {{"--max-flow", "inf"}, "--max-flow takes a positive number"},
        {{"--max-flow", "nan"}, "--max-flow takes a positive number"},
        {{"--resize=yes"}, "--resize takes no value"},
        {{"a.png"}, "give two frames"},
        {{"a.png", "b.png", "c.png"}, "give two frames"},
        {{"--sequence", "dir", "a.png", "b.png"}, "--sequence takes no frame arguments"},
        {{"--truth"}, "--truth needs a value"},
        {{"--init-flow="}, "--init-flow needs a non-empty value"},
        {{"--key=yes"}, "--key takes no value"},
        {{"--init-flow", "f.flo", "--model", "qbhd"}, "--init-flow applies to the fov model only"},
        {{"--init-flow", "f.flo", "--host-root", "/r"}, "leave out --host-root"},
        {{"--sequence", "f", "--start", "-1"}, "--start takes a whole number from 0 to 1000000000, not '-1'"},
        {{"--sequence", "f", "--start", "x"}, "--start takes a whole number from 0"},
        {{"--sequence", "f", "--start="}, "--start needs a non-empty value"},
        {{"--sequence", "f", "--count", "0"}, "--count takes a whole number from 1 to 1000000000, not '0'"},
        {{"--sequence", "f", "--count", "2.5"}, "--count takes a whole number from 1"},
        {{"--sequence", "f", "--step", "0"}, "--step takes a whole number from 1"},
        {{"--sequence", "f", "--step", "1000000001"}, "--step takes a whole number from 1"},
        {{"--sequence", "f", "--step"}, "--step needs a value"},
        {{"--start", "1"}, "--start, --count and --step choose the pairs of a --sequence"},
        {{"--count", "1", "a.png", "b.png"}, "choose the pairs of a --sequence"},
        {{"--no-flo", "--no-png"}, "--no-flo and --no-png together leave nothing to write"},
        {{"--no-png", "--no-flo", "--sequence", "f"}, "leave nothing to write"},
        {{"--no-png=1"}, "option --no-png takes no value"},
        {{"--resize", "--flow-size", "half"}, "--flow-size takes input or model, not 'half'"},
        {{"--flow-size", "model"}, "--flow-size needs --resize"},
        {{"--json"}, "--json needs a value"},
        {{"--error-map"}, "--error-map needs --truth"},
        {{"--error-map", "--sequence", "f"}, "--error-map needs --truth"},
        {{"--arrow-step", "8"}, "--arrow-step and --arrow-scale shape the pictures of --arrows"},
        {{"--arrow-scale", "2"}, "--arrow-step and --arrow-scale shape the pictures of --arrows"},
        {{"--arrows", "--arrow-step", "1"}, "--arrow-step takes a whole number of pixels from 2 to 1024, not '1'"},
        {{"--arrows", "--arrow-step", "1025"}, "--arrow-step takes a whole number of pixels from 2 to 1024"},
        {{"--arrows", "--arrow-step", "8.5"}, "--arrow-step takes a whole number"},
        {{"--arrows", "--arrow-scale", "0"}, "--arrow-scale takes a positive number up to 10000, not '0'"},
        {{"--arrows", "--arrow-scale", "20000"}, "--arrow-scale takes a positive number up to 10000"},
        {{"--arrows", "--arrow-scale", "nan"}, "--arrow-scale takes a positive number"},
        {{"--format", "png"}, "--format takes flo or kitti, not 'png'"},
        {{"--format", "kitti", "--no-flo"}, "--format is the flow file's, which --no-flo leaves out"},
        {{"--show", "f.flo", "--sequence", "d"}, "--show colours a flow file; it takes no --sequence"},
        {{"--show", "f.flo", "--model", "qbhd"}, "it takes no --model"},
        {{"--show", "f.flo", "--init-flow", "g.flo"}, "it takes no --init-flow"},
        {{"--show", "f.flo", "--resize"}, "it takes no --resize"},
        {{"--show", "f.flo", "--host-root", "/r"}, "it takes no --host-root"},
        {{"--show", "f.flo", "--format", "kitti"}, "it takes no --format"},
        {{"--show", "f.flo", "--no-png"}, "it takes no --no-png"},
        {{"--show", "f.flo", "a.png"}, "--show takes one frame, for --arrows to draw on, or none"},
        {{"--show", "f.flo", "--arrows", "a.png", "b.png"}, "--show takes one frame"},
    };
    for (const BadLine &line : lines) {
        SCOPED_TRACE(Joined(line.args));
        Options options;
        const ParseResult result = ParseOptions(line.args, &options);
        ASSERT_EQ(result.status, ParseStatus::Error);
        EXPECT_NE(result.error.find(line.reason), std::string::npos) << "error: " << result.error;
    }
}

TEST(CliOptions, VersionWinsOverEverythingAfterIt)
{
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--version"}, {"--model", "qbhd", "--version", "--bogus"}}) {
        Options options;
        EXPECT_EQ(ParseOptions(args, &options).status, ParseStatus::Version) << args.back();
    }
    Options options;
    // A value on --version is an error, so the parser must notice the "=2" before it returns early
    // for the name.
    EXPECT_EQ(ParseOptions({"--version=2"}, &options).status, ParseStatus::Error);
}

TEST(CliOptions, VersionAndUsageErrorTexts)
{
    // The library's version is passed in as 1, 2, 3, so this text doesn't change with the real
    // library. The std::string comes first because two character pointers can't be added.
    EXPECT_EQ(VersionText("motionvector_cli", 1, 2, 3),
              std::string("motionvector_cli ") + TOOL_VERSION + ", library 1.2.3 (header)\n");
    EXPECT_EQ(UsageErrorText("motionvector_cli", "unknown option '-x'"),
              "motionvector_cli: unknown option '-x' (try motionvector_cli --help)\n");
}

TEST(CliOptions, UsageExplainsEveryOption)
{
    const std::string usage = UsageText("motionvector_cli");
    // rfind from position 0 can match only at the very start, so this means "begins with".
    EXPECT_EQ(usage.rfind("usage: motionvector_cli", 0), 0u);
    // The list is kept by hand, so a new option is covered once its name is added here. "--raw "
    // ends in a space because "--raw" alone would also be found in "--raw-format". The words
    // pairs.csv and KITTI are no options, but the help has to mention them.
    for (const char *option : {"--model", "--flow-mode", "--resize", "--raw ", "--raw-format", "--sequence",
                               "--progress", "-o, --output", "--max-flow", "--dump", "--host-root",
                               "--log-level", "-v, --verbose", "--version", "-h, --help", "--start N",
                               "--count N", "--step N", "--no-flo", "--no-png", "--flow-size", "pairs.csv",
                               "--truth", "--init-flow", "--key", "--arrows", "--json FILE", "--error-map",
                               "--show FLOW", "--format flo|kitti", "--arrow-step N", "--arrow-scale S", "KITTI"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
}

} // namespace
} // namespace mvtool
