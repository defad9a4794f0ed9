// The figures of a flow against its truth, worked out in the tests from the
// fields themselves, to check what the tool prints and writes.
#ifndef MV_TESTS_TOOLS_TRUTH_FIGURES_H
#define MV_TESTS_TOOLS_TRUTH_FIGURES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace mvtool_test {

struct TruthFigures {
    size_t known = 0;
    size_t unknown = 0;
    double epe = 0.0;          // mean end-point error, px
    double sd = 0.0;           // its standard deviation over the known pixels
    double rates[3] = {};      // shares above 0.5, 1 and 3 px
    double ae = 0.0;           // mean angular error, degrees
};

// Both fields CV_32FC2 of one size, or several pairs' fields pooled. A truth
// with a component of 1e9 or more in magnitude, or not finite, is unknown.
inline TruthFigures FiguresOf(const std::vector<cv::Mat> &flows, const std::vector<cv::Mat> &truths)
{
    TruthFigures figures;
    std::vector<double> errors;
    double angles = 0.0;
    const double thresholds[3] = {0.5, 1.0, 3.0};
    for (size_t k = 0; k < flows.size(); ++k) {
        for (int y = 0; y < flows[k].rows; ++y) {
            for (int x = 0; x < flows[k].cols; ++x) {
                const cv::Vec2d f = flows[k].at<cv::Vec2f>(y, x);
                const cv::Vec2d t = truths[k].at<cv::Vec2f>(y, x);
                if (!(std::fabs(t[0]) < 1e9 && std::fabs(t[1]) < 1e9)) {   // NaN fails too
                    ++figures.unknown;
                    continue;
                }
                const double error = std::sqrt((f[0] - t[0]) * (f[0] - t[0]) + (f[1] - t[1]) * (f[1] - t[1]));
                errors.push_back(error);
                for (int level = 0; level < 3; ++level) {
                    figures.rates[level] += error > thresholds[level] ? 1.0 : 0.0;
                }
                const double cosine =
                    (f[0] * t[0] + f[1] * t[1] + 1.0) / std::sqrt((f.dot(f) + 1.0) * (t.dot(t) + 1.0));
                angles += std::acos(std::min(1.0, cosine)) * 180.0 / M_PI;
            }
        }
    }
    figures.known = errors.size();
    const double n = static_cast<double>(errors.size());
    for (double error : errors) {
        figures.epe += error / n;
    }
    for (double error : errors) {
        figures.sd += (error - figures.epe) * (error - figures.epe) / n;
    }
    figures.sd = std::sqrt(figures.sd);
    for (double &rate : figures.rates) {
        rate /= n;
    }
    figures.ae = angles / n;
    return figures;
}

// The number after "KEY": at or after `from` in a JSON text; NaN when the
// key is not there.
inline double JsonNumber(const std::string &json, const std::string &key, size_t from = 0)
{
    const size_t at = json.find("\"" + key + "\": ", from);
    if (at == std::string::npos) {
        return std::nan("");
    }
    return std::strtod(json.c_str() + at + key.size() + 4, nullptr);
}

} // namespace mvtool_test

#endif
