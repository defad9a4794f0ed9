/*
 * Checks the way from a file on disk to the bytes a model takes. LoadFrame decodes a picture, or
 * with a RawLayout reads bare samples, into a cv::Mat that holds colour blue first.
 * ConvertForModel turns that into the model's size, channel count and red-first order, scaling
 * only when told to. Much of the file is about refusals: wrong lengths, too many pixels, cut or
 * damaged data, and sizes that do not match. Error texts are compared closely because they are
 * what a caller gets to show.
 */
#include "frames/frame_loader.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "support/damaged_pictures.h"
#include "support/files.h"
#include "support/png_fixture.h"
#include "support/scratch_dir.h"

namespace mvtool {
namespace {

using mvtool_test::WriteBytes;

// A BGR picture of the given size: left half pure red, right half pure blue,
// top-left pixel pure green (each in OpenCV's blue-green-red order).
cv::Mat RedBluePicture(int width, int height)
{
    cv::Mat picture(height, width, CV_8UC3, cv::Scalar(0, 0, 255));
    // The right half takes width - width / 2 columns, so an odd width is covered too: of 5
    // columns, 2 stay red and 3 turn blue.
    picture(cv::Rect(width / 2, 0, width - width / 2, height)).setTo(cv::Scalar(255, 0, 0));
    picture.at<cv::Vec3b>(0, 0) = cv::Vec3b(0, 255, 0);
    return picture;
}

// Passing a layout makes LoadFrame read raw samples instead of decoding a picture; this one serves
// where the layout's own values do not matter.
const RawLayout kSmallRaw{16, 8, RawFormat::Rgb};

std::vector<uint8_t> RgbAt(const std::vector<uint8_t> &bytes, int width, int x, int y)
{
    // Rows are packed without padding, three bytes a pixel: at width 768, x = 100 and y = 300 give
    // (230400 + 100) * 3 = 691500. The cast comes first so that the product is worked out in
    // size_t.
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return {bytes[i], bytes[i + 1], bytes[i + 2]};
}

TEST(FrameLoader, ModelGeometry)
{
    // Tests below write these sizes out as plain numbers, so a change of geometry has to be
    // carried through them as well.
    EXPECT_EQ(GeometryOf(Model::Fov).width, 768);
    EXPECT_EQ(GeometryOf(Model::Fov).height, 576);
    EXPECT_EQ(GeometryOf(Model::Fov).channels, 3);
    EXPECT_EQ(GeometryOf(Model::Qbhd).width, 1472);
    EXPECT_EQ(GeometryOf(Model::Qbhd).height, 1120);
    EXPECT_EQ(GeometryOf(Model::Qbhd).channels, 1);
}

TEST(FrameLoader, PictureFilesBecomeRedFirstFovFrames)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    struct Case {
        const char *name;
        int tolerance;   // JPEG is lossy
    };
    for (const Case &c : {Case{"frame.png", 0}, Case{"frame.ppm", 0}, Case{"frame.jpg", 12}}) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        ASSERT_TRUE(cv::imwrite(path, RedBluePicture(768, 576)));
        cv::Mat frame;
        std::string error;
        // A null layout means the file is a picture to be decoded.
        ASSERT_TRUE(LoadFrame(path, nullptr, &frame, &error)) << error;
        std::vector<uint8_t> bytes;
        // Starts at the opposite of what is expected, so the check below shows that the call
        // really sets it.
        bool resized = true;
        ASSERT_TRUE(ConvertForModel(frame, Model::Fov, false, &bytes, &resized, &error)) << error;
        EXPECT_FALSE(resized);
        ASSERT_EQ(bytes.size(), 768u * 576u * 3u);
        // Both points lie well away from the colour edge at x = 384, where JPEG smears red and
        // blue into each other.
        const std::vector<uint8_t> red = RgbAt(bytes, 768, 100, 300);
        const std::vector<uint8_t> blue = RgbAt(bytes, 768, 700, 300);
        EXPECT_NEAR(red[0], 255, c.tolerance);
        EXPECT_NEAR(red[1], 0, c.tolerance);
        EXPECT_NEAR(red[2], 0, c.tolerance);
        EXPECT_NEAR(blue[0], 0, c.tolerance);
        EXPECT_NEAR(blue[1], 0, c.tolerance);
        EXPECT_NEAR(blue[2], 255, c.tolerance);
        // A single green pixel does not survive JPEG, which compresses 8x8 blocks, so the corner
        // is checked in the lossless formats alone.
        if (c.tolerance == 0) {
            EXPECT_EQ(RgbAt(bytes, 768, 0, 0), (std::vector<uint8_t>{0, 255, 0}));
        }
    }
}

TEST(FrameLoader, QbhdFramesAreGrayWithColourWeights)
{
    cv::Mat picture(1120, 1472, CV_8UC3, cv::Scalar(0, 0, 255));           // red
    picture(cv::Rect(0, 0, 1472, 560)).setTo(cv::Scalar(100, 100, 100));  // gray 100 on top
    std::vector<uint8_t> bytes;
    bool resized = true;
    std::string error;
    ASSERT_TRUE(ConvertForModel(picture, Model::Qbhd, false, &bytes, &resized, &error)) << error;
    EXPECT_FALSE(resized);
    ASSERT_EQ(bytes.size(), 1472u * 1120u);
    // Equal samples give the same gray whatever the weights, since these add up to 1; the red half
    // below is what tells the weights apart.
    EXPECT_EQ(bytes[0], 100);
    // Red weighs 0.299: 76. Reading the samples in the wrong order would give
    // blue's weight (0.114: 29).
    EXPECT_EQ(bytes[1119u * 1472u], 76);
}

TEST(FrameLoader, RawRgbFramePassesThroughUnchanged)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    std::vector<uint8_t> raw(768u * 576u * 3u);
    for (size_t i = 0; i < raw.size(); ++i) {
        // A row is 768 * 3 = 2304 bytes, and 2304 * 7 is a multiple of 256, so i * 7 alone would
        // make all rows equal. Adding the row number makes neighbouring rows differ, and a shift
        // by a row shows up.
        raw[i] = static_cast<uint8_t>((i * 7 + i / 2304) & 0xFF);
    }
    WriteBytes(dir + "/a.rgb", raw);
    const RawLayout layout{768, 576, RawFormat::Rgb};
    cv::Mat frame;
    std::string error;
    ASSERT_TRUE(LoadFrame(dir + "/a.rgb", &layout, &frame, &error)) << error;
    EXPECT_EQ(frame.type(), CV_8UC3);
    std::vector<uint8_t> bytes;
    bool resized = true;
    ASSERT_TRUE(ConvertForModel(frame, Model::Fov, false, &bytes, &resized, &error)) << error;
    // Raw RGB is red first, while ConvertForModel expects a blue-first cv::Mat. The bytes come out
    // unchanged because LoadFrame swaps the channels on the way in and the conversion swaps them
    // back.
    EXPECT_EQ(bytes, raw);
}

TEST(FrameLoader, RawGrayFrameForBothModels)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    std::vector<uint8_t> raw(1472u * 1120u);
    for (size_t i = 0; i < raw.size(); ++i) {
        // The row number is added for the same reason as in the RGB test: i * 13 alone would
        // repeat every four rows, as 4 * 1472 * 13 is a multiple of 256.
        raw[i] = static_cast<uint8_t>((i * 13 + i / 1472) & 0xFF);
    }
    WriteBytes(dir + "/a.gray", raw);
    const RawLayout layout{1472, 1120, RawFormat::Gray};
    cv::Mat frame;
    std::string error;
    ASSERT_TRUE(LoadFrame(dir + "/a.gray", &layout, &frame, &error)) << error;
    EXPECT_EQ(frame.type(), CV_8UC1);
    std::vector<uint8_t> bytes;
    bool resized = true;
    ASSERT_TRUE(ConvertForModel(frame, Model::Qbhd, false, &bytes, &resized, &error)) << error;
    EXPECT_EQ(bytes, raw);

    // A gray frame for the colour model repeats each sample three times.
    const cv::Mat small = frame(cv::Rect(0, 0, 768, 576)).clone();
    // The clone matters: a cropped view keeps the 1472-byte row step of the full frame, and
    // indexing its data as packed rows of 768 would read the wrong samples.
    ASSERT_TRUE(ConvertForModel(small, Model::Fov, false, &bytes, &resized, &error)) << error;
    ASSERT_EQ(bytes.size(), 768u * 576u * 3u);
    // The first two pixels, the two on either side of the first row break, and the last one: where
    // a slip in the step or the row length would show.
    for (size_t pixel : {size_t{0}, size_t{1}, size_t{767}, size_t{768}, size_t{768 * 576 - 1}}) {
        const uint8_t expected = small.data[pixel];
        EXPECT_EQ(bytes[3 * pixel], expected);
        EXPECT_EQ(bytes[3 * pixel + 1], expected);
        EXPECT_EQ(bytes[3 * pixel + 2], expected);
    }
}

TEST(FrameLoader, RawFileOfTheWrongLengthIsAnError)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    struct Case {
        RawFormat format;
        size_t bytes;
    };
    const size_t rgb = 16 * 8 * 3;
    const size_t gray = 16 * 8;
    // One byte short, one byte over, each format given the other's length, and an empty file. For
    // 16x8, RGB takes 384 bytes and gray 128; a longer file is refused as firmly as a shorter one.
    for (const Case &c : {Case{RawFormat::Rgb, rgb - 1}, Case{RawFormat::Rgb, rgb + 1}, Case{RawFormat::Rgb, gray},
                          Case{RawFormat::Gray, rgb}, Case{RawFormat::Gray, 0}}) {
        SCOPED_TRACE(c.bytes);
        WriteBytes(dir + "/f.raw", std::vector<uint8_t>(c.bytes, 9));
        const RawLayout layout{16, 8, c.format};
        cv::Mat frame;
        std::string error;
        EXPECT_FALSE(LoadFrame(dir + "/f.raw", &layout, &frame, &error));
        const size_t expected = c.format == RawFormat::Rgb ? rgb : gray;
        EXPECT_NE(error.find("has " + std::to_string(c.bytes) + " bytes"), std::string::npos) << error;
        // The error has to give both numbers, the length found and the length the layout takes.
        EXPECT_NE(error.find("takes " + std::to_string(expected)), std::string::npos) << error;
    }
}

TEST(FrameLoader, MissingAndUndecodableFilesAreErrors)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    cv::Mat frame;
    std::string error;
    EXPECT_FALSE(LoadFrame(dir + "/absent.png", nullptr, &frame, &error));
    EXPECT_NE(error.find("no such file"), std::string::npos) << error;

    WriteBytes(dir + "/text.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'});
    // Cleared so that the text of the previous failure cannot satisfy the next check.
    error.clear();
    EXPECT_FALSE(LoadFrame(dir + "/text.png", nullptr, &frame, &error));
    EXPECT_NE(error.find("cannot decode"), std::string::npos) << error;

    // A folder is not a frame either, and is not missing.
    for (const RawLayout *raw : {static_cast<const RawLayout *>(nullptr), &kSmallRaw}) {
        error.clear();
        // The answer is the same with and without a raw layout, so the directory check applies to
        // both ways of reading.
        EXPECT_FALSE(LoadFrame(dir, raw, &frame, &error));
        EXPECT_NE(error.find(dir + ": a directory"), std::string::npos) << error;
    }
}

// Headers of each checked format declaring more pixels than a frame may have.
// The loader refuses them before decoding, so no file needs the pixels.
TEST(FrameLoader, FramesDeclaringTooManyPixelsAreRefusedBeforeDecoding)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        const char *size;
    };
    // The comment line sits between the format mark and the size, so the header reader has to skip
    // it. 100000 * 100000 is 10^10, which does not fit 32 bits: the pixel count needs a wider
    // type.
    const std::string ppm = "P6\n# comment\n100000 100000\n255\n";
    // Here spaces separate the fields instead of line breaks. 9000x8000 is 72 million pixels, not
    // far above the limit of 64 million.
    const std::string pgm = "P5 9000 8000 255\n";
    const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0,          // SOI, a 4-byte APP0
                                       0xFF, 0xC2, 0, 11, 8, 0x27, 0x10, 0x4E, 0x20, // progressive 20000x10000
                                       1, 1, 0x11, 0};
    std::vector<uint8_t> bmp = {'B', 'M', 54, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                                0x28, 0x23, 0, 0,               // width 9000
                                0xC0, 0xE0, 0xFF, 0xFF,         // height -8000: rows top down
                                1, 0, 24, 0};
    bmp.resize(70, 0);
    const Case cases[] = {
        {"huge.png", mvtool_test::PngDeclaringSize(100000, 100000), "100000x100000"},
        {"huge.bmp", bmp, "9000x8000"},
        {"wide.png", mvtool_test::PngDeclaringSize(0x7FFFFFFF, 1), "2147483647x1"},
        {"huge.ppm", std::vector<uint8_t>(ppm.begin(), ppm.end()), "100000x100000"},
        {"huge.pgm", std::vector<uint8_t>(pgm.begin(), pgm.end()), "9000x8000"},
        {"huge.jpg", jpeg, "20000x10000"},
    };
    // The BMP's negative height has to be reported as 8000, without its sign. In wide.png a single
    // row is enough: the count of pixels is what is limited, so one long side can break it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir + "/" + c.name, c.bytes);
        cv::Mat frame;
        std::string error;
        EXPECT_FALSE(LoadFrame(dir + "/" + c.name, nullptr, &frame, &error));
        EXPECT_NE(error.find(std::string(c.size) + " pixels"), std::string::npos) << error;
        EXPECT_NE(error.find("more than a frame may have"), std::string::npos) << error;
    }
}

// A format whose header the loader does not read: the decoder's own limit
// throws, and that is an error like any other.
TEST(FrameLoader, DecoderExceptionIsAnError)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    const std::string pam = "P7\nWIDTH 100000\nHEIGHT 100000\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n";
    WriteBytes(dir + "/huge.pam", std::vector<uint8_t>(pam.begin(), pam.end()));
    cv::Mat frame;
    std::string error;
    EXPECT_FALSE(LoadFrame(dir + "/huge.pam", nullptr, &frame, &error));
    // rfind at position 0 asks whether the error starts with this text; what follows is the
    // decoder's own wording and is left open.
    EXPECT_EQ(error.rfind("cannot decode " + dir + "/huge.pam: ", 0), 0u) << error;
    // OpenCV's exception texts can contain line breaks, and the error has to stay on one line.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

TEST(FrameLoader, RealPictureAboveThePixelLimitIsRefused)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    // 72 megapixels of one gray value compress to a small file.
    const std::string path = dir + "/big.png";
    // cv::Mat takes rows first, so 8000 rows of 9000 columns are the 9000x8000 of the message.
    // Unlike the bare headers above, this is a complete picture that could be decoded.
    ASSERT_TRUE(cv::imwrite(path, cv::Mat(8000, 9000, CV_8UC1, cv::Scalar(7)), {cv::IMWRITE_PNG_COMPRESSION, 1}));
    cv::Mat frame;
    std::string error;
    EXPECT_FALSE(LoadFrame(path, nullptr, &frame, &error));
    EXPECT_NE(error.find("9000x8000 pixels"), std::string::npos) << error;
    // A refused file must leave the caller's frame empty, so it cannot be mistaken for a loaded
    // one.
    EXPECT_TRUE(frame.empty());
}

// A picture whose header the loader does not read (a TIFF) is checked
// once decoded: 64 megapixels and one more row are refused.
TEST(FrameLoader, DecodedPictureAboveThePixelLimitIsRefused)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    const std::string path = dir + "/big.tif";
    // 8001 * 8000 is 64,008,000 pixels, one row of 8000 over the limit.
    ASSERT_TRUE(cv::imwrite(path, cv::Mat(8001, 8000, CV_8UC1, cv::Scalar(7))));
    ASSERT_LT(std::filesystem::file_size(path), 4u << 20) << "the fixture should compress";
    cv::Mat frame;
    std::string error;
    EXPECT_FALSE(LoadFrame(path, nullptr, &frame, &error));
    EXPECT_EQ(error, path + " decodes to 8000x8001 pixels, more than a frame may have (64 megapixels)");
    EXPECT_TRUE(frame.empty());

    // At the limit itself it loads.
    ASSERT_TRUE(cv::imwrite(path, cv::Mat(8000, 8000, CV_8UC1, cv::Scalar(7))));
    // 8000 * 8000 is exactly 64 million, so the limit itself is still allowed.
    EXPECT_TRUE(LoadFrame(path, nullptr, &frame, &error)) << error;
    EXPECT_EQ(frame.cols, 8000);
}

// A cut or damaged picture is refused, where the decoders would fill what
// is missing with gray and at most warn; what a decoder says is in the
// error, not on the terminal. A PNG's harmless warning is no reason.
TEST(FrameLoader, CutOrDamagedPicturesAreRefused)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    const std::vector<uint8_t> png = mvtool_test::EncodedNoise(".png");
    const std::vector<uint8_t> jpeg = mvtool_test::EncodedNoise(".jpg");
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        const char *error;   // nullptr: it loads
    };
    // The last 12 bytes of a PNG are its IEND chunk: 4 of length, 4 of type, no data and 4 of
    // checksum, so no_iend.png keeps its image data and is still refused. half_ended.jpg passes
    // the check for an end marker, and just the decoder's message gives it away. bad_text.png must
    // load, so a decoder message alone is not enough for a refusal.
    const Case cases[] = {
        {"half.png", mvtool_test::FirstHalf(png), ": the file is cut short: its chunks stop before the IEND chunk"},
        {"no_iend.png", std::vector<uint8_t>(png.begin(), png.end() - 12),
         ": the file is cut short: its chunks stop before the IEND chunk"},
        {"half.jpg", mvtool_test::FirstHalf(jpeg),
         ": the file is cut short: its data stops before the end-of-image marker"},
        {"half_ended.jpg", mvtool_test::FirstHalfEnded(jpeg),
         ": its data is damaged (the decoder says: Corrupt JPEG data: premature end of data segment)"},
        {"bad_data.png", mvtool_test::ImageDataChanged(png), " as a picture: libpng error: IDAT: CRC error"},
        {"bad_text.png", mvtool_test::BadTextChunk(png), nullptr},
        {"whole.jpg", jpeg, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        WriteBytes(path, c.bytes);
        cv::Mat frame;
        std::string error;
        const bool loaded = LoadFrame(path, nullptr, &frame, &error);
        if (c.error == nullptr) {
            EXPECT_TRUE(loaded) << error;
            EXPECT_EQ(frame.cols, 256);
        } else {
            EXPECT_FALSE(loaded);
            // The whole text is compared, so nothing may be added to it or lost from it.
            EXPECT_EQ(error, "cannot decode " + path + c.error);
        }
    }
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the sanitizer with a macro of its own.
#define MV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang answers through __has_feature. The test for it is nested because a compiler without that
// feature check could not parse the call in the same condition.
#define MV_ADDRESS_SANITIZER 1
#endif
#endif

// A raw file far longer than its frame is refused by its size, not read: in a
// child whose address space leaves no room for it, the load still fails cleanly.
TEST(FrameLoader, LongRawFileIsRefusedWithoutReadingIt)
{
#ifdef MV_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
    const std::string dir = mvtool_test::FreshScratchDir();
    const std::string path = dir + "/long.rgb";
    WriteBytes(path, {});
    // 2^30 is 1073741824 bytes, against the 768 * 576 * 3 = 1327104 that the frame takes.
    std::filesystem::resize_file(path, uintmax_t{1} << 30);   // sparse: no disk used
    // The memory limit lasts for the rest of a process, so it is set in a child and the other
    // tests keep their full address space.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        long pages = 0;
        // The first number in statm is the total size of the process in pages.
        std::ifstream("/proc/self/statm") >> pages;
        // What the child already uses plus 256 MiB: plenty for a frame of about 1.3 MB, but not
        // for a buffer of 1 GiB.
        const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (256u << 20);
        const struct rlimit limit = {room, room};
        setrlimit(RLIMIT_AS, &limit);
        const RawLayout layout{768, 576, RawFormat::Rgb};
        cv::Mat frame;
        std::string error;
        bool loaded = true;
        // The exception has to be caught here. If it left this block, the child would carry on as
        // a second copy of the test program.
        try {
            loaded = LoadFrame(path, &layout, &frame, &error);
        } catch (...) {
            _exit(2);   // out of memory: the file was read
        }
        // _exit, not exit: the child must not run the parent's exit handlers or write out buffered
        // output it inherited. Status 0 means refused with the size in the error, 1 any other
        // outcome, 2 an exception.
        _exit(!loaded && error.find("has 1073741824 bytes") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status, so WIFEXITED is asked first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
#endif
}

TEST(FrameLoader, PairsOfDifferentSizesAreRejected)
{
    // The pixels are left unset, since the sizes alone are compared. cv::Mat takes height first,
    // while the message gives width first.
    const cv::Mat a(576, 768, CV_8UC3);
    const cv::Mat b(480, 640, CV_8UC3);
    std::string error;
    EXPECT_TRUE(CheckSameSize(a, a.clone(), "a.png", "a2.png", &error));
    EXPECT_FALSE(CheckSameSize(a, b, "a.png", "b.png", &error));
    EXPECT_EQ(error, "frames differ in size: a.png is 768x576, b.png is 640x480");
}

TEST(FrameLoader, OtherSizesNeedResize)
{
    struct Case {
        Model model;
        cv::Size size;
        const char *message;
    };
    // Smaller, larger, and off by a single row: 768x577 is not cropped quietly but refused like
    // the rest.
    const Case cases[] = {
        {Model::Fov, {640, 480}, "frame is 640x480, the fov model takes 768x576 (--resize scales it)"},
        {Model::Fov, {1472, 1120}, "frame is 1472x1120, the fov model takes 768x576 (--resize scales it)"},
        {Model::Qbhd, {768, 576}, "frame is 768x576, the qbhd model takes 1472x1120 (--resize scales it)"},
        {Model::Fov, {768, 577}, "frame is 768x577, the fov model takes 768x576 (--resize scales it)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // Unlike rows and columns, cv::Size is width first, so the table's numbers match the
        // messages.
        const cv::Mat frame(c.size, CV_8UC3, cv::Scalar(30, 20, 10));
        std::vector<uint8_t> bytes;
        bool resized = false;
        std::string error;
        EXPECT_FALSE(ConvertForModel(frame, c.model, false, &bytes, &resized, &error));
        EXPECT_EQ(error, c.message);

        // The same frame with resizing allowed: what was an error now succeeds, and the flag
        // reports the scaling.
        ASSERT_TRUE(ConvertForModel(frame, c.model, true, &bytes, &resized, &error)) << error;
        EXPECT_TRUE(resized);
        const ModelGeometry geometry = GeometryOf(c.model);
        // Shows that the output has the model's size and not the frame's: 768 * 576 * 3 = 1327104
        // bytes for fov, 1472 * 1120 * 1 = 1648640 for qbhd.
        ASSERT_EQ(bytes.size(), static_cast<size_t>(geometry.width) * geometry.height * geometry.channels);
        // A flat colour stays that colour when scaled, red first.
        if (c.model == Model::Fov) {
            // The bottom right pixel is the last one written, so it also shows that the picture
            // was filled to its end. Blue 30, green 20, red 10 comes out as 10, 20, 30.
            EXPECT_EQ(RgbAt(bytes, geometry.width, geometry.width - 1, geometry.height - 1),
                      (std::vector<uint8_t>{10, 20, 30}));
        }
    }
}

} // namespace
} // namespace mvtool
