# The folders under src/ are layers: a file includes only from its own folder
# and the folders below it. Run as: cmake -DSOURCE_DIR=<repo> -P check_layers.cmake
# Fails with every include that runs up a layer, or names a folder no layer has,
# and with every platform header outside its platform's files (below).
set(layers log block image config wire serial protocol procedures dialog views station app)
# The dialog and the layers below it build without Qt, save their platform
# files (named *_qt or *_posix): only those may include a Qt header there.
set(qtFreeUpTo dialog)
list(FIND layers ${qtFreeUpTo} qtFreeRank)

file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp)
set(faults "")
foreach(file IN LISTS files)
  string(REGEX MATCH "^[^/]+" own ${file})
  list(FIND layers ${own} ownRank)
  if(ownRank EQUAL -1)
    list(APPEND faults "src/${file}: folder ${own} is not a layer")
    continue()
  endif()
  if(ownRank LESS_EQUAL qtFreeRank AND NOT file MATCHES "_(qt|posix)\\.(h|cpp)$")
    file(STRINGS ${SOURCE_DIR}/src/${file} qtIncludes REGEX "^#include <Q[A-Za-z]*>")
    foreach(line IN LISTS qtIncludes)
      list(APPEND faults "src/${file}: ${line} in a layer that builds without Qt")
    endforeach()
  endif()
  file(STRINGS ${SOURCE_DIR}/src/${file} includes REGEX "^#include \"[^\"]+/[^\"]+\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^/\"]+)/.*$" "\\1" folder "${line}")
    list(FIND layers ${folder} rank)
    if(rank EQUAL -1)
      list(APPEND faults "src/${file}: ${line} names no layer")
    elseif(rank GREATER ownRank)
      list(APPEND faults "src/${file}: ${line} runs up from ${own} to ${folder}")
    endif()
  endforeach()
endforeach()

# Platform files sit beside the interface they implement, named for their
# platform (posix_line_port.cpp, port_table_win32.cpp, ui_loop_qt.cpp), and
# CMake picks them. A Windows header belongs in a file named for win32 only;
# and in the layers the Windows build has, a file named for no platform is
# built for both, so it includes no header the Windows build lacks (POSIX,
# Linux, Qt) either. Of the views and the application, Windows has the
# console and the station so far: the Linux window's files, and the signal
# pipe only POSIX has, are named below.
set(windows_build_layers log block image config wire serial protocol procedures dialog views station app)
set(linux_only_files
  views/app_icon.cpp views/app_icon.h views/qt_dialog_view.cpp views/qt_dialog_view.h
  app/dialog_wiring.cpp app/dialog_wiring.h app/raise_request.cpp app/raise_request.h
  station/signal_pipe.cpp station/signal_pipe.h)
set(windows_headers "windows\\.h|winsock2\\.h|ws2tcpip\\.h|setupapi\\.h|devguid\\.h|initguid\\.h|io\\.h")
set(posix_headers "termios\\.h|poll\\.h|pthread\\.h|pty\\.h|spawn\\.h|elf\\.h|grp\\.h|pwd\\.h|sys/(ioctl|eventfd|file|mman|wait|socket|sysmacros)\\.h|asm/.*|linux/.*|Q[A-Za-z]*")
foreach(file IN LISTS files)
  string(REGEX MATCH "^[^/]+" own ${file})
  get_filename_component(name ${file} NAME)
  string(REGEX MATCH "posix|win32|_qt\\." platform ${name})
  list(FIND windows_build_layers ${own} sharedRank)
  list(FIND linux_only_files ${file} linuxOnly)
  if(NOT linuxOnly EQUAL -1)
    set(sharedRank -1)
  endif()
  file(STRINGS ${SOURCE_DIR}/src/${file} system_includes REGEX "^#include <[^>]+>")
  foreach(line IN LISTS system_includes)
    string(REGEX REPLACE "^#include <([^>]+)>.*$" "\\1" header "${line}")
    if(header MATCHES "^(${windows_headers})$" AND NOT platform STREQUAL "win32")
      list(APPEND faults "src/${file}: ${line} outside a file named for win32")
    elseif(header MATCHES "^(${posix_headers})$" AND platform STREQUAL ""
           AND NOT sharedRank EQUAL -1)
      list(APPEND faults "src/${file}: ${line} in a file the Windows build shares (name it for its platform)")
    endif()
  endforeach()
endforeach()

list(LENGTH files count)
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "includes against the layers (${layers}; Qt only in platform files up to ${qtFreeUpTo}):\n  ${text}")
endif()
message(STATUS "${count} files, every include runs down or across, platform headers in their platform's files")
