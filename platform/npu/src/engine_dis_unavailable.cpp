// Builds without OpenCV have no dis engine: models naming it do not load.
#include "engines.h"

namespace npu_host {

bool DisEngineAvailable(std::string *why)
{
    *why = "this build has none (it needs OpenCV)";
    return false;
}

bool RunDisEngine(const std::string &, const std::vector<TensorView> &, const std::vector<TensorView> &,
                  std::string &error)
{
    error = "dis: this build has no OpenCV";
    return false;
}

} // namespace npu_host
