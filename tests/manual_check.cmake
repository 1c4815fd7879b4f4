# Sets the manual page at the width given and checks that the program's own
# texts come out exactly, spaces and all (a space inside a text must neither
# be stretched by justification nor become a line break), with no warning
# from groff.
foreach(width 80 45)
  execute_process(
    COMMAND ${GROFF} -man -Tutf8 -wall -rLL=${width}n -P-cbou ${MANUAL}
    OUTPUT_VARIABLE page ERROR_VARIABLE warnings RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff failed (${status}) at width ${width}:\n${warnings}")
  endif()
  foreach(text
      "*** F I L E   F O U N D ***"
      "--- E R R O R   A B O R T  ---"
      "--- Image not found ---"
      "--- File not found ---"
      "samdsk < answers > listing.txt"
      "lp -s -o raw")
    string(FIND "${page}" "${text}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the page at width ${width} lacks this text:\n  ${text}\n${page}")
    endif()
  endforeach()
endforeach()

# Each command's entry in COMMAND LINE is a tagged paragraph of its own: a
# command line set as .B, .BR or .BI "samdsk ..." comes right after .TP, so
# that no entry runs into the paragraph before it.
file(STRINGS ${MANUAL} lines)
set(section "")
set(previous "")
foreach(line IN LISTS lines)
  if(line MATCHES "^\\.S[HS] ")
    set(section "${line}")
  endif()
  if(section STREQUAL ".SH COMMAND LINE" AND line MATCHES "^\\.B[IR]? \"samdsk ([a-z]+ |\")")
    if(NOT previous STREQUAL ".TP")
      message(FATAL_ERROR "a command's entry runs into the paragraph before it (no .TP):\n  ${line}")
    endif()
  endif()
  set(previous "${line}")
endforeach()
