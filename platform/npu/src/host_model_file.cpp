/*
 * Turns the text of a host model file into a HostModel, or into the first error with its line
 * number. ParseHostModel runs a fresh Parser, which cuts the text into lines and each line into
 * tokens, and the keyword decides which method reads the rest. Every check reports through Fail
 * and returns false, which ends the parse at once. What an engine demands of the shapes is checked
 * last, because its line may come before the inputs and outputs.
 */
#include "npu/host_model_file.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "npu/npu_host.h"
#include "tensor_size.h"

namespace npu_host {
namespace {

// Carriage return counts as blank, so files with CRLF line ends parse like those with LF.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

std::vector<std::string> SplitTokens(const std::string &line)
{
    std::vector<std::string> tokens;
    size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && IsBlank(line[pos])) {
            ++pos;
        }
        size_t start = pos;
        while (pos < line.size() && !IsBlank(line[pos])) {
            ++pos;
        }
        // Trailing blanks leave pos equal to start. Skipping that case keeps empty tokens out,
        // which ParseLine relies on when it reads tokens[0][0].
        if (pos > start) {
            tokens.push_back(line.substr(start, pos - start));
        }
    }
    return tokens;
}

// A decimal integer that fits int32, digits only (no sign).
bool ParseDecimal(const std::string &token, int32_t &value)
{
    // Ten digits reach at most 9999999999, which int64 holds, so the loop cannot overflow; the
    // range check after it then turns away 2147483648 and up. Leading zeros count towards the ten.
    if (token.empty() || token.size() > 10) {
        return false;
    }
    int64_t number = 0;
    for (char c : token) {
        if (c < '0' || c > '9') {
            return false;
        }
        number = number * 10 + (c - '0');
    }
    if (number > INT32_MAX) {
        return false;
    }
    value = static_cast<int32_t>(number);
    return true;
}

// A zero is still stored in value before the result says false, so callers must not use value
// after a failure.
bool ParseDimension(const std::string &token, int32_t &value)
{
    return ParseDecimal(token, value) && value > 0;
}

// A finite float in the C locale's notation, the whole token.
bool ParseFloat(const std::string &token, float &value)
{
    const char *first = token.data();
    const char *last = first + token.size();
    auto [end, error] = std::from_chars(first, last, value);
    // Requiring end == last refuses trailing characters, as in "1.5x". from_chars also accepts
    // "inf" and "nan", which isfinite then refuses.
    return error == std::errc() && end == last && std::isfinite(value);
}

// Good for one Run only: shapes, engine settings and the engine's line number build up in the
// members and are not reset.
class Parser {
public:
    ParseResult Run(const std::string &text)
    {
        if (text.size() > kMaxModelFileBytes) {
            Fail(0, "the file is larger than " + std::to_string(kMaxModelFileBytes) + " bytes");
            return result_;
        }
        if (std::memchr(text.data(), '\0', text.size()) != nullptr) {
            Fail(0, "the file contains a NUL byte");
            return result_;
        }
        size_t start = 0;
        int lineNumber = 0;
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) {
                end = text.size();
            }
            ++lineNumber;
            if (!ParseLine(text.substr(start, end - start), lineNumber)) {
                return result_;
            }
            start = end + 1;
        }
        if (engineLine_ == 0) {
            Fail(0, "no engine line");
            return result_;
        }
        if (!CheckEngineShapes()) {
            return result_;
        }
        result_.ok = true;
        return result_;
    }

private:
    // Keeps only the latest message, so callers must return right after it for the first error to
    // stand. Shapes read before the error stay in the model.
    void Fail(int line, const std::string &message)
    {
        result_.ok = false;
        result_.line = line;
        result_.error = message;
    }

    bool ParseLine(const std::string &line, int number)
    {
        std::vector<std::string> tokens = SplitTokens(line);
        if (tokens.empty() || tokens[0][0] == '#') {
            return true;
        }
        const std::string &keyword = tokens[0];
        if (keyword == "input") {
            return ParseInput(tokens, number);
        }
        // The count check has to come first, because ParseShape indexes four tokens without
        // looking at how many there are.
        if (keyword == "output") {
            return ExpectValues(tokens, 1, 4, "four values N C H W", number) &&
                   ParseShape(tokens, 1, number, result_.model.outputs);
        }
        if (keyword == "engine") {
            return ParseEngine(tokens, number);
        }
        Fail(number, "unknown keyword '" + keyword + "'");
        return false;
    }

    // `input N C H W`, `input float N C H W` or `input image N C H W FORMAT`.
    bool ParseInput(const std::vector<std::string> &tokens, int number)
    {
        InputType type;
        // A bare "input" gives an empty word and is treated as the plain form, so ExpectValues
        // reports the missing values.
        const std::string word = tokens.size() > 1 ? tokens[1] : std::string();
        if (word == "float") {
            type.kind = InputKind::Float;
        } else if (word == "image") {
            type.kind = InputKind::Image;
        }
        // The index of N. For "input image 1 3 224 224 7" it is 2, and five values must follow,
        // seven tokens in all.
        const size_t first = type.kind == InputKind::Any ? 1 : 2;
        const bool image = type.kind == InputKind::Image;
        if (!ExpectValues(tokens, first, image ? 5 : 4,
                          image ? "four values N C H W and a format" : "four values N C H W", number) ||
            !ParseShape(tokens, first, number, result_.model.inputs)) {
            return false;
        }
        // ParseShape has just appended this input's shape, so back() gives its C.
        if (image && !ParseFormat(tokens.back(), result_.model.inputs.back().c, number, type.format)) {
            return false;
        }
        // Added only after every check, so that in a successful parse inputs and inputTypes have
        // the same length and order.
        result_.model.inputTypes.push_back(type);
        return true;
    }

    // Whether the line has `wanted` values after its first `first` tokens.
    bool ExpectValues(const std::vector<std::string> &tokens, size_t first, size_t wanted, const char *what,
                      int number)
    {
        // Callers pass a first no larger than the token count, so the subtraction in the message
        // below cannot wrap around.
        if (tokens.size() != first + wanted) {
            std::string label = tokens[0];
            for (size_t i = 1; i < first; ++i) {
                label += " " + tokens[i];
            }
            Fail(number, label + " needs " + what + ", got " + std::to_string(tokens.size() - first));
            return false;
        }
        return true;
    }

    // A known image format whose samples per pixel are the input's C.
    bool ParseFormat(const std::string &token, int32_t channels, int number, int32_t &format)
    {
        if (!ParseDecimal(token, format) || SamplesPerPixel(format) == 0) {
            Fail(number, "'" + token + "' is not an image format (0 gray, 7 RGB)");
            return false;
        }
        // Format 7 has three samples, so an input declared with C 1 is refused here.
        if (SamplesPerPixel(format) != channels) {
            Fail(number, "image format " + token + " has " + std::to_string(SamplesPerPixel(format)) +
                             " samples per pixel, the input has C " + std::to_string(channels));
            return false;
        }
        return true;
    }

    // The four values N C H W from tokens[first] on.
    bool ParseShape(const std::vector<std::string> &tokens, size_t first, int number,
                    std::vector<ORNU_TensorShape> &shapes)
    {
        int32_t values[4];
        for (size_t i = 0; i < 4; ++i) {
            if (!ParseDimension(tokens[first + i], values[i])) {
                Fail(number, "'" + tokens[first + i] + "' is not a positive integer");
                return false;
            }
        }
        ORNU_TensorShape shape{values[0], values[1], values[2], values[3]};
        // The values are already positive, so a negative result can only mean too large:
        // 1x3x10000x10000 floats take 1200000000 bytes, above the limit of 1073741824. Image
        // inputs are measured as floats too.
        if (TensorBytes(shape) < 0) {
            Fail(number, "the tensor is larger than " + std::to_string(kMaxTensorBytes) + " bytes");
            return false;
        }
        shapes.push_back(shape);
        return true;
    }

    bool ParseEngine(const std::vector<std::string> &tokens, int number)
    {
        if (engineLine_ != 0) {
            Fail(number, "second engine line (the first is line " + std::to_string(engineLine_) + ")");
            return false;
        }
        // Zero stands for no engine line yet. The number also serves the shape checks, which
        // report their errors at this line.
        engineLine_ = number;
        if (tokens.size() < 2) {
            Fail(number, "engine needs a name");
            return false;
        }
        const std::string &name = tokens[1];
        size_t argumentCount = tokens.size() - 2;
        EngineConfig &engine = result_.model.engine;
        if (name == "zero") {
            engine.kind = EngineKind::Zero;
            return ExpectArguments(name, argumentCount, 0, number);
        }
        if (name == "constant") {
            engine.kind = EngineKind::Constant;
            // The argument count is checked before tokens[2] and tokens[3] are read. "engine
            // constant 1.5 -2" has four tokens and so two arguments.
            if (!ExpectArguments(name, argumentCount, 2, number)) {
                return false;
            }
            if (!ParseFloat(tokens[2], engine.u) || !ParseFloat(tokens[3], engine.v)) {
                Fail(number, "constant needs two finite numbers");
                return false;
            }
            return true;
        }
        if (name == "replay") {
            engine.kind = EngineKind::Replay;
            if (!ExpectArguments(name, argumentCount, 1, number)) {
                return false;
            }
            engine.file = tokens[2];
            return true;
        }
        if (name == "dis") {
            engine.kind = EngineKind::Dis;
            if (!ExpectArguments(name, argumentCount, 1, number)) {
                return false;
            }
            engine.preset = tokens[2];
            // PresetValue maps any name it does not know to the fast preset, so a misspelt one has
            // to be caught here.
            if (engine.preset != "ultrafast" && engine.preset != "fast" && engine.preset != "medium") {
                Fail(number, "unknown dis preset '" + engine.preset + "' (ultrafast, fast or medium)");
                return false;
            }
            return true;
        }
        Fail(number, "unknown engine '" + name + "'");
        return false;
    }

    bool ExpectArguments(const std::string &name, size_t got, size_t wanted, int number)
    {
        if (got != wanted) {
            Fail(number, "engine " + name + " takes " + std::to_string(wanted) + " argument(s), got " +
                             std::to_string(got));
            return false;
        }
        return true;
    }

    // What an engine needs of the shapes, checked once the whole file is read.
    bool CheckEngineShapes()
    {
        const HostModel &model = result_.model;
        switch (model.engine.kind) {
            // These two engines fill whatever outputs there are and never look at the inputs, so
            // any shapes will do, even none.
            case EngineKind::Zero:
            case EngineKind::Constant:
                return true;
            case EngineKind::Replay:
                if (model.outputs.empty()) {
                    Fail(engineLine_, "replay needs an output");
                    return false;
                }
                return true;
            case EngineKind::Dis:
                return CheckDisShapes(model);
        }
        return true;
    }

    // Mirrors what the dis engine assumes when it runs: one frame per input, both of one size, and
    // room for a two-channel flow.
    bool CheckDisShapes(const HostModel &model)
    {
        if (model.inputs.size() != 2) {
            Fail(engineLine_, "dis needs two inputs, the model has " + std::to_string(model.inputs.size()));
            return false;
        }
        const ORNU_TensorShape &first = model.inputs[0];
        const ORNU_TensorShape &second = model.inputs[1];
        if (first.n != 1 || second.n != 1 || first.c != second.c || first.h != second.h || first.w != second.w) {
            Fail(engineLine_, "dis needs two inputs of the same shape with N 1");
            return false;
        }
        if (first.c != 1 && first.c != 3) {
            Fail(engineLine_, "dis needs inputs of 1 or 3 channels");
            return false;
        }
        // Inputs declared without a kind pass with three channels, since an image buffer may be
        // given; ToGray refuses a float tensor of that shape during the run.
        for (const InputType &type : model.inputTypes) {
            if (type.kind == InputKind::Float && first.c != 1) {
                Fail(engineLine_, "dis needs float inputs of 1 channel");
                return false;
            }
        }
        // WriteFlow writes a horizontal and a vertical plane, so a single channel would be too
        // small. Height and width are free, because the flow is resized to fit.
        if (model.outputs.empty() || model.outputs[0].n != 1 || model.outputs[0].c < 2) {
            Fail(engineLine_, "dis needs a first output with N 1 and at least 2 channels");
            return false;
        }
        return true;
    }

    ParseResult result_;
    int engineLine_ = 0;
};

} // namespace

// A 1x2x4x5 shape has 40 values and takes 160 bytes.
int64_t TensorBytes(const ORNU_TensorShape &shape)
{
    return CheckedProduct({shape.n, shape.c, shape.h, shape.w}, sizeof(float), kMaxTensorBytes);
}

// Zero doubles as the mark of an unknown format, which ParseFormat tests for; a new format needs
// its case here before model files can name it.
int32_t SamplesPerPixel(int32_t format)
{
    switch (format) {
        case ORNU_IMAGE_FORMAT_RGB888: return 3;
        case ORNU_IMAGE_FORMAT_GRAY8: return 1;
        default: return 0;
    }
}

ParseResult ParseHostModel(const std::string &text)
{
    return Parser().Run(text);
}

} // namespace npu_host
