/* The C side of the Python package's comparisons: one frame pair through the
 * three exported functions, as a C host drives them.
 *   flow_of_raw_frames fov|qbhd FLOW_MODE FRAME0 FRAME1 OUT
 * FRAME0 and FRAME1 hold one raw frame each (FOV: 768 x 576 x 3 bytes,
 * QBHD: 1472 x 1120 bytes); OUT gets the library's flow buffer as it is: the
 * u plane, then the v plane, as native floats. The model comes from the
 * runtime stand-in's host root (NPU_HOST_ROOT). Exit status 0 on success. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "motion_vector.h"

static int ReadExactly(const char *path, void *data, size_t size)
{
    FILE *file = fopen(path, "rb");
    int ok = file != NULL && fread(data, 1, size, file) == size && fgetc(file) == EOF;
    if (file != NULL) {
        fclose(file);
    }
    if (!ok) {
        fprintf(stderr, "%s: cannot read exactly %zu bytes\n", path, size);
    }
    return ok;
}

int main(int argc, char **argv)
{
    if (argc != 6 || (strcmp(argv[1], "fov") != 0 && strcmp(argv[1], "qbhd") != 0)) {
        fprintf(stderr, "usage: %s fov|qbhd FLOW_MODE FRAME0 FRAME1 OUT\n", argv[0]);
        return 2;
    }
    const int fov = strcmp(argv[1], "fov") == 0;
    const int width = fov ? 768 : 1472;
    const int height = fov ? 576 : 1120;
    const size_t frameBytes = (size_t)width * height * (fov ? 3 : 1);
    const size_t flowFloats = (size_t)2 * width * height;
    uint8_t *frames[2] = {malloc(frameBytes), malloc(frameBytes)};
    float *flow = calloc(flowFloats, sizeof(float));
    int status = 1;
    if (frames[0] == NULL || frames[1] == NULL || flow == NULL) {
        fprintf(stderr, "out of memory\n");
        return 1;
    }
    if (ReadExactly(argv[3], frames[0], frameBytes) && ReadExactly(argv[4], frames[1], frameBytes)) {
        MVFovParamIn in;
        MVFovParamOut out;
        MvHandle handle = NULL;
        memset(&in, 0, sizeof(in));
        memset(&out, 0, sizeof(out));
        in.frameWidth = width;
        in.frameHeight = height;
        in.frameStride = width;
        in.AlgoStat = fov ? MV_ALGO_FOV : MV_ALGO_QBHD;
        in.flowMode = atoi(argv[2]);
        in.imageBuffer[0].data = frames[0];
        in.imageBuffer[1].data = frames[1];
        out.flowImg.flowPtr = flow;
        int result = StartMotionVector(&handle, &in);
        if (result == MV_OK) {
            result = ProcessMotionVector(handle, &in, &out);
        }
        if (handle != NULL) {
            StopMotionVector(&handle);
        }
        FILE *file = result == MV_OK ? fopen(argv[5], "wb") : NULL;
        if (file != NULL && fwrite(flow, sizeof(float), flowFloats, file) == flowFloats && fclose(file) == 0) {
            status = 0;
        } else {
            fprintf(stderr, "no flow written: result %d\n", result);
        }
    }
    free(frames[0]);
    free(frames[1]);
    free(flow);
    return status;
}
