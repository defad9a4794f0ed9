// The key to the flow pictures' colours: the Middlebury wheel, each point
// coloured as the flow from the centre to it, the rim at the normalising
// magnitude, which a label under the wheel gives in pixels.
#ifndef MV_TOOLS_COLOR_KEY_H
#define MV_TOOLS_COLOR_KEY_H

#include <string>

#include <opencv2/core.hpp>

namespace mvtool {

// Side of the wheel the tool writes as PREFIX_key.png.
constexpr int COLOR_KEY_SIZE = 151;

// Wheels at least this wide get their label; smaller ones could not hold it.
constexpr int SMALLEST_LABELLED_KEY = 61;

// Height of the band under a labelled wheel.
constexpr int KEY_LABEL_BAND = 16;

// A `size` x `size` BGR picture (CV_8UC3, size odd and at least 3): inside
// the disc, the colour of the vector from the centre, scaled so that the rim
// is magnitude 1; outside it, mid gray.
cv::Mat ColorKey(int size);

// "5.6 px": a scale in pixels to three digits, whole pixels from 1000 on.
std::string PixelsText(float pixels);

// "rim 5.6 px": what the label says for a rim at `rim` pixels.
std::string KeyLabel(float rim);

// ColorKey(size) with the band under it that says KeyLabel(rim), when
// `size` is at least SMALLEST_LABELLED_KEY; the plain wheel otherwise.
cv::Mat LabelledColorKey(int size, float rim);

// Draws the labelled key for a rim at `rim` pixels into the bottom right
// corner of a BGR picture: the wheel a fifth of its shorter side, at most
// COLOR_KEY_SIZE, on a gray border. Pictures too small for a readable key
// (shorter side below 40) are left as they are.
void DrawColorKey(cv::Mat *picture, float rim);

// Writes LabelledColorKey(COLOR_KEY_SIZE, rim) as a PNG through a temporary
// file. False with `error` set when it cannot be written.
bool WriteColorKey(const std::string &path, float rim, std::string *error);

} // namespace mvtool

#endif
