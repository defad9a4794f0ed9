/*
 * Makes text fit for one terminal line in a single pass. Printable copies plain ASCII itself, asks
 * PrintableSequence about bytes from 0x80 up, and hands whatever that refuses to Escaped, one byte
 * at a time.
 */
#include "cli/terminal_text.h"

#include <cstdint>
#include <cstdio>

namespace mvtool {
namespace {

std::string Escaped(unsigned char byte)
{
    switch (byte) {
        case '\n': return "\\n";
        case '\r': return "\\r";
        case '\t': return "\\t";
        default: {
            // Backslash, x, two hex digits and the closing null fill the five bytes exactly.
            char text[5];
            std::snprintf(text, sizeof(text), "\\x%02x", byte);
            return text;
        }
    }
}

// The length of the well-formed UTF-8 sequence of a printable character at
// `at`, or 0: a stray continuation byte, a sequence cut short, an overlong
// form, a surrogate, a code point past U+10FFFF or a C1 control.
size_t PrintableSequence(const std::string &text, size_t at)
{
    const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    uint32_t point = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07u;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
        point = point << 6 | (byte(at + i) & 0x3Fu);
    }
    // Indexed by length: the smallest code point that needs that many bytes. E0 9F BF decodes to
    // 0x7FF, below the 0x800 of three bytes, and is refused as overlong.
    const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool wellFormed = point >= smallest[length] && point <= 0x10FFFF && (point < 0xD800 || point > 0xDFFF);
    // C2 9B is valid UTF-8 for U+009B, which a terminal may take as the start of a control
    // sequence, so it comes out as \xc2\x9b.
    const bool control = point >= 0x80 && point <= 0x9F;
    return wellFormed && !control ? length : 0;
}

} // namespace

std::string Printable(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        // Delete (0x7F) is left out and gets escaped. A backslash passes unchanged, so the result
        // cannot be turned back into the original with certainty.
        if (byte >= 0x20 && byte < 0x7F) {
            out += text[at++];
            continue;
        }
        const size_t sequence = byte >= 0x80 ? PrintableSequence(text, at) : 0;
        if (sequence > 0) {
            out.append(text, at, sequence);
            at += sequence;
        } else {
            out += Escaped(byte);
            ++at;
        }
    }
    return out;
}

} // namespace mvtool
