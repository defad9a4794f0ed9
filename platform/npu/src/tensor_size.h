// Overflow-safe size arithmetic for tensors and image buffers.
#ifndef HOST_NPU_TENSOR_SIZE_H
#define HOST_NPU_TENSOR_SIZE_H

#include <cstdint>
#include <initializer_list>

namespace npu_host {

// The product of `factors` times `elementBytes`, or -1 when a factor is not
// positive or the product exceeds `limit`. Each step is checked against the
// limit, so no intermediate product can overflow.
inline int64_t CheckedProduct(std::initializer_list<int32_t> factors, int64_t elementBytes, int64_t limit)
{
    int64_t product = elementBytes;
    for (int32_t factor : factors) {
        if (factor <= 0 || product > limit / factor) {
            return -1;
        }
        product *= factor;
    }
    return product <= limit ? product : -1;
}

} // namespace npu_host

#endif
