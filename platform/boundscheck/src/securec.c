/*
 * Implements bounds-checked copy, fill and formatted print on top of the C library. Sizes and
 * destination pointers are checked before anything is written, since the error paths themselves
 * write to the destination. No state is kept between calls.
 */
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "securec.h"

/* Adjacent blocks do not overlap: 16 bytes at 100 end at 116, where the next may start. Equal
   addresses give 0, and memcpy_s handles them beforehand. */
static int Overlaps(const void *a, const void *b, size_t count)
{
    uintptr_t x = (uintptr_t)a;
    uintptr_t y = (uintptr_t)b;
    return (x < y && x + count > y) || (y < x && y + count > x);
}

errno_t memcpy_s(void *dest, size_t destMax, const void *src, size_t count)
{
    if (destMax == 0 || destMax > SECUREC_MEM_MAX_LEN) {
        return SECUREC_ERANGE;
    }
    if (dest == NULL) {
        return SECUREC_EINVAL;
    }
    /* From here on the destination is known, so failures clear all of it and no stale bytes pass
       for a copy. */
    if (src == NULL) {
        memset(dest, 0, destMax);
        return SECUREC_EINVAL_AND_RESET;
    }
    if (count > destMax) {
        memset(dest, 0, destMax);
        return SECUREC_ERANGE_AND_RESET;
    }
    if (dest == src || count == 0) {
        return EOK;
    }
    if (Overlaps(dest, src, count)) {
        memset(dest, 0, destMax);
        return SECUREC_EOVERLAP_AND_RESET;
    }
    memcpy(dest, src, count);
    return EOK;
}

errno_t memset_s(void *dest, size_t destMax, int c, size_t count)
{
    if (destMax == 0 || destMax > SECUREC_MEM_MAX_LEN) {
        return SECUREC_ERANGE;
    }
    if (dest == NULL) {
        return SECUREC_EINVAL;
    }
    /* An oversized count still fills the whole destination, with `c` rather than zero. */
    if (count > destMax) {
        memset(dest, c, destMax);
        return SECUREC_ERANGE_AND_RESET;
    }
    memset(dest, c, count);
    return EOK;
}

int snprintf_s(char *strDest, size_t destMax, size_t count, const char *format, ...)
{
    if (strDest == NULL || destMax == 0 || destMax > SECUREC_STRING_MAX_LEN) {
        return -1;
    }
    if (format == NULL) {
        strDest[0] = '\0';
        return -1;
    }
    /* Room for at most `limit` characters and the terminator. */
    size_t limit = count < destMax ? count : destMax - 1;
    va_list args;
    va_start(args, format);
    int length = vsnprintf(strDest, limit + 1, format, args);
    va_end(args);
    if (length < 0) {
        strDest[0] = '\0';
        return -1;
    }
    /* With "hello", count 3 and destMax 8, "hel" stays in the buffer although the result is -1. */
    if ((size_t)length > limit) {
        if (count >= destMax) {
            /* Did not fit in the buffer at all: nothing usable is left. */
            strDest[0] = '\0';
        }
        return -1;
    }
    return length;
}
