// The eight-lane expf of simd/exp8_*-inl.h against the C library's expf, bit
// for bit, with every kernel target of this build that this processor runs;
// and the constants and premises of simd/exp8_constants.h, in long double.
//
//   mv_expf_exact_test             every float bit pattern, 0x00000000 .. 0xFFFFFFFF
//   mv_expf_exact_test --sample N  every pattern of x in [-16, -2^-26] (the
//                                  edge weights' exponents; closer to 0, e^x
//                                  rounds to 1) and of the negative NaNs, every
//                                  N-th pattern elsewhere: for runs under
//                                  emulation, where the full sweep takes minutes
//
// The patterns are shared out among the hardware threads in blocks.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "expf_exact_targets.h"
#include "tests/support/float_bits.h"
#include "refine/simd/exp8_constants.h"

namespace {

using namespace MotionVector::simd;
using mv_test::BitsOf;
using mv_test::FloatOf;
using mv_test::Hex;

// The patterns first, first + stride, ... up to last.
struct Patterns {
    uint64_t first;
    uint64_t last;
    uint64_t stride;
};

struct Target {
    const char *name;
    test::ExpExactOverArray run;
};

struct Tally {
    uint64_t compared = 0;
    uint64_t mismatches = 0;
    std::vector<std::pair<uint32_t, uint32_t>> firstMismatches;  // input and result patterns
    // Over the lanes run: the compared ones and the copies that fill up a
    // short last block.
    uint64_t lanesRun = 0;
    uint64_t lanesInRange = 0;  // x in [kFastMin, kFastMax]
    uint64_t libraryLanes = 0;

    void Add(const Tally &other)
    {
        compared += other.compared;
        mismatches += other.mismatches;
        for (const auto &mismatch : other.firstMismatches) {
            if (firstMismatches.size() < 8) {
                firstMismatches.push_back(mismatch);
            }
        }
        lanesRun += other.lanesRun;
        lanesInRange += other.lanesInRange;
        libraryLanes += other.libraryLanes;
    }
    // In-range lanes that went to the library: those near a midpoint.
    uint64_t NearMidpointLanes() const { return libraryLanes - (lanesRun - lanesInRange); }
};

constexpr uint64_t kBlock = 1u << 16;  // patterns per block, a multiple of 8

struct Block {
    uint64_t first;
    uint64_t stride;
    uint64_t count;
};

std::vector<Block> Blocks(const std::vector<Patterns> &sets)
{
    std::vector<Block> blocks;
    for (const Patterns &p : sets) {
        const uint64_t total = (p.last - p.first) / p.stride + 1;
        for (uint64_t done = 0; done < total; done += kBlock) {
            blocks.push_back(Block{p.first + done * p.stride, p.stride, std::min(kBlock, total - done)});
        }
    }
    return blocks;
}

// Compares every target with std::exp on the blocks from `next` on.
void Sweep(const std::vector<Block> &blocks, const std::vector<Target> &targets, std::atomic<size_t> &next,
           std::vector<Tally> &tallies, std::mutex &lock)
{
    std::vector<float> in(kBlock);
    std::vector<float> want(kBlock);
    std::vector<float> got(kBlock);
    std::vector<Tally> mine(targets.size());
    for (size_t b = next++; b < blocks.size(); b = next++) {
        const Block &block = blocks[b];
        for (uint64_t i = 0; i < kBlock; ++i) {
            // A short last block is filled up with its last pattern.
            const uint64_t k = std::min(i, block.count - 1);
            in[i] = FloatOf(static_cast<uint32_t>(block.first + k * block.stride));
        }
        for (uint64_t i = 0; i < block.count; ++i) {
            want[i] = std::exp(in[i]);
        }
        const uint64_t lanes = (block.count + 7) / 8 * 8;
        const uint64_t inRange = static_cast<uint64_t>(std::count_if(
            in.begin(), in.begin() + static_cast<ptrdiff_t>(lanes),
            [](float x) { return x >= exp8::kFastMin && x <= exp8::kFastMax; }));
        for (size_t t = 0; t < targets.size(); ++t) {
            Tally &tally = mine[t];
            tally.libraryLanes += targets[t].run(in.data(), got.data(), lanes);
            tally.lanesRun += lanes;
            tally.lanesInRange += inRange;
            for (uint64_t i = 0; i < block.count; ++i) {
                if (BitsOf(got[i]) != BitsOf(want[i])) {
                    ++tally.mismatches;
                    if (tally.firstMismatches.size() < 8) {
                        tally.firstMismatches.emplace_back(BitsOf(in[i]), BitsOf(got[i]));
                    }
                }
            }
            tally.compared += block.count;
        }
    }
    std::lock_guard<std::mutex> hold(lock);
    for (size_t t = 0; t < targets.size(); ++t) {
        tallies[t].Add(mine[t]);
    }
}

// Within `tolerance` units in the last place of the double `value`.
bool Near(double value, long double exact, long double tolerance)
{
    const long double ulp = std::ldexp(1.0L, std::ilogb(value) - 52);
    return std::fabs(static_cast<long double>(value) - exact) <= tolerance * ulp;
}

// The table and the reduction constants are what exp8_constants.h says they
// are, to long double precision.
bool ConstantsHold()
{
    using namespace exp8;
    bool ok = true;
    const auto check = [&ok](bool holds, const std::string &what) {
        if (!holds) {
            std::printf("FAIL %s\n", what.c_str());
            ok = false;
        }
    };
    // exp2l and logl are within a few long double ULPs (2^-11 double ULP).
    const long double slack = 0.5L + 0x1p-8L;
    for (int j = 0; j <= kStepMask; ++j) {
        check(Near(kExp2Steps[j], std::exp2(j / 256.0L), slack), "kExp2Steps[" + std::to_string(j) + "]");
    }
    const long double ln2 = std::log(2.0L);
    check(Near(kStepsPerUnit, 256.0L / ln2, slack), "kStepsPerUnit");
    check(Near(kStep, ln2 / 256.0L, slack), "kStep");
    check(Near(kInvFactorial3, 1.0L / 6.0L, slack), "kInvFactorial3");
    check(sizeof kExp2Steps / sizeof kExp2Steps[0] == 1u << kStepBits, "kExp2Steps: one entry per step");
    return ok;
}

// For x in [kFastMin, 0), e^x never lies within the margin above a power of
// two 2^m, where the float below 2^m is only 0.5 ULP + (e^x - 2^m) away: the
// closest are the first floats above m ln2.
bool NoResultJustAboveAPowerOfTwo()
{
    bool ok = true;
    const long double ln2 = std::log(2.0L);
    for (int m = -126; m < 0; ++m) {
        const long double power = m * ln2;
        float x = static_cast<float>(power);
        while (static_cast<long double>(x) <= power) {
            x = std::nextafter(x, 0.0f);
        }
        if (x < exp8::kFastMin) {
            continue;
        }
        const long double ulp = std::ldexp(1.0L, m - 23);
        const long double above = (std::exp(static_cast<long double>(x)) - std::ldexp(1.0L, m)) / ulp;
        if (above < std::ldexp(1.0L, -exp8::kMarginLog2)) {
            std::printf("FAIL e^%a lies %Lg ULP above 2^%d\n", static_cast<double>(x), above, m);
            ok = false;
        }
    }
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    uint64_t sample = 0;
    if (argc == 3 && std::strcmp(argv[1], "--sample") == 0) {
        sample = std::strtoull(argv[2], nullptr, 0);
    }
    if (!(argc == 1 || sample > 0)) {
        std::fprintf(stderr, "usage: %s [--sample N]\n", argv[0]);
        return 2;
    }

    bool ok = ConstantsHold();
    ok = NoResultJustAboveAPowerOfTwo() && ok;

    std::vector<Target> targets{{"paired", test::PairedExpExact}};
#if MV_TEST_AVX2
    if (__builtin_cpu_supports("avx2")) {
        targets.push_back({"avx2", test::Avx2ExpExact});
        targets.push_back({"avx2x2", test::Avx2GroupExpExact});
    }
#endif
#if MV_TEST_AVX512
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
        __builtin_cpu_supports("avx512vl")) {
        targets.push_back({"avx512", test::Avx512GroupExpExact});
    }
#endif

    std::vector<Patterns> sets;
    if (sample == 0) {
        sets.push_back({0x00000000u, 0xFFFFFFFFu, 1});
    } else {
        const uint64_t minus16 = BitsOf(-16.0f);
        const uint64_t minusTiny = BitsOf(-0x1p-26f);
        sets.push_back({0x00000000u, minusTiny - 1, sample});
        sets.push_back({minusTiny, minus16, 1});
        sets.push_back({minus16 + 1, 0xFF800000u, sample});
        sets.push_back({0xFF800001u, 0xFFFFFFFFu, 1});
    }
    const std::vector<Block> blocks = Blocks(sets);

    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<Tally> tallies(targets.size());
    std::atomic<size_t> next{0};
    std::mutex lock;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; ++i) {
        pool.emplace_back(Sweep, std::cref(blocks), std::cref(targets), std::ref(next), std::ref(tallies),
                          std::ref(lock));
    }
    for (std::thread &thread : pool) {
        thread.join();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    for (size_t t = 0; t < targets.size(); ++t) {
        const Tally &tally = tallies[t];
        const double nearShare = static_cast<double>(tally.NearMidpointLanes()) /
                                 static_cast<double>(std::max<uint64_t>(tally.lanesInRange, 1));
        std::printf("%-7s %" PRIu64 " patterns, %" PRIu64 " differ from std::exp; %.3f%% of all lanes and %.3f%% of "
                    "those in [%g, %g] from the C library\n",
                    targets[t].name, tally.compared, tally.mismatches,
                    100.0 * static_cast<double>(tally.libraryLanes) / static_cast<double>(tally.lanesRun),
                    100.0 * nearShare, static_cast<double>(exp8::kFastMin), static_cast<double>(exp8::kFastMax));
        for (const auto &mismatch : tally.firstMismatches) {
            const float x = FloatOf(mismatch.first);
            std::printf("  x = %s (%a): %a, std::exp %a\n", Hex(mismatch.first).c_str(), static_cast<double>(x),
                        static_cast<double>(FloatOf(mismatch.second)), static_cast<double>(std::exp(x)));
        }
        ok = ok && tally.mismatches == 0 && tally.compared > 0;
        // A window of 2 x 2^-kMarginLog2 ULP around each midpoint holds about
        // that share of the in-range lanes; twice as many would mean the fast
        // path gives up on lanes it should serve.
        const double window = 2.0 * std::ldexp(1.0, -exp8::kMarginLog2);
        if (!(tally.lanesInRange > 0 && nearShare <= 2.0 * window)) {
            std::printf("FAIL %s: the fast path serves too few lanes\n", targets[t].name);
            ok = false;
        }
    }
    std::printf("%zu blocks on %u threads in %.1f s\n", blocks.size(), threads, seconds);
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
