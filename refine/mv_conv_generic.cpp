// The generic scalar passes for any order. Near a border the taps that would
// read beyond the edge all read the edge sample; their summed weight is taken
// from coeffs_accu in one product, and only the taps inside are added.
#include <cstddef>

#include "refine/mv_conv.h"

namespace MotionVector {

void MvConv::ConvHorizGeneric(MvGrayIm &dst, const MvGrayIm &src) const
{
    const int o = order;
    const int w = src.width;
    const int h = src.height;
    const int p = src.stride;
    for (int y = 0; y < h; ++y) {
        const float *s = src.data + static_cast<ptrdiff_t>(y) * p;
        float *d = dst.data + static_cast<ptrdiff_t>(y) * p;
        // The horizontal pass adds its taps from the right end down.
        for (int x = 0; x < o; ++x) {
            float sum = coeffs_accu[o - x - 1] * s[0];
            for (int j = 2 * o; j >= o - x; --j) {
                sum = sum + coeffs[j] * s[x - o + j];
            }
            d[x] = sum;
        }
        for (int x = o; x < w - o; ++x) {
            float sum = 0.0f;
            for (int j = 2 * o; j >= 0; --j) {
                sum = sum + coeffs[j] * s[x - o + j];
            }
            d[x] = sum;
        }
        for (int x = w - o; x < w; ++x) {
            float sum = coeffs_accu[o + w - x] * s[w - 1];
            for (int j = w - x + o - 1; j >= 0; --j) {
                sum = sum + coeffs[j] * s[x - o + j];
            }
            d[x] = sum;
        }
    }
}

void MvConv::ConvVertGeneric(MvGrayIm &dst, const MvGrayIm &src) const
{
    const int o = order;
    const int w = src.width;
    const int h = src.height;
    const ptrdiff_t p = src.stride;
    // Sample k of column x, counted along the column.
    auto at = [&](int k, int x) { return src.data[k * p + x]; };
    // The vertical pass adds its taps from the top down.
    for (int y = 0; y < h; ++y) {
        float *d = dst.data + y * p;
        for (int x = 0; x < w; ++x) {
            float sum;
            if (y < o) {
                sum = coeffs_accu[o - y - 1] * at(0, x);
                for (int j = o - y; j <= 2 * o; ++j) {
                    sum = sum + coeffs[j] * at(y - o + j, x);
                }
            } else if (y < h - o) {
                sum = 0.0f;
                for (int j = 0; j <= 2 * o; ++j) {
                    sum = sum + coeffs[j] * at(y - o + j, x);
                }
            } else {
                sum = coeffs_accu[o + h - y] * at(h - 1, x);
                for (int j = 0; j <= h - y + o - 1; ++j) {
                    sum = sum + coeffs[j] * at(y - o + j, x);
                }
            }
            d[x] = sum;
        }
    }
}

} // namespace MotionVector
