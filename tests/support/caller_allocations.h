// Replacement operator new and delete (every form) for an executable that
// links mv_caller_allocations: they replace the whole process's, so a binary
// of its own. While armed they count the allocations one shared library asks
// for, and fail the n-th of them: the throwing forms throw std::bad_alloc,
// the others give null.
//
// An allocation is a library's when the first caller on its stack outside
// this executable and the C++ runtime lies in that library's file: the test's
// own allocations, and those of other libraries, are never failed. A library
// that calls another (the runtime stand-in logging through the logger's)
// leaves the allocations made inside the callee to the callee.
#ifndef MV_TESTS_SUPPORT_CALLER_ALLOCATIONS_H
#define MV_TESTS_SUPPORT_CALLER_ALLOCATIONS_H

namespace mv_test {
namespace callers {

// File name endings of the libraries whose allocations can be failed.
extern const char *const LIBRARY;  // "/libmotionvector.so"
extern const char *const RUNTIME;  // "/libnpu.so"
extern const char *const LOGGER;   // "/libhilog.so"
extern const char *const PARAMETERS;  // "/libsyspara.so"

// From now on counts the allocations of the library whose file name ends in
// `fileSuffix` (a string that outlives the arming), and fails the one with
// number `failAt` (counting from 1; 0 fails none).
void Arm(const char *fileSuffix, long failAt);
// Stops counting: the number of that library's allocations while armed.
long Disarm();

} // namespace callers
} // namespace mv_test

#endif
