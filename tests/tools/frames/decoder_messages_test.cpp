/*
 * Checks that DecoderMessages collects what is written to standard error while it is active, and
 * that the stream then goes back to where it pointed before. Each capture runs inside a
 * StderrToFile, whose file stands in for the terminal, so the tests can see both what was taken
 * and what got through.
 */
#include "frames/decoder_messages.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/scratch_dir.h"

namespace mvtool {
namespace {

// Points file descriptor 2 at a file for the life of the object, so a test
// sees what reached "the terminal".
class StderrToFile {
public:
    explicit StderrToFile(const std::string &path)
    {
        // Text still buffered belongs to the old target, so it has to go out before the descriptor
        // is switched; the destructor flushes first for the same reason.
        std::fflush(stderr);
        // The duplicate keeps the old target open, since dup2 below closes descriptor 2 before
        // reusing it.
        saved_ = dup(STDERR_FILENO);
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(file, STDERR_FILENO);
        close(file);
    }
    ~StderrToFile()
    {
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

TEST(DecoderMessages, WhatIsWrittenMeanwhileIsTakenNotShown)
{
    const std::string terminal = mvtool_test::FreshScratchDir() + "/terminal";
    std::vector<std::string> lines;
    {
        const StderrToFile redirected(terminal);
        std::fprintf(stderr, "before\n");
        {
            DecoderMessages capture;
            // Three routes to the same descriptor: stdio, iostream and a direct write. Replacing
            // the buffer of std::cerr alone would miss the other two.
            std::fprintf(stderr, "libpng warning: iCCP: known incorrect sRGB profile\n");
            std::cerr << "imread_('x'): can't read header" << std::endl;
            (void)!write(STDERR_FILENO, "\n\nCorrupt JPEG data: premature end of data segment\r\n", 52);
            std::fprintf(stderr, "no line break at the end");
            // Take ends the capture itself: "after" reaches the terminal although the object still
            // exists.
            lines = capture.Take();
            std::fprintf(stderr, "after\n");
        }
        std::fprintf(stderr, "later\n");
    }
    // Blank lines and the carriage return are gone, and the last line counts even without a line
    // break.
    EXPECT_EQ(lines, (std::vector<std::string>{"libpng warning: iCCP: known incorrect sRGB profile",
                                               "imread_('x'): can't read header",
                                               "Corrupt JPEG data: premature end of data segment",
                                               "no line break at the end"}));
    EXPECT_EQ(mvtool_test::ReadText(terminal), "before\nafter\nlater\n");
}

TEST(DecoderMessages, NothingWrittenIsNothingTaken)
{
    const std::string terminal = mvtool_test::FreshScratchDir() + "/terminal";
    const StderrToFile redirected(terminal);
    {
        DecoderMessages capture;
        EXPECT_TRUE(capture.Take().empty());
        // A second Take finds nothing and is no error.
        EXPECT_TRUE(capture.Take().empty());
    }
    {
        DecoderMessages dropped;   // never taken: still put back
        std::fprintf(stderr, "dropped\n");
    }
    std::fprintf(stderr, "shown\n");
    std::fflush(stderr);
    EXPECT_EQ(mvtool_test::ReadText(terminal), "shown\n");
}

TEST(DecoderMessages, FirstMessageCountsTheRest)
{
    EXPECT_EQ(FirstMessage({}), "");
    EXPECT_EQ(FirstMessage({"one"}), "one");
    EXPECT_EQ(FirstMessage({"one", "two"}), "one (and 1 more message)");
    EXPECT_EQ(FirstMessage({"one", "two", "three"}), "one (and 2 more messages)");
}

} // namespace
} // namespace mvtool
