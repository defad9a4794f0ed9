// expf of every lane with the C library's bits (MvExpf, as the pass-by-pass
// refinement calls it): the eight-lane form of simd/exp8_*-inl.h, which
// computes in double precision and leaves the few lanes whose rounding it
// cannot vouch for to the C library.
//
// Compiled once per kernel target: include only from a kernels_*.cpp file.
namespace MotionVector {
namespace fast {
namespace MV_KERNEL_TARGET {

MV_HOT_INLINE Vec8 ExpOfLanes(Vec8 x) { return ExpOfLanesExact(x); }

} // namespace MV_KERNEL_TARGET
} // namespace fast
} // namespace MotionVector
