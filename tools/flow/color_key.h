// The key to the flow pictures' colours: the Middlebury wheel, each point
// coloured as the flow from the centre to it, the rim at the normalising
// magnitude.
#ifndef MV_TOOLS_COLOR_KEY_H
#define MV_TOOLS_COLOR_KEY_H

#include <string>

#include <opencv2/core.hpp>

namespace mvtool {

// Side of the key the tool writes as PREFIX_key.png.
constexpr int COLOR_KEY_SIZE = 151;

// A `size` x `size` BGR picture (CV_8UC3, size odd and at least 3): inside
// the disc, the colour of the vector from the centre, scaled so that the rim
// is magnitude 1; outside it, mid gray.
cv::Mat ColorKey(int size);

// Draws a key into the bottom right corner of a BGR picture: a fifth of its
// shorter side, at most COLOR_KEY_SIZE, on a gray border. Pictures too small
// for a readable key (shorter side below 40) are left as they are.
void DrawColorKey(cv::Mat *picture);

// Writes ColorKey(COLOR_KEY_SIZE) as a PNG through a temporary file. False
// with `error` set when it cannot be written.
bool WriteColorKey(const std::string &path, std::string *error);

} // namespace mvtool

#endif
