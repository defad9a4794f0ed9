// The body of a Vec8Ops instance, for the target whose namespace is
// MV_KERNEL_TARGET (see vec8_target_ops.h). Included after that target's
// vocabulary, inside its target region.
namespace mv_vec8_test {
namespace MV_KERNEL_TARGET {

using namespace MotionVector::simd::MV_KERNEL_TARGET;

// The unqualified calls find their target through the using directive above, so one body serves
// each vocabulary it is included after.
inline void Estimates(const float *in, size_t n, float *recip, float *rsqrt)
{
    // There is no scalar tail. With eight lanes, n = 12 would make a second step over elements 8
    // to 15, past the end of all three arrays.
    for (size_t i = 0; i < n; i += kLanes) {
        Store(recip + i, RecipEstimate(Load(in + i)));
        Store(rsqrt + i, RsqrtEstimate(Load(in + i)));
    }
}

inline void PositiveEstimates(const float *in, size_t n, float *recip, float *rsqrt)
{
    for (size_t i = 0; i < n; i += kLanes) {
        Store(recip + i, RecipEstimateOfPositive(Load(in + i)));
        Store(rsqrt + i, RsqrtEstimateOfPositive(Load(in + i)));
    }
}

inline void GroupEstimates(const float *in, size_t n, float *recip, float *rsqrt)
{
    // The step has to equal the width of Group: a larger one would leave gaps in the output.
    for (size_t i = 0; i < n; i += kGroupLanes) {
        Store(recip + i, RecipEstimate(LoadAs<Group>(in + i)));
        Store(rsqrt + i, RsqrtEstimate(LoadAs<Group>(in + i)));
    }
}

inline void GroupPositiveEstimates(const float *in, size_t n, float *recip, float *rsqrt)
{
    for (size_t i = 0; i < n; i += kGroupLanes) {
        Store(recip + i, RecipEstimateOfPositive(LoadAs<Group>(in + i)));
        Store(rsqrt + i, RsqrtEstimateOfPositive(LoadAs<Group>(in + i)));
    }
}

inline void Saturate(const float *in, size_t n, int32_t *out)
{
    for (size_t i = 0; i < n; i += kLanes) {
        Store(out + i, TruncToInt32Saturated(Load(in + i)));
    }
}

inline void LaneMoves(const float *v, float x, float *shiftedUp, float *last)
{
    Store(shiftedUp, ShiftUpLanes(Load(v), x));
    Store(last, WithLastLane(Load(v), x));
}

inline void Transpose(const float *p, ptrdiff_t stride, float *out64)
{
    Vec8 m[8];
    LoadTransposed8x8(p, stride, m);
    // m[j] collects element j of the eight rows, so out64[8 * j + i] is p[i * stride + j]. With
    // stride 13, row 1 element 2 moves from p[15] to out64[17].
    for (int j = 0; j < 8; ++j) {
        Store(out64 + 8 * j, m[j]);
    }
}

inline void Pairs(const float *base, const int32_t *index, float *first, float *second)
{
    int32_t lanes[8];
    for (int i = 0; i < 8; ++i) {
        lanes[i] = index[i];
    }
    Vec8 a;
    Vec8 b;
    // Both base[index[i]] and its right-hand neighbour are read, so the largest index must be at
    // least one short of the last element.
    LoadPairs(base, lanes, a, b);
    Store(first, a);
    Store(second, b);
}

inline bool AllLess(const float *a, const float *b, float *selected)
{
    // A NaN in either operand makes its lane false, so Select takes that lane from b and AllTrue
    // fails.
    const Mask8 less = Less(Load(a), Load(b));
    Store(selected, Select(less, Load(a), Load(b)));
    return AllTrue(less);
}

inline void Integers(const int32_t *a, int32_t *first, int32_t *broadcast, int32_t *minusIota)
{
    // The integers enter the lanes by way of floats, which hold each integer exactly up to a
    // magnitude of 2^24.
    alignas(32) float bits[8];
    for (int i = 0; i < 8; ++i) {
        bits[i] = static_cast<float>(a[i]);  // exact: the tests' values are small
    }
    const Int8 v = TruncToInt32(Load(bits));
    *first = FirstLane(v);
    Store(broadcast, BroadcastFirstLane(v));
    // Lane i loses i: 17 in lane 1 becomes 16.
    Store(minusIota, Sub(v, IotaInt()));
}

inline bool MagnitudesBelowLimit(const float *in, size_t n)
{
    // The check gathers over the whole array and is read once at the end, so one large lane in any
    // vector decides the result.
    MagnitudeCheck check = StartMagnitudeCheck();
    for (size_t i = 0; i < n; i += kLanes) {
        Note(check, Load(in + i));
    }
    return AllBelowMagnitudeLimit(check);
}

} // namespace MV_KERNEL_TARGET
} // namespace mv_vec8_test
