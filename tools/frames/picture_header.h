// The pixel size a picture file declares, read from its header alone, so an
// oversized picture can be refused before a decoder allocates for it.
#ifndef MV_TOOLS_PICTURE_HEADER_H
#define MV_TOOLS_PICTURE_HEADER_H

#include <cstdint>
#include <string>

namespace mvtool {

struct DeclaredSize {
    int64_t width = 0;
    int64_t height = 0;
};

// The size in the header of a PNG, JPEG, BMP or PNM (PBM, PGM, PPM) file.
// False when the file is none of these or its header is cut short; the
// decoder then judges the file, under OpenCV's own pixel limit (2^30 unless
// OPENCV_IO_MAX_IMAGE_PIXELS says otherwise when the library loads), and
// the frame loader checks the size it decodes to.
bool ReadDeclaredSize(const std::string &path, DeclaredSize *size);

} // namespace mvtool

#endif
