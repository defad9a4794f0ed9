#include "frames/natural_order.h"

namespace mvtool {
namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The end of the run of digits that starts at `begin`.
size_t DigitRunEnd(const std::string &text, size_t begin)
{
    size_t end = begin;
    while (end < text.size() && IsDigit(text[end])) {
        ++end;
    }
    return end;
}

// The first position of the run [begin, end) that is not a leading zero; the
// last digit stays, so "000" has the value 0 written with one digit.
size_t SkipLeadingZeros(const std::string &text, size_t begin, size_t end)
{
    while (begin + 1 < end && text[begin] == '0') {
        ++begin;
    }
    return begin;
}

} // namespace

bool NaturalLess(const std::string &a, const std::string &b)
{
    size_t i = 0;
    size_t j = 0;
    int zerosOrder = 0;   // < 0: a has fewer leading zeros at the first run where they differ
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            const size_t endA = DigitRunEnd(a, i);
            const size_t endB = DigitRunEnd(b, j);
            const size_t valueA = SkipLeadingZeros(a, i, endA);
            const size_t valueB = SkipLeadingZeros(b, j, endB);
            // Without leading zeros, the longer run is the larger number.
            if (endA - valueA != endB - valueB) {
                return endA - valueA < endB - valueB;
            }
            const int digits = a.compare(valueA, endA - valueA, b, valueB, endB - valueB);
            if (digits != 0) {
                return digits < 0;
            }
            if (zerosOrder == 0 && endA - i != endB - j) {
                zerosOrder = endA - i < endB - j ? -1 : 1;
            }
            i = endA;
            j = endB;
            continue;
        }
        const unsigned char byteA = static_cast<unsigned char>(a[i]);
        const unsigned char byteB = static_cast<unsigned char>(b[j]);
        if (byteA != byteB) {
            return byteA < byteB;
        }
        ++i;
        ++j;
    }
    const bool endedA = i == a.size();
    const bool endedB = j == b.size();
    if (endedA != endedB) {
        return endedA;
    }
    return zerosOrder < 0;
}

} // namespace mvtool
