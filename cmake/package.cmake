# The CMake package and the pkg-config file of a host install, so that an
# outside project builds against an installed prefix alone. A cross build
# installs only the library and its header: the device has its own platform.
if(CMAKE_CROSSCOMPILING)
  return()
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The target is written by hand rather than exported: the library links the
# platform stand-ins privately, and an export would have to carry them (and
# their host headers) too, while a consumer needs only the library.
set(MV_PACKAGE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/motionvector")
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/motionvectorConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/motionvectorConfig.cmake
  INSTALL_DESTINATION ${MV_PACKAGE_DIR}
  PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/motionvectorConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
mv_install_files(DESTINATION ${MV_PACKAGE_DIR} FILES
  ${PROJECT_BINARY_DIR}/package/motionvectorConfig.cmake
  ${PROJECT_BINARY_DIR}/package/motionvectorConfigVersion.cmake)

# Paths relative to the .pc file's own folder, so the prefix may be chosen at
# install time (cmake --install --prefix) or moved afterwards.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  message(FATAL_ERROR "motionvector.pc needs CMAKE_INSTALL_LIBDIR relative to the prefix, not ${CMAKE_INSTALL_LIBDIR}")
endif()
string(REGEX REPLACE "[^/]+" ".." MV_PC_TO_PREFIX "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
configure_file(${CMAKE_CURRENT_LIST_DIR}/motionvector.pc.in ${PROJECT_BINARY_DIR}/package/motionvector.pc @ONLY)
mv_install_files(DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig FILES ${PROJECT_BINARY_DIR}/package/motionvector.pc)
