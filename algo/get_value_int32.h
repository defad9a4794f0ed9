// A system parameter read as a 32-bit integer.
#ifndef MV_GET_VALUE_INT32_H
#define MV_GET_VALUE_INT32_H

// The value of the parameter `key` read as a C integer literal (leading blanks
// and a sign accepted, 0x for hexadecimal, a leading 0 for octal, trailing text
// ignored), or `defaultValue` when the parameter is absent or empty, holds no
// number, or holds one outside the int32 range. errno is left as it was.
int GetValueInt32(const char *key, int defaultValue);

#endif
