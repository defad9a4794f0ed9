// KITTI's flow files: PNG pictures with three 16-bit channels per pixel,
// red = u * 64 + 2^15, green = v * 64 + 2^15 and blue 1 where the vector is
// valid, 0 where it is not (KITTI's ground truth is sparse).
#ifndef MV_TOOLS_KITTI_FLOW_H
#define MV_TOOLS_KITTI_FLOW_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "flow/flow_field.h"

namespace mvtool {

// Steps of a pixel a KITTI value counts: 1/64 px, over 65536 values around 0.
constexpr double KITTI_STEPS_PER_PIXEL = 64.0;
constexpr int KITTI_ZERO = 1 << 15;

// The value this tool gives the components of a vector that is not valid,
// as Middlebury's files mark unknown flow (IsKnownFlow is false for it).
constexpr float UNKNOWN_FLOW_VALUE = 1e10f;

// Reads a KITTI flow PNG. Pixels whose blue channel is 0 come back as
// UNKNOWN_FLOW_VALUE in u and v. False with `error` set (naming the file)
// when it is missing or not a regular file, not a PNG, declares more than
// MAX_FLO_PIXELS pixels (checked before it is decoded), cannot be decoded,
// or has another layout than three 16-bit channels.
bool ReadKittiFlow(const std::string &path, Flow *flow, std::string *error);

// The PNG bytes of `flow` in KITTI's layout. Unknown vectors are written as
// not valid (all three channels 0); components beyond what 16 bits hold
// (+-512 px) are clamped to the nearest value there is, and `*clamped`
// counts the vectors that were. Components are rounded to the nearest 1/64 px.
bool EncodeKittiFlow(const Flow &flow, std::vector<uint8_t> *png, size_t *clamped, std::string *error);

} // namespace mvtool

#endif
