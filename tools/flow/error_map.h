// A picture of where a flow is wrong: each pixel's end-point error against
// the ground truth in fixed bands of colour, the same for every pair, with
// a strip under the map that labels the bands.
#ifndef MV_TOOLS_ERROR_MAP_H
#define MV_TOOLS_ERROR_MAP_H

#include <string>

#include <opencv2/core.hpp>

#include "flow/flow_field.h"

namespace mvtool {

// The lower edges of the bands above the first, in pixels: each doubles
// the one before up to 2 px, so that sub-pixel errors spread over several
// colours, and the outlier thresholds 0.5, 1 and 3 px are edges.
constexpr int ERROR_BANDS = 10;
constexpr double ERROR_BAND_EDGES[ERROR_BANDS - 1] = {0.125, 0.25, 0.5, 1.0, 2.0, 3.0, 5.0, 10.0, 20.0};

// Height of the strip that labels the bands, under maps at least this wide.
constexpr int ERROR_LEGEND_HEIGHT = 18;
constexpr int ERROR_LEGEND_MIN_WIDTH = 320;

// The band of an end-point error, 0 to ERROR_BANDS - 1; NaN is the last.
int ErrorBand(double endPointError);

// The colour of each band, blue (small) through yellow to red (large), BGR.
cv::Vec3b ErrorBandColour(int band);

// "0 0.125 0.25 0.5 1 2 3 5 10 20 px; black: unknown truth": the bands'
// lower edges, for the tool's output.
std::string ErrorMapScale();

// The BGR map (CV_8UC3) of `flow` against `truth`, which must have the same
// size: the band colour of each pixel's end-point error, black where the
// truth is unknown; maps at least ERROR_LEGEND_MIN_WIDTH wide get the
// labelled strip under them.
cv::Mat ErrorMap(const Flow &flow, const Flow &truth);

// Writes ErrorMap as a PNG through a temporary file. False with `error` set
// when it cannot be encoded or written.
bool WriteErrorMap(const std::string &path, const Flow &flow, const Flow &truth, std::string *error);

} // namespace mvtool

#endif
