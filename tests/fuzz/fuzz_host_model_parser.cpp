// Fuzz harness of the host model file parser: any bytes go to ParseHostModel,
// which must not crash, and every model it accepts must be one the runtime
// can use. The accepted model is checked against a separate reading of the
// text's lines, so a shape, input type or engine that the parser made up,
// dropped or misread is caught, not only one that is out of range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "npu/host_model_file.h"
#include "npu/npu_host.h"

namespace {

using npu_host::EngineKind;
using Tokens = std::vector<std::string>;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

Tokens SplitBlanks(const std::string &line)
{
    Tokens tokens;
    std::string token;
    for (char c : line) {
        if (IsBlank(c)) {
            if (!token.empty()) {
                tokens.push_back(token);
            }
            token.clear();
        } else {
            token += c;
        }
    }
    if (!token.empty()) {
        tokens.push_back(token);
    }
    return tokens;
}

// The token lists of the lines that are neither empty nor comments.
std::vector<Tokens> MeaningfulLines(const std::string &text, size_t &lineCount)
{
    std::vector<Tokens> lines;
    lineCount = 0;
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        ++lineCount;
        Tokens tokens = SplitBlanks(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (!tokens.empty() && tokens[0][0] != '#') {
            lines.push_back(tokens);
        }
        if (end == std::string::npos) {
            return lines;
        }
        start = end + 1;
    }
}

// A dimension token read on its own: digits only, its value as a number.
int64_t DimensionValue(const std::string &token)
{
    FUZZ_CHECK(!token.empty() && token.size() <= 10);
    int64_t value = 0;
    for (char c : token) {
        FUZZ_CHECK(c >= '0' && c <= '9');
        value = value * 10 + (c - '0');
    }
    return value;
}

// The shape's four values are the line's tokens from `first` on.
void CheckShape(const ORNU_TensorShape &shape, const Tokens &line, size_t first)
{
    FUZZ_CHECK(line.size() >= first + 4);
    const int32_t values[4] = {shape.n, shape.c, shape.h, shape.w};
    long double floats = sizeof(float);
    for (size_t i = 0; i < 4; ++i) {
        FUZZ_CHECK(values[i] >= 1);
        FUZZ_CHECK(DimensionValue(line[first + i]) == values[i]);
        floats *= values[i];
    }
    // The product in a wider type: the parser's own size must agree and fit.
    FUZZ_CHECK(floats <= static_cast<long double>(npu_host::kMaxTensorBytes));
    FUZZ_CHECK(npu_host::TensorBytes(shape) == static_cast<int64_t>(floats));
}

// An input line: `input N C H W` (either kind), `input float N C H W` or
// `input image N C H W FORMAT`, the format's samples per pixel being C.
void CheckInput(const ORNU_TensorShape &shape, const npu_host::InputType &type, const Tokens &line)
{
    FUZZ_CHECK(line.size() >= 2);
    if (line[1] == "float") {
        FUZZ_CHECK(line.size() == 6 && type.kind == npu_host::InputKind::Float);
        CheckShape(shape, line, 2);
    } else if (line[1] == "image") {
        FUZZ_CHECK(line.size() == 7 && type.kind == npu_host::InputKind::Image);
        CheckShape(shape, line, 2);
        FUZZ_CHECK(DimensionValue(line[6]) == type.format);
        FUZZ_CHECK(npu_host::SamplesPerPixel(type.format) == shape.c);
    } else {
        FUZZ_CHECK(line.size() == 5 && type.kind == npu_host::InputKind::Any);
        CheckShape(shape, line, 1);
    }
}

bool SameShape(const ORNU_TensorShape &a, const ORNU_TensorShape &b)
{
    return a.n == b.n && a.c == b.c && a.h == b.h && a.w == b.w;
}

void CheckEngine(const npu_host::HostModel &model, const Tokens &line)
{
    FUZZ_CHECK(line.size() >= 2);
    const npu_host::EngineConfig &engine = model.engine;
    switch (engine.kind) {
        case EngineKind::Zero:
            FUZZ_CHECK(line[1] == "zero" && line.size() == 2);
            return;
        case EngineKind::Constant:
            FUZZ_CHECK(line[1] == "constant" && line.size() == 4);
            FUZZ_CHECK(std::isfinite(engine.u) && std::isfinite(engine.v));
            return;
        case EngineKind::Replay:
            FUZZ_CHECK(line[1] == "replay" && line.size() == 3);
            FUZZ_CHECK(engine.file == line[2]);
            FUZZ_CHECK(!model.outputs.empty());
            return;
        case EngineKind::Dis: {
            FUZZ_CHECK(line[1] == "dis" && line.size() == 3);
            FUZZ_CHECK(engine.preset == line[2]);
            FUZZ_CHECK(engine.preset == "ultrafast" || engine.preset == "fast" || engine.preset == "medium");
            FUZZ_CHECK(model.inputs.size() == 2);
            const ORNU_TensorShape &first = model.inputs[0];
            FUZZ_CHECK(SameShape(first, model.inputs[1]));
            FUZZ_CHECK(first.n == 1 && (first.c == 1 || first.c == 3));
            FUZZ_CHECK(!model.outputs.empty() && model.outputs[0].n == 1 && model.outputs[0].c >= 2);
            for (const npu_host::InputType &type : model.inputTypes) {
                FUZZ_CHECK(type.kind != npu_host::InputKind::Float || first.c == 1);
            }
            return;
        }
    }
    FUZZ_CHECK(false && "engine kind out of range");
}

void CheckAccepted(const std::string &text, const npu_host::ParseResult &result)
{
    FUZZ_CHECK(result.error.empty());
    FUZZ_CHECK(text.size() <= npu_host::kMaxModelFileBytes);
    FUZZ_CHECK(std::memchr(text.data(), '\0', text.size()) == nullptr);

    size_t lineCount = 0;
    const npu_host::HostModel &model = result.model;
    size_t inputs = 0;
    size_t outputs = 0;
    size_t engines = 0;
    for (const Tokens &line : MeaningfulLines(text, lineCount)) {
        if (line[0] == "input") {
            FUZZ_CHECK(inputs < model.inputs.size() && inputs < model.inputTypes.size());
            CheckInput(model.inputs[inputs], model.inputTypes[inputs], line);
            ++inputs;
        } else if (line[0] == "output") {
            FUZZ_CHECK(outputs < model.outputs.size());
            FUZZ_CHECK(line.size() == 5);
            CheckShape(model.outputs[outputs++], line, 1);
        } else {
            FUZZ_CHECK(line[0] == "engine");
            ++engines;
            CheckEngine(model, line);
        }
    }
    FUZZ_CHECK(inputs == model.inputs.size() && inputs == model.inputTypes.size());
    FUZZ_CHECK(outputs == model.outputs.size());
    FUZZ_CHECK(engines == 1);
}

void CheckRejected(const std::string &text, const npu_host::ParseResult &result)
{
    FUZZ_CHECK(!result.error.empty());
    size_t lineCount = 0;
    MeaningfulLines(text, lineCount);
    FUZZ_CHECK(result.line >= 0 && static_cast<size_t>(result.line) <= lineCount);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const npu_host::ParseResult result = npu_host::ParseHostModel(text);
    // Oversized files and NUL bytes are refused before any line is read.
    if (size > npu_host::kMaxModelFileBytes || std::memchr(data, '\0', size) != nullptr) {
        FUZZ_CHECK(!result.ok);
    }
    if (result.ok) {
        CheckAccepted(text, result);
    } else {
        CheckRejected(text, result);
    }
    // The same text always gives the same verdict.
    const npu_host::ParseResult again = npu_host::ParseHostModel(text);
    FUZZ_CHECK(again.ok == result.ok && again.line == result.line && again.error == result.error);
    return 0;
}
