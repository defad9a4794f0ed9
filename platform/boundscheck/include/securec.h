// Bounds-checked memory and string functions, for hosts without a system
// libboundscheck. Same signatures and result conventions: 0 (EOK) on success,
// a non-zero error code on every failure.
#ifndef HOST_SECUREC_H
#define HOST_SECUREC_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef EOK
#define EOK 0
#endif
typedef int errno_t;

// Largest destination size accepted by the memory functions.
#define SECUREC_MEM_MAX_LEN 0x7fffffffUL
// Largest destination size accepted by the string functions.
#define SECUREC_STRING_MAX_LEN 0x7fffffffUL

// Error codes; the _AND_RESET variants mean the destination was cleared.
#define SECUREC_EINVAL 22
#define SECUREC_ERANGE 34
#define SECUREC_EOVERLAP 54
#define SECUREC_EINVAL_AND_RESET (22 | 128)
#define SECUREC_ERANGE_AND_RESET (34 | 128)
#define SECUREC_EOVERLAP_AND_RESET (54 | 128)

errno_t memcpy_s(void *dest, size_t destMax, const void *src, size_t count);
errno_t memset_s(void *dest, size_t destMax, int c, size_t count);
// Writes at most `count` characters (and the terminator) into `strDest` of
// `destMax` bytes. Result: the number of characters written, or -1 when an
// argument is invalid or the output was truncated.
int snprintf_s(char *strDest, size_t destMax, size_t count, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

#ifdef __cplusplus
}
#endif

#endif
