// Host-only controls of the system parameter table. The library never includes it.
#ifndef HOST_SYSPARA_PARAMETER_HOST_H
#define HOST_SYSPARA_PARAMETER_HOST_H

#ifdef __cplusplus
extern "C" {
#endif

// Removes `key` from the table; afterwards GetParameter falls back to its default.
void RemoveParameter(const char *key);
// Removes every key.
void ClearParameters(void);

#ifdef __cplusplus
}
#endif

#endif
