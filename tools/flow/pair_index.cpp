/*
 * Gives each frame of a sequence an output name and builds the CSV text that ties those names back
 * to frames. A naming made from paths fills two parallel vectors indexed by frame number; one made
 * for a video leaves them empty and formats the number on request. Rows go through the encoder,
 * which quotes field by field, and the finished text is handed to the atomic writer in one piece.
 */
#include "flow/pair_index.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "flow/atomic_file.h"

namespace mvtool {
namespace {

namespace fs = std::filesystem;

std::string QuotedField(const std::string &field)
{
    // A field without these characters passes unchanged; a,"b comes out as "a,""b".
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        return field;
    }
    std::string quoted = "\"";
    for (char c : field) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

} // namespace

PairNaming PairNaming::ForFiles(const std::vector<std::string> &paths)
{
    PairNaming naming;
    naming.video_ = false;
    std::map<std::string, int> stemUses;
    // Stems are counted over the whole list first, because the first of two files sharing a stem
    // must already get its extension.
    for (const std::string &path : paths) {
        ++stemUses[fs::path(path).stem().string()];
    }
    std::set<std::string> taken;
    for (const std::string &path : paths) {
        const fs::path file(path);
        std::string name = file.stem().string();
        const std::string extension = file.extension().string();
        if (stemUses[name] > 1 && !extension.empty()) {
            name += "_" + extension.substr(1);
        }
        // Only when a file is itself called like that (frame_7_png.bmp).
        const std::string base = name;
        // With a.png, a.jpg and a_png.bmp the first two become a_png and a_jpg; the third finds
        // a_png taken and becomes a_png_2.
        for (int n = 2; taken.count(name) != 0; ++n) {
            name = base + "_" + std::to_string(n);
        }
        taken.insert(name);
        naming.outputNames_.push_back(name);
        naming.labels_.push_back(file.filename().string());
    }
    return naming;
}

PairNaming PairNaming::ForVideo()
{
    return PairNaming();
}

std::string PairNaming::OutputName(int frame) const
{
    if (!video_) {
        // at() throws std::out_of_range for a frame outside the list; a negative frame casts to a
        // huge index and throws as well.
        return outputNames_.at(static_cast<size_t>(frame));
    }
    char name[32];
    std::snprintf(name, sizeof(name), "frame_%06d", frame);
    return name;
}

std::string PairNaming::FrameLabel(int frame) const
{
    return video_ ? std::to_string(frame) : labels_.at(static_cast<size_t>(frame));
}

std::string EncodePairIndex(const std::vector<PairIndexRow> &rows, const std::vector<std::string> &figureNames)
{
    std::string text = "output,first frame,second frame";
    for (const std::string &name : figureNames) {
        text += "," + QuotedField(name);
    }
    text += "\n";
    for (const PairIndexRow &row : rows) {
        text += QuotedField(row.output) + "," + QuotedField(row.first) + "," + QuotedField(row.second);
        // The count is not compared with the header, so callers must give each row one figure per
        // figure name.
        for (const std::string &figure : row.figures) {
            text += "," + QuotedField(figure);
        }
        text += "\n";
    }
    return text;
}

std::string PairIndexPath(const std::string &folder)
{
    return (fs::path(folder) / PAIRS_INDEX_NAME).string();
}

bool WritePairIndex(const std::string &folder, const std::vector<PairIndexRow> &rows, std::string *error,
                    const std::vector<std::string> &figureNames)
{
    const std::string text = EncodePairIndex(rows, figureNames);
    return WriteFileAtomically(PairIndexPath(folder), std::vector<uint8_t>(text.begin(), text.end()), error);
}

} // namespace mvtool
