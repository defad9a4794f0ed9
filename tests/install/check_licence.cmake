# The package names one licence, Apache-2.0, everywhere it is stated: the
# LICENSE file (installed into the documentation folder), bundle.json, and in
# an installed prefix the pkg-config file and the Python package's metadata.
include(${CMAKE_CURRENT_LIST_DIR}/install_into.cmake)
mv_install_into("${BUILD_DIR}" "${PREFIX}")

function(mv_expect_line file pattern)
  file(STRINGS "${file}" lines REGEX "${pattern}")
  if(NOT lines)
    message(FATAL_ERROR "${file} has no line matching '${pattern}'")
  endif()
endfunction()

file(READ "${SOURCE_DIR}/LICENSE" licence)
if(NOT licence MATCHES "^ *\n *Apache License\n *Version 2\\.0, January 2004\n" OR
   NOT licence MATCHES "END OF TERMS AND CONDITIONS" OR NOT licence MATCHES "APPENDIX: How to apply the Apache License")
  message(FATAL_ERROR "LICENSE is not the Apache License 2.0")
endif()
file(READ "${PREFIX}/${DOCDIR}/LICENSE" installed_licence)
if(NOT installed_licence STREQUAL licence)
  message(FATAL_ERROR "the installed ${DOCDIR}/LICENSE is not LICENSE")
endif()
file(READ "${SOURCE_DIR}/bundle.json" bundle)
string(JSON bundle_licence GET "${bundle}" license)
if(NOT bundle_licence STREQUAL "Apache License 2.0")
  message(FATAL_ERROR "bundle.json names the licence '${bundle_licence}'")
endif()
if(NOT CROSS)
  mv_expect_line("${PREFIX}/${LIBDIR}/pkgconfig/motionvector.pc" "^License: Apache-2\\.0$")
  mv_expect_line("${PREFIX}/${PYTHONDIR}/motionvector-${VERSION}.dist-info/METADATA" "^License: Apache-2\\.0$")
  mv_expect_line("${PREFIX}/${PYTHONDIR}/motionvector/_install_paths.py" "^LICENSE = \"Apache-2\\.0\"$")
endif()
file(REMOVE_RECURSE "${PREFIX}")
