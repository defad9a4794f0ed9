#include "refine/mv_gray_im.h"

#include <cstddef>
#include <cstdint>
#include <new>

namespace MotionVector {
namespace {

float *AllocatePlane(int width, int height)
{
    int64_t count = static_cast<int64_t>(width) * static_cast<int64_t>(height);
    // A count that is negative or whose byte size does not fit is a request no
    // allocator can serve: fail it the way an exhausted heap would.
    if (count < 0 || static_cast<uint64_t>(count) > PTRDIFF_MAX / sizeof(float)) {
        throw std::bad_array_new_length();
    }
    return new float[static_cast<size_t>(count)];
}

} // namespace

MvGrayIm::MvGrayIm(int width, int height)
    : width(width), height(height), stride(width), isExternal(false), data(AllocatePlane(width, height))
{
}

MvGrayIm::MvGrayIm(int width, int height, int stride, float *external)
    : width(width), height(height), stride(stride), isExternal(true), data(external)
{
}

MvGrayIm::~MvGrayIm()
{
    if (!isExternal) {
        delete[] data;
    }
    data = nullptr;
}

} // namespace MotionVector
