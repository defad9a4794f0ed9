// The input of api_frames, made on the host with OpenCV:
//   make_fov_scene FRAMES_DIR OUT_DIR
// reads frames 100 and 101 of vtest (frame_0100.png, frame_0101.png, 768 x
// 576) from FRAMES_DIR and writes into OUT_DIR
//   frames.rgb   both frames as RGB bytes, one after the other;
//   hostroot/    a host root whose FOV model replays the DIS flow (preset
//                fast, one thread) of the pair, as the frame benchmark does.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

namespace fs = std::filesystem;

namespace {

bool Write(const fs::path &path, const void *data, size_t bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    file.write(static_cast<const char *>(data), static_cast<std::streamsize>(bytes));
    return file.good();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FRAMES_DIR OUT_DIR\n", argv[0]);
        return 2;
    }
    cv::setNumThreads(1);
    const fs::path in(argv[1]);
    const fs::path out(argv[2]);
    cv::Mat frames[2] = {cv::imread((in / "frame_0100.png").string(), cv::IMREAD_COLOR),
                         cv::imread((in / "frame_0101.png").string(), cv::IMREAD_COLOR)};
    std::vector<uint8_t> rgb;
    cv::Mat gray[2];
    for (int i = 0; i < 2; ++i) {
        if (frames[i].cols != 768 || frames[i].rows != 576) {
            std::fprintf(stderr, "make_fov_scene: no 768 x 576 frame %d in %s\n", 100 + i, argv[1]);
            return 1;
        }
        cv::Mat converted;
        cv::cvtColor(frames[i], converted, cv::COLOR_BGR2RGB);
        rgb.insert(rgb.end(), converted.data, converted.data + converted.total() * converted.elemSize());
        cv::cvtColor(frames[i], gray[i], cv::COLOR_BGR2GRAY);
    }
    cv::Mat flow;
    cv::DISOpticalFlow::create(cv::DISOpticalFlow::PRESET_FAST)->calc(gray[0], gray[1], flow);
    cv::Mat planes[2];
    cv::split(flow, planes);
    std::vector<float> uv;
    for (const cv::Mat &plane : planes) {
        uv.insert(uv.end(), plane.ptr<float>(0), plane.ptr<float>(0) + plane.total());
    }
    const fs::path models = out / "hostroot/vendor/etc/camera/cnnmodel/motionvector";
    const std::string model = "input 1 3 576 768\ninput 1 3 576 768\noutput 1 2 576 768\nengine replay fov_flow.raw\n";
    if (!Write(out / "frames.rgb", rgb.data(), rgb.size()) ||
        !Write(models / "fov_flow.raw", uv.data(), uv.size() * sizeof(float)) ||
        !Write(models / "MotionVector_fov.om", model.data(), model.size())) {
        std::fprintf(stderr, "make_fov_scene: cannot write into %s\n", argv[2]);
        return 1;
    }
    return 0;
}
