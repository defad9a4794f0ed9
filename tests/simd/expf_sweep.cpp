// Hashes the bits of expf over a range of float bit patterns, one FNV-1a
// hash per block of 65536 inputs, and writes the hashes to a file. Run it in
// two builds (natively and under qemu-user) and compare the files with cmp;
// "dump" writes every result of a (small) range instead, to find the inputs
// of a differing block.
//
//   mv_expf_sweep hash LO HI OUT     e.g. hash 0x80000000 0xC2200000 (-0 .. -40)
//   mv_expf_sweep dump LO HI OUT
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/support/float_bits.h"

namespace {

using mv_test::BitsOf;
using mv_test::FloatOf;

uint32_t ExpBits(uint32_t inputBits)
{
    volatile float x = FloatOf(inputBits);  // computed at run time by libm
    return BitsOf(std::exp(static_cast<float>(x)));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5 || (std::strcmp(argv[1], "hash") != 0 && std::strcmp(argv[1], "dump") != 0)) {
        std::fprintf(stderr, "usage: %s hash|dump LO HI OUT\n", argv[0]);
        return 2;
    }
    const uint64_t lo = std::strtoull(argv[2], nullptr, 0);
    const uint64_t hi = std::strtoull(argv[3], nullptr, 0);
    if (lo > hi || hi > 0xFFFFFFFFull) {
        std::fprintf(stderr, "LO and HI are bit patterns with LO <= HI\n");
        return 2;
    }
    std::FILE *out = std::fopen(argv[4], "wb");
    if (out == nullptr) {
        std::perror(argv[4]);
        return 1;
    }
    const bool dump = std::strcmp(argv[1], "dump") == 0;
    const uint64_t block = 1u << 16;
    std::vector<uint64_t> hashes;
    uint64_t hash = 1469598103934665603ull;
    for (uint64_t bits = lo; bits <= hi; ++bits) {
        const uint32_t result = ExpBits(static_cast<uint32_t>(bits));
        if (dump) {
            std::fwrite(&result, sizeof result, 1, out);
            continue;
        }
        hash = (hash ^ result) * 1099511628211ull;
        if ((bits - lo + 1) % block == 0 || bits == hi) {
            hashes.push_back(hash);
            hash = 1469598103934665603ull;
        }
    }
    if (!dump) {
        std::fwrite(hashes.data(), sizeof(uint64_t), hashes.size(), out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
