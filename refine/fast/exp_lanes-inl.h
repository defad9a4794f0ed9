// expf of every lane, through the C library's function as the pass-by-pass
// refinement calls it (MvExpf), so that both give the same bits.
//
// Compiled once per kernel target: include only from a kernels_*.cpp file.
namespace MotionVector {
namespace fast {
namespace MV_KERNEL_TARGET {

inline Vec8 ExpOfLanes(Vec8 x)
{
    alignas(32) float lanes[kLanes];
    Store(lanes, x);
    for (float &lane : lanes) {
        lane = MvExpf(lane);
    }
    return Load(lanes);
}

} // namespace MV_KERNEL_TARGET
} // namespace fast
} // namespace MotionVector
