// Host stand-in of the device's system parameters (an in-process table).
#ifndef HOST_SYSPARA_PARAMETER_H
#define HOST_SYSPARA_PARAMETER_H

#ifdef __cplusplus
extern "C" {
#endif

// Copies the value of `key` (or `def` when the key is absent) into `value`,
// which holds `len` bytes, and terminates it. Result: the length of the text
// copied (0 for an empty value), or a negative number when an argument is null,
// `len` is 0 or the text does not fit.
int GetParameter(const char *key, const char *def, char *value, unsigned int len);

// Sets `key` to `value`. Result: 0, or a negative number for a null or empty
// key or a null value.
int SetParameter(const char *key, const char *value);

#ifdef __cplusplus
}
#endif

#endif
