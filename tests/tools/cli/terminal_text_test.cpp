#include "cli/terminal_text.h"

#include <gtest/gtest.h>

namespace mvtool {
namespace {

TEST(TerminalText, ControlsAndMalformedBytesAreWrittenOut)
{
    struct Case {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"frames/f 1.png", "frames/f 1.png"},
        {"a\nb", "a\\nb"},
        {"a\r\tb", "a\\r\\tb"},
        {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},   // colour
        {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},        // window title, bell
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"del\x7f", "del\\x7f"},
        // Well-formed UTF-8 stays: two, three and four bytes.
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x9e", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x9e"},
        // U+009B, the one-character CSI, encoded in UTF-8; and as a raw byte.
        {"a\xc2\x9b" "2J", "a\\xc2\\x9b2J"},
        {"a\x9b" "2J", "a\\x9b2J"},
        // Not UTF-8: a stray continuation, a cut sequence, an overlong slash,
        // a surrogate, a code point past U+10FFFF, a byte no sequence starts with.
        {"\x80x", "\\x80x"},
        {"\xe2\x82", "\\xe2\\x82"},
        {"\xc0\xaf", "\\xc0\\xaf"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"\xff", "\\xff"},
        {"", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Printable(c.text), c.shown) << c.shown;
    }
}

} // namespace
} // namespace mvtool
