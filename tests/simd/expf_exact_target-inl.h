// The body of a target's exact expf over arrays (see expf_exact_targets.h),
// for the target whose namespace is MV_KERNEL_TARGET. Included after that
// target's vocabulary and expf, inside its target region.
namespace mv_expf_test {
namespace MV_KERNEL_TARGET {

using namespace MotionVector::simd::MV_KERNEL_TARGET;

inline uint64_t ExpExact(const float *in, float *out, size_t n)
{
    uint64_t libraryLanes = 0;
    for (size_t i = 0; i < n; i += kLanes) {
        const Vec8 x = Load(in + i);
        Store(out + i, ExpOfLanesExact(x));
        unsigned lanes = 0;
        ExpOfLanesFast(x, &lanes);
        libraryLanes += static_cast<uint64_t>(__builtin_popcount(lanes));
    }
    return libraryLanes;
}

// The same through the kernels' groups of vectors, where a group is wider
// than one vector; the lanes left to the library are counted per vector.
inline uint64_t ExpExactByGroups(const float *in, float *out, size_t n)
{
    size_t i = 0;
    for (; i + kGroupLanes <= n; i += kGroupLanes) {
        Store(out + i, ExpOfLanesExact(LoadAs<Group>(in + i)));
    }
    for (; i < n; i += kLanes) {
        Store(out + i, ExpOfLanesExact(Load(in + i)));
    }
    uint64_t libraryLanes = 0;
    for (i = 0; i < n; i += kLanes) {
        unsigned lanes = 0;
        ExpOfLanesFast(Load(in + i), &lanes);
        libraryLanes += static_cast<uint64_t>(__builtin_popcount(lanes));
    }
    return libraryLanes;
}

} // namespace MV_KERNEL_TARGET
} // namespace mv_expf_test
