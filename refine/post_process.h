// Turns the FOV network's flow into the host's flow: copied unchanged or
// refined against the luminance of both frames, as the record's flowMode asks.
#ifndef MV_REFINE_POST_PROCESS_H
#define MV_REFINE_POST_PROCESS_H

#include <cstdint>

#include "include/motion_vector.h"
#include "refine/mv_refine.h"

namespace MotionVector {

class PostProcess {
public:
    // The workspace is always 576 rows of 768 columns, the only size the
    // refinement's sweep handles. Throws std::bad_alloc when it cannot be had.
    PostProcess(int width, int height);
    ~PostProcess() = default;
    PostProcess(const PostProcess &) = delete;
    PostProcess &operator=(const PostProcess &) = delete;

    int Create();
    void Destroy();
    // flow: the network's output, two planes of 768 x 576 floats (u, then v).
    // 0, also when the record leaves nothing to write (an Error line says
    // so); -1 when the refinement could not run (MvRefine::Process), and then
    // neither the flow buffer nor the geometry fields are written.
    int PostProcessMain(float *flow, MVFovParamIn const &paramIn, MVFovParamOut &paramOut);

    int height;
    int width;
    int flowWidth;
    int flowHeight;
    MvRefine mvRefine;

private:
    // The luminance of one frame into a plane of the workspace.
    void Luminance(MvGrayIm &plane, const uint8_t *pixels);
    // The flow's geometry (768, 576, 2) into the host's record.
    void WriteGeometry(MVFovParamOut &paramOut) const;
};

} // namespace MotionVector

#endif
