// The body of a target's exact expf over arrays (see expf_exact_targets.h),
// for the target whose namespace is MV_KERNEL_TARGET. Included after that
// target's vocabulary and expf, inside its target region.
namespace mv_expf_test {
namespace MV_KERNEL_TARGET {

using namespace MotionVector::simd::MV_KERNEL_TARGET;

// Where ExpOfRowExact's claim that its row is finite or not is wrong, the
// row's first result becomes -1, which no expf returns, so that the
// comparison with the C library reports the row.
inline void MarkWrongFiniteness(bool claimedFinite, float *out, size_t n)
{
    bool finite = true;
    for (size_t k = 0; k < n; ++k) {
        finite = finite && out[k] - out[k] == 0.0f;
    }
    if (claimedFinite != finite) {
        out[0] = -1.0f;
    }
}

// out[i] = e^in[i] as the kernels take it: rows through ExpOfRowExact on
// vectors of type V (times 1, which is exact), the library's lanes computed
// after each row; a tail shorter than a row vector by vector. Returns the
// lanes that the fast path left to the library, counted per vector.
template <class V>
inline uint64_t ExpExactInRows(const float *in, float *out, size_t n)
{
    constexpr size_t kRow = 768;  // an image row, whole vectors and groups of each kind
    size_t i = 0;
    for (; i + kRow <= n; i += kRow) {
        MarkWrongFiniteness(ExpOfRowExact<V, static_cast<int>(kRow)>(in + i, out + i, 1.0f), out + i, kRow);
    }
    for (; i < n; i += kLanes) {
        MarkWrongFiniteness(ExpOfRowExact<Vec8, kLanes>(in + i, out + i, 1.0f), out + i, kLanes);
    }
    uint64_t libraryLanes = 0;
    for (i = 0; i < n; i += kLanes) {
        unsigned lanes = 0;
        ExpOfLanesFast(Load(in + i), &lanes);
        libraryLanes += static_cast<uint64_t>(__builtin_popcount(lanes));
    }
    return libraryLanes;
}

inline uint64_t ExpExact(const float *in, float *out, size_t n) { return ExpExactInRows<Vec8>(in, out, n); }

// The same on the groups of vectors that the edge weight takes, where a
// group is wider than one vector.
inline uint64_t ExpExactByGroups(const float *in, float *out, size_t n) { return ExpExactInRows<WideGroup>(in, out, n); }

} // namespace MV_KERNEL_TARGET
} // namespace mv_expf_test
