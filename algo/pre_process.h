// PreProcess: hands an FOV frame to its input tensor unchanged.
#ifndef MV_PRE_PROCESS_H
#define MV_PRE_PROCESS_H

#include "include/motion_vector.h"

namespace MotionVector {

class PreProcess {
public:
    int Create() { return 0; }
    void Destory() {}
    // Copies the 768 x 576 x 3 bytes of frame `index` to `destination`, which
    // holds at least that many. 0 copied (or the copy failure logged), -1 the
    // frame is not 768 x 576.
    int PreProcessMain(const MVFovParamIn &paramIn, unsigned char *destination, int index);
};

} // namespace MotionVector

#endif
