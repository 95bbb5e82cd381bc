# A Windows program packed by the Linux pellion-pack and by its own Windows
# build, then read back by the packed program itself under Wine
# (pe_round_trip.cmake). The Linux pellion-pack comes from the Linux build of
# the same sources (the release preset's, unless told otherwise).
add_executable(block_report block_report_main.cpp)
target_link_libraries(block_report PRIVATE pellion_copy_info)

set(PELLION_HOST_PACK ${PROJECT_SOURCE_DIR}/build/release/tools/pack/pellion-pack
    CACHE FILEPATH "pellion-pack built for the build machine (the Linux build's)")
find_program(PELLION_SREC_CAT srec_cat)
add_test(NAME pack_windows_program_round_trip
  COMMAND ${CMAKE_COMMAND}
    -DHOST_PACK=${PELLION_HOST_PACK}
    -DWINDOWS_PACK=$<TARGET_FILE:pellion-pack>
    -DPROGRAM=$<TARGET_FILE:block_report>
    -DRUN_IN_WINE=${PROJECT_SOURCE_DIR}/tests/windows/wine/run_in_wine.sh
    -DHARNESS=${CMAKE_BINARY_DIR}/wine
    -DSREC_CAT=${PELLION_SREC_CAT}
    -DWORK=${CMAKE_CURRENT_BINARY_DIR}/pe_round_trip
    -P ${CMAKE_CURRENT_SOURCE_DIR}/pe_round_trip.cmake)
set_tests_properties(pack_windows_program_round_trip PROPERTIES
  FIXTURES_REQUIRED wine_prefix TIMEOUT 300
  SKIP_REGULAR_EXPRESSION "pe_round_trip: skipped")
