// Whether a picture file runs to its end. Decoders fill what a cut file
// lacks with gray, and the JPEG decoder only warns about it; a frame like
// that would give a flow of half a picture, so the tool checks the end
// itself.
#ifndef MV_TOOLS_PICTURE_END_H
#define MV_TOOLS_PICTURE_END_H

#include <string>

namespace mvtool {

enum class PictureFormat { Png, Jpeg, Other };

// What the file's signature says it is.
PictureFormat PictureFormatOf(const std::string &path);

// False with `reason` set when a PNG's chunks stop before its IEND chunk or
// a JPEG's data before its end-of-image marker. Other formats, and files
// too damaged to walk, are left to the decoder.
bool CheckPictureEnd(const std::string &path, PictureFormat format, std::string *reason);

} // namespace mvtool

#endif
