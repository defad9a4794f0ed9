/* The header's version macros against the CMake project's version, which the
 * build passes in as PROJECT_MAJOR, PROJECT_MINOR and PROJECT_PATCH. */
#include <stdio.h>

#include "motion_vector.h"

int main(void)
{
    if (MV_VERSION_MAJOR != PROJECT_MAJOR || MV_VERSION_MINOR != PROJECT_MINOR || MV_VERSION_PATCH != PROJECT_PATCH) {
        printf("motion_vector.h says %d.%d.%d, the project %d.%d.%d\n", MV_VERSION_MAJOR, MV_VERSION_MINOR,
               MV_VERSION_PATCH, PROJECT_MAJOR, PROJECT_MINOR, PROJECT_PATCH);
        return 1;
    }
    printf("version %d.%d.%d\n", MV_VERSION_MAJOR, MV_VERSION_MINOR, MV_VERSION_PATCH);
    return 0;
}
