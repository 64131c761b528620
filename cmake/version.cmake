# The one version string of every program and package.
#
# KZR_VERSION (a CMake variable, read when configuring: package names) and the
# header kzr_version.h (#define KZR_VERSION "..."; rewritten at every build, its
# file touched only when the string changes) from the target kzr_version.
# The string, its rule and how it sorts: version_header.cmake.
set(KZR_VERSION_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/version_header.cmake)
set(KZR_VERSION_HEADER ${CMAKE_BINARY_DIR}/generated/kzr_version.h)

include(${KZR_VERSION_SCRIPT})
KzrDescribeVersion(KZR_VERSION ${CMAKE_SOURCE_DIR})

add_custom_target(kzr_version_header
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DHEADER=${KZR_VERSION_HEADER}
          -P ${KZR_VERSION_SCRIPT}
  BYPRODUCTS ${KZR_VERSION_HEADER}
  COMMENT "Version header"
  VERBATIM)
add_library(kzr_version INTERFACE)
add_dependencies(kzr_version kzr_version_header)
target_include_directories(kzr_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
