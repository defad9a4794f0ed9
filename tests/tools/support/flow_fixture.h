// Flow fields made in the tests.
#ifndef MV_TESTS_TOOLS_FLOW_FIXTURE_H
#define MV_TESTS_TOOLS_FLOW_FIXTURE_H

#include "flow/flow_field.h"

namespace mvtool_test {

// width x height vectors, all (u, v).
inline mvtool::Flow ConstantFlow(int width, int height, float u, float v)
{
    mvtool::Flow flow;
    flow.width = width;
    flow.height = height;
    flow.planes.assign(flow.Pixels(), u);
    flow.planes.insert(flow.planes.end(), flow.Pixels(), v);
    return flow;
}

} // namespace mvtool_test

#endif
