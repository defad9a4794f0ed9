// The C library's lanes for the eight-lane expf, the same on every target:
// ExpOfRowExact takes the target's ExpOfLanesFast and replaces the lanes it
// cannot vouch for by MvExpf.
//
// No include guard: included at the end of exp8_avx2-inl.h and
// exp8_paired-inl.h, inside the namespace of their target, after their
// ExpOfLanesFast.
namespace exp8_detail {

// A vector of ExpOfRowExact's row with lanes that the C library must give.
struct LibraryVector {
    int first;
    unsigned lanes;
};

} // namespace exp8_detail

// out[i] = MvExpf(in[i]) x factor, rounded once, for i < kCount, through
// vectors of type V (a Vec8 or a group of them). The lanes that must come
// from the C library are noted as the loop goes and computed after it: a call
// inside the loop would cost a branch that is often taken and every vector
// register live across it. Returns whether every out[i] is finite: the fast
// lanes' e^x lie in (0, 1], so only the factor and the library's lanes can
// make one that is not.
template <class V, int kCount>
inline bool ExpOfRowExact(const float *in, float *out, float factor)
{
    constexpr int kVectorLanes = static_cast<int>(sizeof(V) / sizeof(float));
    static_assert(kCount % kVectorLanes == 0, "whole vectors");
    exp8_detail::LibraryVector pending[kCount / kVectorLanes];
    int count = 0;
#if MV_SIMD_NEON
    // The row read and written as streams of pairs (see Reader).
    static_assert(kVectorLanes == kLanes, "pairs");
    const Splat scale = SplatOf(factor);
    Reader arguments(in);
    Writer results(out);
    for (int i = 0; i < kCount; i += kVectorLanes) {
        unsigned lanes;
        Vec8 e = ExpOfLanesFast(arguments.Next(), &lanes);
        results.Put(Mul(e, scale));
        if (__builtin_expect(lanes != 0u, 0)) {
            pending[count++] = exp8_detail::LibraryVector{i, lanes};
        }
    }
#else
    const Vec8 scale = Set1(factor);
    for (int i = 0; i < kCount; i += kVectorLanes) {
        unsigned lanes;
        const V e = ExpOfLanesFast(LoadAs<V>(in + i), &lanes);
        Store(out + i, Mul(e, scale));
        if (__builtin_expect(lanes != 0u, 0)) {
            pending[count++] = exp8_detail::LibraryVector{i, lanes};
        }
    }
#endif
    // x - x is 0 exactly for finite x, NaN otherwise.
    bool finite = factor - factor == 0.0f;
    for (int v = 0; v < count; ++v) {
        for (unsigned lanes = pending[v].lanes; lanes != 0u; lanes &= lanes - 1u) {
            const int i = pending[v].first + __builtin_ctz(lanes);
            out[i] = MvExpf(in[i]) * factor;
            finite = finite && out[i] - out[i] == 0.0f;
        }
    }
    return finite;
}
