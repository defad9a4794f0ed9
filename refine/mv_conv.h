// A one-dimensional kernel of 2 x order + 1 taps applied along the rows
// (ConvHoriz) or the columns (ConvVert) of a plane, as a correlation with
// clamp-to-edge borders: output x = sum over j of coeffs[j] * s[clamp(x + j - order)].
//
// Orders 1 and 2 run through four-lane passes, any other order through the
// generic scalar passes. The source gives the geometry; the destination must be
// a different plane of the same width, height and stride. The four-lane passes
// need a stride that is a positive multiple of 4, every pass at least
// 2 x order + 1 samples along the filtered direction; nothing checks this.
#ifndef MV_REFINE_MV_CONV_H
#define MV_REFINE_MV_CONV_H

#include "refine/mv_gray_im.h"

namespace MotionVector {

class MvConv {
public:
    MvConv() = default;
    ~MvConv();
    MvConv(const MvConv &) = delete;
    MvConv &operator=(const MvConv &) = delete;

    // halfCoeffs: order + 1 taps, centre first. A symmetric kernel mirrors
    // them; an antisymmetric one negates the right half (centre included).
    void PrepairConv(int order, const float *halfCoeffs, bool symmetric);

    void ConvHoriz(MvGrayIm &dst, const MvGrayIm &src) const;
    void ConvVert(MvGrayIm &dst, const MvGrayIm &src) const;

    // The four-lane passes. The horizontal ones first write the row's last
    // sample into the source row's padding (stride > width), then fill every
    // element of the destination row, padding included.
    void ConvHorizFast3(MvGrayIm &dst, const MvGrayIm &src) const;
    void ConvHorizFast5(MvGrayIm &dst, const MvGrayIm &src) const;
    void ConvVertFast3(MvGrayIm &dst, const MvGrayIm &src) const;
    void ConvVertFast5(MvGrayIm &dst, const MvGrayIm &src) const;

    // Scalar twins of the four-lane passes: the same operations element by
    // element, no logging. They are the reference of the tests.
    void ConvHorizFast3Scalar(MvGrayIm &dst, const MvGrayIm &src) const;
    void ConvHorizFast5Scalar(MvGrayIm &dst, const MvGrayIm &src) const;
    void ConvVertFast3Scalar(MvGrayIm &dst, const MvGrayIm &src) const;
    void ConvVertFast5Scalar(MvGrayIm &dst, const MvGrayIm &src) const;

    // Any order; columns 0 .. width - 1 only, destination padding untouched.
    void ConvHorizGeneric(MvGrayIm &dst, const MvGrayIm &src) const;
    void ConvVertGeneric(MvGrayIm &dst, const MvGrayIm &src) const;

    bool isReady = false;
    int order = 0;
    // Tap j weights the sample at offset j - order.
    float *coeffs = nullptr;
    // Border sums: for i < order the sum of coeffs[0..i], for i > order the sum
    // of coeffs[i..2 x order]; the weight a clamped edge sample gathers.
    float *coeffs_accu = nullptr;

private:
    void ReleaseArrays();
};

// Guarded entry points of the refinement passes: a kernel that is not ready
// leaves dst untouched.
void GrayImageConvHoriz(MvGrayIm &dst, MvGrayIm &src, MvConv &conv);
void GrayImageConvVert(MvGrayIm &dst, MvGrayIm &src, MvConv &conv);

} // namespace MotionVector

#endif
