// A fresh folder in the build tree's scratch space for one test.
#ifndef MV_TESTS_TOOLS_SCRATCH_DIR_H
#define MV_TESTS_TOOLS_SCRATCH_DIR_H

#include <string>

namespace mvtool_test {

// MV_TOOL_SCRATCH/<suite>.<test>, emptied, for the running GoogleTest case;
// removed again when the case passes.
std::string FreshScratchDir();

} // namespace mvtool_test

#endif
