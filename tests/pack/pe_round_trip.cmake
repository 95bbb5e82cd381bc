# A Windows copy made on Linux and read back: the Linux pellion-pack packs a
# Windows program (block_report.exe, which carries the configuration block as
# pellion.exe does), the Windows pellion-pack.exe packs it the same way under
# Wine, and the packed program's own report, run under Wine, shows what was
# packed.
#   cmake -DHOST_PACK= -DWINDOWS_PACK= -DPROGRAM= -DRUN_IN_WINE= -DHARNESS=
#         -DSREC_CAT= -DWORK= -P pe_round_trip.cmake
if(NOT EXISTS "${HOST_PACK}")
  message("pe_round_trip: skipped: no Linux pellion-pack at ${HOST_PACK} (build the release preset)")
  return()
endif()
if(NOT SREC_CAT)
  message(FATAL_ERROR "pe_round_trip: srec_cat is missing (scripts/install-deps.sh installs it)")
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# run(<result variable> command...): the command's output, its exit code checked.
function(run out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE text ERROR_VARIABLE errors)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "pe_round_trip: ${ARGN}\nexit ${code}\n${text}${errors}")
  endif()
  # A Windows program writes its lines with CR LF to a redirect.
  string(REPLACE "\r\n" "\n" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Program text for 0x1000 to 0x1480: nine chunks, the last one padded.
run(ignored ${SREC_CAT} -generate 0x1000 0x1450 -repeat-string "Pellion on Windows "
    -o "${WORK}/image.srec" -motorola -address-length=4)
set(fields --model-name TRB-99W --model-code PE4711 --update-version 05.06.07
    --flash-start 001000 --flash-end 010000 --seed 7)

# Wine sees the build machine's files on its drive Z:.
run(ignored "${HOST_PACK}" "${PROGRAM}" -o "${WORK}/linux-packed.exe" ${fields}
    --image "${WORK}/image.srec" -q)
run(ignored "${RUN_IN_WINE}" "${HARNESS}" "${WINDOWS_PACK}" "Z:${PROGRAM}"
    -o "Z:${WORK}/windows-packed.exe" ${fields} --image "Z:${WORK}/image.srec" -q)

# The same copy, byte for byte, whichever build made it.
file(SHA256 "${WORK}/linux-packed.exe" linux_copy)
file(SHA256 "${WORK}/windows-packed.exe" windows_copy)
if(NOT linux_copy STREQUAL windows_copy)
  message(FATAL_ERROR "pe_round_trip: the Linux and the Windows pellion-pack made different copies")
endif()

# What the copy itself reports is what the packing tool reads in its file.
run(packed_report "${RUN_IN_WINE}" "${HARNESS}" "${WORK}/linux-packed.exe")
run(shown "${HOST_PACK}" --show "${WORK}/linux-packed.exe")
if(NOT packed_report STREQUAL shown)
  message(FATAL_ERROR "pe_round_trip: the packed program reports\n${packed_report}\n"
                      "pellion-pack --show reads\n${shown}")
endif()
foreach(expected "TRB-99W" "PE4711" "Update Version : 05.06.07" "Flash range: 001000 - 010000")
  string(FIND "${packed_report}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "pe_round_trip: no \"${expected}\" in the packed program's report:\n"
                        "${packed_report}")
  endif()
endforeach()

# And the unpacked program reports its own, different image.
run(fresh_report "${RUN_IN_WINE}" "${HARNESS}" "${PROGRAM}")
string(REGEX MATCH "CRC-32[^\n]*" packed_crc "${packed_report}")
string(REGEX MATCH "CRC-32[^\n]*" fresh_crc "${fresh_report}")
if(packed_crc STREQUAL "" OR packed_crc STREQUAL fresh_crc)
  message(FATAL_ERROR "pe_round_trip: the packed image's CRC line \"${packed_crc}\" against "
                      "the fresh program's \"${fresh_crc}\"")
endif()
message(STATUS "pe_round_trip: both copies alike; the packed program reports ${packed_crc}")
