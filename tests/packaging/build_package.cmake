# The Debian package into a directory of its own, so that the tests find
# exactly one .deb: cmake -DCPACK=... -DCONFIG=CPackConfig.cmake
# -DPACKAGE_DIR=... -P build_package.cmake
file(REMOVE_RECURSE ${PACKAGE_DIR})
execute_process(COMMAND ${CPACK} -G DEB --config ${CONFIG} -B ${PACKAGE_DIR}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack failed (${result})")
endif()
file(GLOB packages ${PACKAGE_DIR}/*.deb)
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one .deb in ${PACKAGE_DIR}, found: ${packages}")
endif()
