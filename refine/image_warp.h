// Bilinear warping of an image by a flow; declared with MvRefine.
#ifndef MV_REFINE_IMAGE_WARP_H
#define MV_REFINE_IMAGE_WARP_H

#include "refine/mv_refine.h"

#endif
