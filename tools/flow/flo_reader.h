// Reading Middlebury .flo files (the layout is in flo_writer.h), refusing
// anything that is not a complete flow of a sensible size.
#ifndef MV_TOOLS_FLO_READER_H
#define MV_TOOLS_FLO_READER_H

#include <cstdint>
#include <string>

#include "flow/flow_field.h"

namespace mvtool {

// The most vectors a .flo file may hold: the frame limit, since a flow is
// compared with or fed in for a frame.
constexpr int64_t MAX_FLO_PIXELS = 64 * 1000 * 1000;

// Reads `path` into two planes. False with `error` set (naming the file) when
// it is missing or a directory, does not start with the .flo tag, declares a
// width or height below 1 or more than MAX_FLO_PIXELS vectors, or is not
// exactly as long as its header says (cut short or with bytes after the flow).
// The size is checked against the header and the file system before anything
// is allocated for the vectors.
bool ReadFlo(const std::string &path, Flow *flow, std::string *error);

} // namespace mvtool

#endif
