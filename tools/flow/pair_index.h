// What a sequence's outputs are called, and pairs.csv, the index beside them
// that says which frames each output came from.
#ifndef MV_TOOLS_PAIR_INDEX_H
#define MV_TOOLS_PAIR_INDEX_H

#include <string>
#include <vector>

namespace mvtool {

constexpr const char *PAIRS_INDEX_NAME = "pairs.csv";

// Names the outputs of pairs after their first frame.
class PairNaming {
public:
    // A folder's frames, as paths in sequence order: the outputs of the pair
    // that starts at a frame take its file name without the extension
    // (frame_7.png gives frame_7). When two files of the folder share that
    // name, each of them keeps its extension after an underscore
    // (frame_7_png, frame_7_jpg); a name still taken then gets _2, _3, ...
    // So no output overwrites another.
    static PairNaming ForFiles(const std::vector<std::string> &paths);

    // A video's frames have no names: frame_000007 for the pair that starts
    // at frame 7 (counted from 0), six digits or more.
    static PairNaming ForVideo();

    // The outputs' name, without .flo or .png, of the pair that starts at `frame`.
    std::string OutputName(int frame) const;

    // How pairs.csv shows a frame: its file name, or its number in a video.
    std::string FrameLabel(int frame) const;

private:
    PairNaming() = default;

    bool video_ = true;
    std::vector<std::string> outputNames_;
    std::vector<std::string> labels_;
};

struct PairIndexRow {
    std::string output;   // the outputs' name, without .flo or .png
    std::string first;    // FrameLabel of each frame
    std::string second;
    std::vector<std::string> figures = {};   // one per figure column, in order
};

// The text of pairs.csv: the header "output,first frame,second frame" and
// the names of the figure columns after them, then one row per pair, fields
// quoted as RFC 4180 asks (within double quotes, quotes doubled) when they
// hold a comma, a quote or a line break; lines end with "\n".
std::string EncodePairIndex(const std::vector<PairIndexRow> &rows,
                            const std::vector<std::string> &figureNames = {});

// Writes EncodePairIndex's text to FOLDER/pairs.csv, replacing it whole.
// False with `error` set when it cannot.
bool WritePairIndex(const std::string &folder, const std::vector<PairIndexRow> &rows, std::string *error,
                    const std::vector<std::string> &figureNames = {});

// FOLDER/pairs.csv.
std::string PairIndexPath(const std::string &folder);

} // namespace mvtool

#endif
