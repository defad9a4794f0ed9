/*
 * Turns one flow into its flow file and its colour picture. WriteFlowOutputs works in stages: it
 * makes the folder, encodes the picture in memory, writes the temporary files and only then
 * commits them, so an encoding or write error is met before either file gets its final name.
 * Writing, removal and the text for the user all take the flow file's name from FlowFilePath,
 * which keeps them in step.
 */
#include "flow/flow_output.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "flow/atomic_file.h"
#include "flow/color_key.h"
#include "flow/flo_writer.h"
#include "flow/flow_color.h"
#include "flow/kitti_flow.h"

namespace mvtool {

namespace {

bool EncodeFlowFile(const Flow &flow, const OutputSelection &outputs, const std::string &path,
                    std::vector<uint8_t> *bytes, size_t *kittiClamped, std::string *error)
{
    if (outputs.format == FlowFormat::Flo) {
        *bytes = EncodeFlo(flow.U(), flow.V(), flow.width, flow.height);
        return true;
    }
    size_t clamped = 0;
    // The encoder's own message is replaced by one that names the output file.
    if (!EncodeKittiFlow(flow, bytes, &clamped, error)) {
        *error = "cannot encode " + path;
        return false;
    }
    if (kittiClamped != nullptr) {
        *kittiClamped = clamped;
    }
    return true;
}

} // namespace

std::string FlowFilePath(const std::string &prefix, const OutputSelection &outputs)
{
    return prefix + (outputs.format == FlowFormat::Kitti ? "_kitti.png" : ".flo");
}

bool WriteFlowOutputs(const std::string &prefix, const Flow &flow, float maxFlow, const OutputSelection &outputs,
                      bool drawKey, std::string *error, size_t *kittiClamped)
{
    // A prefix of out/a gives the folder out; a bare a has no parent, so there is nothing to
    // create.
    const std::filesystem::path folder = std::filesystem::path(prefix).parent_path();
    if (!folder.empty()) {
        std::error_code failure;
        std::filesystem::create_directories(folder, failure);
        if (failure) {
            *error = "cannot create the folder " + folder.string() + ": " + failure.message();
            return false;
        }
    }
    // The KITTI name ends in _kitti.png, so it stays apart from the picture's PREFIX.png.
    const std::string floPath = FlowFilePath(prefix, outputs);
    const std::string pngPath = prefix + ".png";
    std::vector<uint8_t> png;
    if (outputs.png) {
        bool encoded = false;
        try {
            cv::Mat picture = ColorizeFlow(flow.U(), flow.V(), flow.width, flow.height, maxFlow);
            if (drawKey) {
                // The key gets the scale ColorizeFlow normalises by, from the same arguments, so
                // its colours match the picture even when maxFlow is 0 and the flow's own maximum
                // applies.
                DrawColorKey(&picture, ColourScale(flow.U(), flow.V(), flow.Pixels(), maxFlow));
            }
            encoded = cv::imencode(".png", picture, png);
        } catch (const cv::Exception &) {
            encoded = false;
        }
        if (!encoded) {
            *error = "cannot encode " + pngPath;
            return false;
        }
    }
    // A temporary file not committed goes with its object.
    PendingFile floFile(floPath);
    PendingFile pngFile(pngPath);
    std::vector<uint8_t> flowFile;
    // When encoding fails, Write is not called and `error` keeps the encoder's message. Both files
    // are written before either is committed, which leaves only the renames to fail after this.
    if (outputs.flo && (!EncodeFlowFile(flow, outputs, floPath, &flowFile, kittiClamped, error) ||
                        !floFile.Write(flowFile, error))) {
        return false;
    }
    if (outputs.png && !pngFile.Write(png, error)) {
        return false;
    }
    if (outputs.flo && !floFile.Commit(error)) {
        return false;
    }
    if (outputs.png && !pngFile.Commit(error)) {
        if (outputs.flo) {
            std::remove(floPath.c_str());   // a flow file without its picture would look like a result
        }
        return false;
    }
    return true;
}

void RemoveFlowOutputs(const std::string &prefix, const OutputSelection &outputs)
{
    // The result of std::remove is ignored, so a file that is already gone does no harm.
    if (outputs.flo) {
        std::remove(FlowFilePath(prefix, outputs).c_str());
    }
    if (outputs.png) {
        std::remove((prefix + ".png").c_str());
    }
}

std::string OutputFilesText(const std::string &prefix, const OutputSelection &outputs)
{
    if (outputs.flo && outputs.png) {
        return FlowFilePath(prefix, outputs) + " and " + prefix + ".png";
    }
    if (!outputs.flo && !outputs.png) {
        return "";
    }
    return outputs.flo ? FlowFilePath(prefix, outputs) : prefix + ".png";
}

} // namespace mvtool
