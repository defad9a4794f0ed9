/* A program of an outside project, built against an installed prefix only:
 * one FOV frame pair through the library. The second frame is the first moved
 * SHIFT pixels to the right, so with a flow engine behind the model the mean
 * horizontal flow is close to SHIFT.
 *   outside_app shift    the flow must follow the shift
 *   outside_app finite   the flow must only be finite (a model without an engine
 *                        that computes flow)
 * MV_PACKAGE_VERSION is the version the package reported (CMake's or
 * pkg-config's); it must be the header's. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "motion_vector.h"

#define STR2(x) #x
#define STR(x) STR2(x)
#define HEADER_VERSION STR(MV_VERSION_MAJOR) "." STR(MV_VERSION_MINOR) "." STR(MV_VERSION_PATCH)

enum { WIDTH = 768, HEIGHT = 576, SHIFT = 2, MARGIN = 32 };

/* A smooth texture of several frequencies and directions, one per channel. */
static uint8_t Sample(int x, int y, int channel)
{
    const double c = channel;
    const double v = 128.0 + 50.0 * sin(0.11 * x + 0.07 * y + c) + 40.0 * sin(0.05 * x - 0.13 * y) +
                     20.0 * sin(0.31 * x + c) * cos(0.23 * y);
    return (uint8_t)(v < 0.0 ? 0.0 : (v > 255.0 ? 255.0 : v));
}

static void FillFrame(uint8_t *frame, int shift)
{
    for (int y = 0; y < HEIGHT; y++) {
        for (int x = 0; x < WIDTH; x++) {
            for (int c = 0; c < 3; c++) {
                frame[((size_t)y * WIDTH + x) * 3 + c] = Sample(x - shift, y, c);
            }
        }
    }
}

/* Checks the flow of the pair; returns the number of failed checks. */
static int CheckFlow(const float *flow, int followShift)
{
    const float *u = flow;
    const float *v = flow + (size_t)WIDTH * HEIGHT;
    double sumU = 0.0;
    double sumV = 0.0;
    long count = 0;
    for (size_t i = 0; i < (size_t)2 * WIDTH * HEIGHT; i++) {
        if (!isfinite(flow[i])) {
            printf("flow value %zu is not finite\n", i);
            return 1;
        }
    }
    for (int y = MARGIN; y < HEIGHT - MARGIN; y++) {
        for (int x = MARGIN; x < WIDTH - MARGIN; x++) {
            sumU += u[(size_t)y * WIDTH + x];
            sumV += v[(size_t)y * WIDTH + x];
            count++;
        }
    }
    printf("mean flow inside the margin: u %.3f, v %.3f (shift %d)\n", sumU / count, sumV / count, SHIFT);
    if (followShift && (fabs(sumU / count - SHIFT) > 0.5 || fabs(sumV / count) > 0.5)) {
        printf("the flow does not follow the frames' shift\n");
        return 1;
    }
    return 0;
}

int main(int argc, char **argv)
{
    const size_t frameBytes = (size_t)WIDTH * HEIGHT * 3;
    uint8_t *first = malloc(frameBytes);
    uint8_t *second = malloc(frameBytes);
    float *flow = calloc((size_t)2 * WIDTH * HEIGHT, sizeof(float));
    MvHandle handle = NULL;
    MVFovParamIn in;
    MVFovParamOut out;
    int failures = 0;
    int result;

    if (argc != 2 || (strcmp(argv[1], "shift") != 0 && strcmp(argv[1], "finite") != 0)) {
        fprintf(stderr, "usage: %s shift|finite\n", argv[0]);
        return 2;
    }
    if (strcmp(MV_PACKAGE_VERSION, HEADER_VERSION) != 0) {
        printf("the package reports version %s, the header %s\n", MV_PACKAGE_VERSION, HEADER_VERSION);
        failures++;
    }
    if (first == NULL || second == NULL || flow == NULL) {
        printf("out of memory\n");
        return 1;
    }
    FillFrame(first, 0);
    FillFrame(second, SHIFT);

    memset(&in, 0, sizeof(in));
    memset(&out, 0, sizeof(out));
    in.frameWidth = WIDTH;
    in.frameHeight = HEIGHT;
    in.frameStride = WIDTH;
    in.AlgoStat = MV_ALGO_FOV;
    in.flowMode = 0;
    in.imageBuffer[0].data = first;
    in.imageBuffer[1].data = second;
    out.flowImg.flowPtr = flow;

    result = StartMotionVector(&handle, &in);
    if (result != MV_OK) {
        printf("StartMotionVector returned %d\n", result);
        failures++;
    } else {
        result = ProcessMotionVector(handle, &in, &out);
        if (result != MV_OK) {
            printf("ProcessMotionVector returned %d\n", result);
            failures++;
        } else if (out.flowImg.flowWidth != WIDTH || out.flowImg.flowHeight != HEIGHT ||
                   out.flowImg.flowChannel != 2) {
            printf("flow of %d x %d x %d, expected %d x %d x 2\n", out.flowImg.flowWidth, out.flowImg.flowHeight,
                   out.flowImg.flowChannel, WIDTH, HEIGHT);
            failures++;
        } else {
            failures += CheckFlow(flow, strcmp(argv[1], "shift") == 0);
        }
    }
    if (handle != NULL) {
        StopMotionVector(&handle);
    }
    free(first);
    free(second);
    free(flow);
    printf("%d failures\n", failures);
    return failures == 0 ? 0 : 1;
}
