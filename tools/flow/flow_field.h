// A flow as the library returns it.
#ifndef MV_TOOLS_FLOW_FIELD_H
#define MV_TOOLS_FLOW_FIELD_H

#include <cstddef>
#include <vector>

namespace mvtool {

// Two planes of width x height floats: horizontal, then vertical displacement.
struct Flow {
    int width = 0;
    int height = 0;
    std::vector<float> planes;

    size_t Pixels() const { return static_cast<size_t>(width) * static_cast<size_t>(height); }
    const float *U() const { return planes.data(); }
    const float *V() const { return planes.data() + Pixels(); }
};

} // namespace mvtool

#endif
