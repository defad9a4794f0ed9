// Where the library writes its dumps, and the folder it needs for that.
#ifndef MV_TOOLS_DUMP_FOLDER_H
#define MV_TOOLS_DUMP_FOLDER_H

#include <string>

namespace mvtool {

// The library's dump folder under a host prefix (empty: the device path).
std::string DumpFolder(const std::string &hostPrefix);

// The library creates only the last folder of its dump path. Under a host
// prefix the tool creates the folders above it; without one (the device's own
// path) it creates nothing. False with `note` set when the folder above is
// missing afterwards, so no dump can be written.
bool PrepareDumpFolder(const std::string &hostPrefix, std::string *note);

} // namespace mvtool

#endif
