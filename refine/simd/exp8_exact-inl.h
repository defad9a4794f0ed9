// The C library's lanes for the eight-lane expf, the same on every target:
// ExpOfLanesExact takes the target's ExpOfLanesFast and replaces the lanes
// it cannot vouch for by MvExpf.
//
// No include guard: included at the end of exp8_avx2-inl.h and
// exp8_paired-inl.h, inside the namespace of their target, after their
// ExpOfLanesFast.
namespace exp8_detail {

// The lanes of `lanes` (bit i for lane i) replaced by the C library's.
__attribute__((noinline)) inline Vec8 WithLibraryLanes(Vec8 x, Vec8 fast, unsigned lanes)
{
    alignas(32) float in[kLanes];
    alignas(32) float out[kLanes];
    Store(in, x);
    Store(out, fast);
    for (int i = 0; i < kLanes; ++i) {
        if ((lanes >> i) & 1u) {
            out[i] = MvExpf(in[i]);
        }
    }
    return Load(out);
}

} // namespace exp8_detail

// expf of every lane, bit for bit MvExpf.
inline __attribute__((always_inline)) Vec8 ExpOfLanesExact(Vec8 x)
{
    unsigned libraryLanes;
    const Vec8 fast = ExpOfLanesFast(x, &libraryLanes);
    if (__builtin_expect(libraryLanes != 0, 0)) {
        return exp8_detail::WithLibraryLanes(x, fast, libraryLanes);
    }
    return fast;
}
