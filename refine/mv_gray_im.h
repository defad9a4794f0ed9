// A single-channel plane of 32-bit floats. Element (row r, column c) lies at
// data[r * stride + c].
#ifndef MV_REFINE_MV_GRAY_IM_H
#define MV_REFINE_MV_GRAY_IM_H

namespace MotionVector {

class MvGrayIm {
public:
    // Owns a new, uncleared array of width x height floats; stride = width.
    // Throws std::bad_alloc when the array cannot be had, also for a negative
    // or oversized element count.
    MvGrayIm(int width, int height);
    // Wraps memory of the caller's, which the plane never releases.
    MvGrayIm(int width, int height, int stride, float *external);
    ~MvGrayIm();

    MvGrayIm(const MvGrayIm &) = delete;
    MvGrayIm &operator=(const MvGrayIm &) = delete;

    int width;
    int height;
    int stride;
    bool isExternal;
    float *data;
};

} // namespace MotionVector

#endif
