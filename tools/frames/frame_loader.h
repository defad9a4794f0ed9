// Reading frames from picture files or raw dumps, and turning them into the
// byte layout a model takes.
#ifndef MV_TOOLS_FRAME_LOADER_H
#define MV_TOOLS_FRAME_LOADER_H

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace mvtool {

enum class Model { Fov, Qbhd };

struct ModelGeometry {
    int width;
    int height;
    int channels;   // 3: red, green, blue per pixel; 1: gray
};

ModelGeometry GeometryOf(Model model);
const char *ModelName(Model model);

// The most pixels a frame may have: far above any camera frame, far below
// what would exhaust a host's memory once decoded and converted.
constexpr int64_t MAX_FRAME_PIXELS = 64 * 1000 * 1000;

enum class RawFormat { Rgb, Gray };

// A headerless frame of width x height pixels, rows without gaps.
struct RawLayout {
    int width = 0;
    int height = 0;
    RawFormat format = RawFormat::Rgb;
};

// Reads a frame. Without `raw`, any picture OpenCV decodes (PNG, JPEG, PPM, ...)
// as 8-bit; with it, the file's bytes must be exactly one raw frame. The frame
// comes back as CV_8UC3 in OpenCV's blue-green-red order, or CV_8UC1 for a raw
// gray frame. False with `error` set when the file is missing, a directory,
// undecodable, of the wrong length or above MAX_FRAME_PIXELS, or cut short
// or damaged (a PNG without its IEND chunk, a JPEG without its end-of-image
// marker or one the decoder warns about). Sizes are checked before anything
// is decoded or read whole where they can be: a picture's from its header (PNG,
// JPEG, BMP, PNM), a raw file's from the file system; other pictures' once
// decoded, before anything else is made of them. A decoder's failure, even an
// exception, is an error here too, and its messages go into `error` instead
// of the terminal.
bool LoadFrame(const std::string &path, const RawLayout *raw, cv::Mat *frame, std::string *error);

// Both frames of a pair must have the same size.
bool CheckSameSize(const cv::Mat &first, const cv::Mat &second, const std::string &firstName,
                   const std::string &secondName, std::string *error);

// The model's frame: width x height x channels contiguous bytes, red first for
// the colour model. A frame of another size is an error unless `resize` is set;
// then it is scaled and `*resized` says so.
bool ConvertForModel(const cv::Mat &frame, Model model, bool resize, std::vector<uint8_t> *bytes,
                     bool *resized, std::string *error);

} // namespace mvtool

#endif
