/*
 * Turns the distance between a flow and its ground truth into a banded colour picture and stores
 * it as a PNG. Each pixel with known truth goes from end-point error to band number to palette
 * colour, and wide maps get a legend drawn into extra rows of the same image. The legend and the
 * textual scale take their numbers from the same edge table as the banding, so the three agree.
 */
#include "flow/error_map.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "flow/atomic_file.h"
#include "flow/flow_color.h"
#include "flow/flow_error.h"

namespace mvtool {
namespace {

// A diverging palette (ColorBrewer's RdYlBu, reversed), red, green, blue:
// its ends are dark and its middle light, so neighbouring bands differ.
constexpr uint8_t BAND_RGB[ERROR_BANDS][3] = {
    {49, 54, 149},   {69, 117, 180}, {116, 173, 209}, {171, 217, 233}, {224, 243, 248},
    {254, 224, 144}, {253, 174, 97}, {244, 109, 67},  {215, 48, 39},   {165, 0, 38},
};
constexpr double LABEL_FONT_SCALE = 0.35;

std::string EdgeText(int band)
{
    // The edge table starts at band 1, so band b has its lower edge at index b - 1 (band 3 gives
    // "0.5") and band 0 needs its own answer.
    if (band == 0) {
        return "0";
    }
    char text[16];
    std::snprintf(text, sizeof(text), "%g", ERROR_BAND_EDGES[band - 1]);
    return text;
}

void DrawLegend(cv::Mat *strip)
{
    for (int band = 0; band < ERROR_BANDS; ++band) {
        // Both sides use the same rounding, so boxes meet without gaps and the last ends at the
        // strip's edge: 325 columns split at 32, 65, 97 and so on.
        const int left = band * strip->cols / ERROR_BANDS;
        const int right = (band + 1) * strip->cols / ERROR_BANDS;
        const cv::Vec3b colour = ErrorBandColour(band);
        const cv::Rect box(left, 0, right - left, strip->rows);
        (*strip)(box).setTo(colour);
        const std::string label = EdgeText(band) + (band == 0 ? " px" : band == ERROR_BANDS - 1 ? "+" : "");
        // Dark text on the light middle of the palette, light on its ends.
        const double light = 0.114 * colour[0] + 0.587 * colour[1] + 0.299 * colour[2];
        // The palette's pale band 4 has a lightness near 238 and gets black ink; the dark blue
        // band 0, near 63, gets white.
        const cv::Scalar ink = light > 140 ? cv::Scalar(0, 0, 0) : cv::Scalar(255, 255, 255);
        int baseline = 0;
        const cv::Size size = cv::getTextSize(label, cv::FONT_HERSHEY_SIMPLEX, LABEL_FONT_SCALE, 1, &baseline);
        cv::putText(*strip, label, cv::Point(left + 3, (strip->rows + size.height) / 2), cv::FONT_HERSHEY_SIMPLEX,
                    LABEL_FONT_SCALE, ink, 1, cv::LINE_AA);
    }
}

} // namespace

int ErrorBand(double endPointError)
{
    // Every comparison with NaN is false, so without this test the loop below would stop at once
    // and report the best band.
    if (std::isnan(endPointError)) {
        return ERROR_BANDS - 1;   // a flow that is not a number is as wrong as it gets
    }
    int band = 0;
    // An error equal to an edge belongs to the band above it: 0.3 gives band 2, 0.5 gives band 3.
    // The bound on `band` comes first, as it keeps the index inside the edge table.
    while (band < ERROR_BANDS - 1 && endPointError >= ERROR_BAND_EDGES[band]) {
        ++band;
    }
    return band;
}

cv::Vec3b ErrorBandColour(int band)
{
    return cv::Vec3b(BAND_RGB[band][2], BAND_RGB[band][1], BAND_RGB[band][0]);
}

std::string ErrorMapScale()
{
    std::string text;
    for (int band = 0; band < ERROR_BANDS; ++band) {
        text += (band == 0 ? "" : " ") + EdgeText(band);
    }
    return text + " px; black: unknown truth";
}

cv::Mat ErrorMap(const Flow &flow, const Flow &truth)
{
    if (flow.width != truth.width || flow.height != truth.height) {
        return cv::Mat();
    }
    const bool legend = flow.width >= ERROR_LEGEND_MIN_WIDTH;
    // Starting from black is what marks unknown truth, since the loop skips those pixels.
    cv::Mat picture(flow.height + (legend ? ERROR_LEGEND_HEIGHT : 0), flow.width, CV_8UC3, cv::Scalar::all(0));
    for (int y = 0; y < flow.height; ++y) {
        auto *row = picture.ptr<cv::Vec3b>(y);
        for (int x = 0; x < flow.width; ++x) {
            const size_t i = static_cast<size_t>(y) * flow.width + x;
            if (IsKnownFlow(truth.U()[i], truth.V()[i])) {
                row[x] = ErrorBandColour(ErrorBand(EndPointError(flow.U()[i], flow.V()[i], truth.U()[i],
                                                                 truth.V()[i])));
            }
        }
    }
    if (legend) {
        // A row range shares the picture's pixels, so drawing on the strip draws on the map.
        cv::Mat strip = picture.rowRange(flow.height, picture.rows);
        DrawLegend(&strip);
    }
    return picture;
}

bool WriteErrorMap(const std::string &path, const Flow &flow, const Flow &truth, std::string *error)
{
    std::vector<uint8_t> png;
    bool encoded = false;
    try {
        const cv::Mat map = ErrorMap(flow, truth);
        // Flows of different sizes arrive here as an empty map and, like an OpenCV exception, end
        // as an encoding failure with `path` untouched.
        encoded = !map.empty() && cv::imencode(".png", map, png);
    } catch (const cv::Exception &) {
        encoded = false;
    }
    if (!encoded) {
        *error = "cannot encode " + path;
        return false;
    }
    return WriteFileAtomically(path, png, error);
}

} // namespace mvtool
