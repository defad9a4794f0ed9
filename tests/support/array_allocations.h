// Replacement array allocation functions (operator new[] and delete[] in
// every form but the aligned ones) for an executable that links
// mv_array_allocations: they replace the whole process's, so a binary of its
// own. Arrays whose size lies in the counted range (every array unless
// CountSizes narrows it) are counted while they live, and the n-th of them
// from some moment can be made to fail.
#ifndef MV_TESTS_SUPPORT_ARRAY_ALLOCATIONS_H
#define MV_TESTS_SUPPORT_ARRAY_ALLOCATIONS_H

#include <cstddef>

namespace mv_test {
namespace arrays {

// Counts from now on only arrays of `least` to `most` bytes.
void CountSizes(size_t least, size_t most);
// Counted arrays allocated and not yet released.
long Live();
// Counted arrays allocated so far.
long Allocations();

// While it lives, the n-th counted allocation from its making (1: the next
// one) fails: the throwing forms throw std::bad_alloc, the others give null.
class FailNth {
public:
    explicit FailNth(long n);
    ~FailNth();
    FailNth(const FailNth &) = delete;
    FailNth &operator=(const FailNth &) = delete;
    // Whether that allocation has come (and failed).
    bool Reached() const;
};

} // namespace arrays
} // namespace mv_test

#endif
