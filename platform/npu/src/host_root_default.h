// The host root an installed prefix brings along, found from where this
// library lies, so that a host program of that prefix needs no NPU_HOST_ROOT.
#ifndef HOST_NPU_HOST_ROOT_DEFAULT_H
#define HOST_NPU_HOST_ROOT_DEFAULT_H

#include <filesystem>
#include <string>

namespace npu_host {

// The folder this library (libnpu.so) was loaded from, absolute; empty if the
// loader does not say.
std::filesystem::path LibraryFolder();

// The prefix's host root as a path beside this library, whether or not it
// exists; empty when the build names none.
std::string RootBesideLibrary();

// RootBesideLibrary() when that folder exists, else empty.
std::string DefaultHostRoot();

// Empty while some root is in effect (the host's, NPU_HOST_ROOT or the
// default); otherwise a note for a model file that cannot be read, which says
// that no root was there and how to give one.
std::string MissingRootNote();

} // namespace npu_host

#endif
