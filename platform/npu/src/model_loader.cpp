/*
 * Turns a device path into a parsed model that is ready to run, or into a failure code with its
 * reason. LoadHostModelFile resolves the path, reads the text, parses it and checks the engine,
 * and the first step that fails ends the load. No handle table or count is touched here; the
 * caller stores the result.
 */
#include "model_loader.h"

#include <cstdio>

#include "engines.h"
#include "host_root_default.h"

namespace npu_host {
namespace {

using File = std::unique_ptr<FILE, int (*)(FILE *)>;

// Reads at most `limit` + 1 bytes: enough for the parser to see a file is too long.
bool ReadText(const std::string &path, size_t limit, std::string &text)
{
    File stream(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!stream) {
        return false;
    }
    text.assign(limit + 1, '\0');
    size_t got = std::fread(&text[0], 1, text.size(), stream.get());
    // A short count from fread can mean the end of the file or an error; ferror tells them apart,
    // so half a file is never parsed as a whole one.
    if (std::ferror(stream.get())) {
        return false;
    }
    text.resize(got);
    return true;
}

// "/a/m.txt" gives "/a", "/m.txt" gives "/", and a bare "m.txt" gives an empty string.
std::string DirectoryOf(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return std::string();
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

LoadOutcome Failure(int result, std::string error)
{
    LoadOutcome outcome;
    outcome.result = result;
    outcome.error = std::move(error);
    return outcome;
}

} // namespace

LoadOutcome LoadHostModelFile(const std::string &devicePath, const std::string &modelName)
{
    const std::string path = ResolvePath(devicePath);
    std::string text;
    if (!ReadText(path, kMaxModelFileBytes, text)) {
        return Failure(kLoadUnreadableFile,
                       (path.empty() ? std::string("an empty path") : path) + ": cannot be read" + MissingRootNote());
    }
    ParseResult parsed = ParseHostModel(text);
    if (!parsed.ok) {
        std::string where = parsed.line > 0 ? ":" + std::to_string(parsed.line) : std::string();
        return Failure(kLoadMalformedFile, path + where + ": " + parsed.error);
    }
    std::string unavailable;
    if (parsed.model.engine.kind == EngineKind::Dis && !DisEngineAvailable(&unavailable)) {
        return Failure(kLoadEngineUnavailable, path + ": the dis engine is not available: " + unavailable);
    }
    // Filled in while still mutable, then handed out as a pointer to const, so a run can share it
    // without the state mutex.
    auto model = std::make_shared<LoadedModel>();
    model->name = modelName;
    model->model = std::move(parsed.model);
    model->directory = DirectoryOf(path);
    LoadOutcome outcome;
    outcome.model = std::move(model);
    return outcome;
}

} // namespace npu_host
