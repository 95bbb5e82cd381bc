# cmake -P crlf_text.cmake IN OUT: copies the text file IN to OUT with CR LF
# line ends, as Windows programs (Notepad, type) expect them. Line ends that
# are CR LF already stay as they are.
set(in ${CMAKE_ARGV3})
set(out ${CMAKE_ARGV4})
if(NOT in OR NOT out)
  message(FATAL_ERROR "usage: cmake -P crlf_text.cmake IN OUT")
endif()
file(READ ${in} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${out} "${text}")
