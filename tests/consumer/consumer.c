/* A C host that sees the library only through its public header and the
 * linked library: proves the header stands alone in C and that the three
 * entry points link with C linkage. */
#include <stddef.h>
#include <stdio.h>

#include "motion_vector.h"

int main(void)
{
    MvHandle handle = NULL;
    MVFovParamIn in = {0};
    MVFovParamOut out = {{0}};
    int failures = 0;

    in.AlgoStat = 2; /* no such model: the start fails, the handle is still written */
    if (StartMotionVector(NULL, &in) != MV_FAILURE) {
        failures++;
    }
    if (StartMotionVector(&handle, &in) != MV_FAILURE || handle == NULL) {
        failures++;
    }
    if (ProcessMotionVector(NULL, &in, &out) != MV_FAILURE) {
        failures++;
    }
    StopMotionVector(&handle);
    if (handle != NULL) {
        failures++;
    }
    if (offsetof(MVFovParamIn, AlgoStat) != 76 || offsetof(MVFovParamIn, flowMode) != 80) {
        failures++;
    }
    printf("%d failures\n", failures);
    return failures == 0 ? 0 : 1;
}
