/*
 * Redirects file descriptor 2 to an in-memory file around a decoder call and returns what was
 * written there as lines. The constructor starts the capture, and Take reads the text and ends it;
 * the destructor ends it if Take was not called. All of them finish through Restore, which the two
 * descriptors, -1 when not held, make harmless to repeat.
 */
#include "frames/decoder_messages.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <opencv2/core/utils/logger.hpp>

namespace mvtool {

void SilenceDecoderLogs()
{
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    // OpenCV reads it when it first opens a video: -8 is AV_LOG_QUIET.
    setenv("OPENCV_FFMPEG_LOGLEVEL", "-8", 0);
}

DecoderMessages::DecoderMessages()
{
    // Text buffered before the capture must reach the real standard error now, or it would be
    // flushed into the file and taken for a decoder message.
    std::fflush(stderr);
    std::cerr.flush();
    captured_ = memfd_create("decoder-messages", MFD_CLOEXEC);
    // The copy is numbered 3 or higher, so it cannot land on a standard descriptor that happens to
    // be closed.
    saved_ = captured_ < 0 ? -1 : fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved_ < 0 || dup2(captured_, STDERR_FILENO) < 0) {
        Restore();
    }
}

DecoderMessages::~DecoderMessages()
{
    Restore();
}

void DecoderMessages::Restore()
{
    if (saved_ >= 0) {
        // Flushed while descriptor 2 still points at the file; after dup2 the leftover text would
        // appear on the terminal.
        std::fflush(stderr);
        std::cerr.flush();
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }
    if (captured_ >= 0) {
        close(captured_);
        captured_ = -1;
    }
}

std::vector<std::string> DecoderMessages::Take()
{
    constexpr size_t MOST_BYTES = 64 * 1024;
    std::string text;
    if (captured_ >= 0) {
        std::fflush(stderr);
        std::cerr.flush();
        char buffer[4096];
        while (text.size() < MOST_BYTES) {
            // Descriptor 2 shares its file offset with captured_, and writing has left it at the
            // end. pread takes its own offset, here the bytes gathered so far, so reading starts
            // at 0 without a seek.
            const ssize_t got = pread(captured_, buffer, sizeof(buffer), static_cast<off_t>(text.size()));
            if (got <= 0) {
                break;
            }
            text.append(buffer, static_cast<size_t>(got));
        }
    }
    Restore();
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
        // For "a\r\n\nb" start goes 0, 3, 4, 6: "a" loses its carriage return, the empty line is
        // dropped, and "b" counts without a final newline.
        start = end + 1;
    }
    return lines;
}

std::string FirstMessage(const std::vector<std::string> &lines)
{
    if (lines.empty()) {
        return "";
    }
    const size_t more = lines.size() - 1;
    if (more == 0) {
        return lines.front();
    }
    return lines.front() + " (and " + std::to_string(more) + (more == 1 ? " more message)" : " more messages)");
}

} // namespace mvtool
