// The picture and video decoders under OpenCV write their warnings and
// errors straight to standard error, where they would come before the
// tool's own one line. This keeps them off the terminal, and hands what a
// picture decoder says to the tool, which judges the frame by it.
#ifndef MV_TOOLS_DECODER_MESSAGES_H
#define MV_TOOLS_DECODER_MESSAGES_H

#include <string>
#include <vector>

namespace mvtool {

// Silences OpenCV's own log and FFmpeg's (through OpenCV's
// OPENCV_FFMPEG_LOGLEVEL, unless the user set it). Call before the first
// video is opened.
void SilenceDecoderLogs();

// While the object lives, whatever the process writes to file descriptor 2
// goes to an anonymous file instead: libpng, libjpeg and libtiff write
// there, with no hook OpenCV passes on. Meant to wrap one decoder call on
// the thread that prints, while nothing else prints; when the capture
// cannot be set up, the messages go to standard error as before.
class DecoderMessages {
public:
    DecoderMessages();
    ~DecoderMessages();   // standard error back where it was
    DecoderMessages(const DecoderMessages &) = delete;
    DecoderMessages &operator=(const DecoderMessages &) = delete;

    // Ends the capture: the lines written meanwhile (the first 64 KiB of
    // them), empty ones left out.
    std::vector<std::string> Take();

private:
    void Restore();
    int saved_ = -1;     // the real standard error
    int captured_ = -1;  // the anonymous file
};

// The first of `lines`, and how many more there were: "first (and 2 more
// messages)".
std::string FirstMessage(const std::vector<std::string> &lines);

} // namespace mvtool

#endif
