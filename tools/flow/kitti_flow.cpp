/*
 * Converts between a Flow and KITTI's PNG layout. ReadKittiFlow goes from cheap checks to costly
 * ones, from file type through signature and declared size to the full decode, and fills the flow
 * only after the layout is confirmed. EncodeKittiFlow goes the other way, with KittiValue rounding
 * and clamping each component. Vectors without a valid value are UNKNOWN_FLOW_VALUE on one side
 * and three zero channels on the other.
 */
#include "flow/kitti_flow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <opencv2/imgcodecs.hpp>

#include "flow/flo_reader.h"
#include "flow/flow_color.h"
#include "frames/picture_header.h"

namespace mvtool {
namespace {

constexpr uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

bool StartsLikeAPng(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    uint8_t start[sizeof(PNG_SIGNATURE)] = {};
    file.read(reinterpret_cast<char *>(start), sizeof(start));
    // A file that is too short or cannot be opened gives a smaller gcount and is taken as no PNG.
    return file.gcount() == static_cast<std::streamsize>(sizeof(start)) &&
           std::memcmp(start, PNG_SIGNATURE, sizeof(start)) == 0;
}

std::string DepthName(int depth)
{
    switch (depth) {
        case CV_8U: return "8-bit";
        case CV_16U: return "16-bit";
        default: return "other";
    }
}

// One component as KITTI stores it; false when it had to be clamped.
bool KittiValue(float component, uint16_t *value)
{
    // 1.5 px becomes 96 + 32768 = 32864, while -600 px becomes -38400 + 32768 = -5632, which the
    // next line clamps to 0.
    const double steps = std::round(static_cast<double>(component) * KITTI_STEPS_PER_PIXEL) + KITTI_ZERO;
    const double held = std::clamp(steps, 0.0, 65535.0);
    *value = static_cast<uint16_t>(held);
    return held == steps;
}

} // namespace

bool ReadKittiFlow(const std::string &path, Flow *flow, std::string *error)
{
    namespace fs = std::filesystem;
    std::error_code failure;
    // With the error_code argument a missing file does not throw; its status says so and fails the
    // regular-file test below.
    const fs::file_status status = fs::status(path, failure);
    if (fs::is_directory(status)) {
        *error = path + ": a directory, not a KITTI flow PNG";
        return false;
    }
    if (!fs::is_regular_file(status)) {
        *error = path + (fs::exists(status) ? ": not a regular file" : ": no such file");
        return false;
    }
    DeclaredSize declared;
    // cv::imread goes by content and would decode other picture formats too, so the signature is
    // checked first.
    if (!StartsLikeAPng(path) || !ReadDeclaredSize(path, &declared)) {
        *error = path + ": not a PNG file (a KITTI flow is a 16-bit PNG)";
        return false;
    }
    // Dividing the limit by the height avoids a product that could overflow, and testing the
    // height first keeps the divisor above 0.
    if (declared.width < 1 || declared.height < 1 || declared.width > MAX_FLO_PIXELS / declared.height) {
        *error = path + ": declares " + std::to_string(declared.width) + "x" + std::to_string(declared.height) +
                 " pixels, above the limit of " + std::to_string(MAX_FLO_PIXELS / 1000000) + " million";
        return false;
    }
    cv::Mat picture;
    try {
        // IMREAD_UNCHANGED keeps the 16-bit samples; the default mode would convert them to 8
        // bits.
        picture = cv::imread(path, cv::IMREAD_UNCHANGED);
    } catch (const cv::Exception &) {
        picture.release();
    }
    if (picture.empty()) {
        *error = path + ": cannot decode the PNG";
        return false;
    }
    if (picture.depth() != CV_16U || picture.channels() != 3) {
        *error = path + ": not a KITTI flow (three 16-bit channels): it has " + std::to_string(picture.channels()) +
                 " channel" + (picture.channels() == 1 ? "" : "s") + " of " + DepthName(picture.depth()) + " samples";
        return false;
    }
    // The checks are all behind this point, so a rejected file leaves the caller's flow as it was.
    flow->width = picture.cols;
    flow->height = picture.rows;
    flow->planes.resize(2 * flow->Pixels());
    float *u = flow->planes.data();
    float *v = u + flow->Pixels();
    for (int y = 0; y < picture.rows; ++y) {
        // OpenCV hands the channels over as blue, green, red.
        const auto *row = picture.ptr<cv::Vec3w>(y);
        for (int x = 0; x < picture.cols; ++x) {
            const size_t i = static_cast<size_t>(y) * picture.cols + x;
            const bool valid = row[x][0] != 0;
            // This inverts KittiValue: red 32864 gives 96 / 64 = 1.5 px.
            u[i] = valid ? static_cast<float>((row[x][2] - KITTI_ZERO) / KITTI_STEPS_PER_PIXEL) : UNKNOWN_FLOW_VALUE;
            v[i] = valid ? static_cast<float>((row[x][1] - KITTI_ZERO) / KITTI_STEPS_PER_PIXEL) : UNKNOWN_FLOW_VALUE;
        }
    }
    return true;
}

bool EncodeKittiFlow(const Flow &flow, std::vector<uint8_t> *png, size_t *clamped, std::string *error)
{
    // The zero fill is what marks the vectors skipped below as not valid.
    cv::Mat picture(flow.height, flow.width, CV_16UC3, cv::Scalar::all(0));
    *clamped = 0;
    for (int y = 0; y < flow.height; ++y) {
        auto *row = picture.ptr<cv::Vec3w>(y);
        for (int x = 0; x < flow.width; ++x) {
            const size_t i = static_cast<size_t>(y) * flow.width + x;
            if (!IsKnownFlow(flow.U()[i], flow.V()[i])) {
                continue;   // not valid: all three 0
            }
            uint16_t u = 0;
            uint16_t v = 0;
            // The single & evaluates both calls; with && a clamped u would leave v unconverted at
            // 0. A vector with both components clamped still counts once.
            const bool held = KittiValue(flow.U()[i], &u) & KittiValue(flow.V()[i], &v);
            *clamped += held ? 0 : 1;
            // Blue, green, red order again: the valid flag first, then v, then u.
            row[x] = cv::Vec3w(1, v, u);
        }
    }
    bool encoded = false;
    try {
        encoded = cv::imencode(".png", picture, *png);
    } catch (const cv::Exception &) {
        encoded = false;
    }
    if (!encoded) {
        *error = "cannot encode the KITTI flow PNG";
        return false;
    }
    return true;
}

} // namespace mvtool
