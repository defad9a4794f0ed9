// Text the tool prints that holds names it did not choose: file names, a
// decoder's words, values from the command line.
#ifndef MV_TOOLS_TERMINAL_TEXT_H
#define MV_TOOLS_TERMINAL_TEXT_H

#include <string>

namespace mvtool {

// `text` with every byte a terminal could act on written out instead: line
// breaks and tabs as \n, \r, \t, other control characters (escape, the C1
// controls of UTF-8 among them) and bytes that are not UTF-8 as \xHH. So a
// file name can neither break the tool's one line nor move the cursor or
// recolour the terminal. Printable ASCII and well-formed UTF-8 stay as
// they are.
std::string Printable(const std::string &text);

} // namespace mvtool

#endif
