# Holds src/README.md, the map of the code, to the tree: every file under
# src/ is named in it, under the heading of its folder, and every name in it
# is a file there. A line of the map names its files first, in backquotes:
# "- `name.hpp`", "- `name.cpp`" or, for a pair, "- `name.{hpp,cpp}`".
#   cmake -DSOURCE_DIR=<src> -P code_map_check.cmake

cmake_minimum_required(VERSION 3.25)

set(map ${SOURCE_DIR}/README.md)
file(GLOB_RECURSE present RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
list(REMOVE_ITEM present README.md)

file(STRINGS ${map} lines)
set(folder "")
set(named "")
set(problems "")
foreach(line IN LISTS lines)
  if(line MATCHES "^## src/(.*)$")
    set(folder "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^- `([^`]+)`")
    set(name "${CMAKE_MATCH_1}")
    if(name MATCHES "^(.+)\\.\\{hpp,cpp\\}$")
      set(names "${folder}${CMAKE_MATCH_1}.hpp" "${folder}${CMAKE_MATCH_1}.cpp")
    else()
      set(names "${folder}${name}")
    endif()
    foreach(file IN LISTS names)
      if(file IN_LIST named)
        list(APPEND problems "named twice: src/${file}")
      endif()
      list(APPEND named ${file})
      if(NOT file IN_LIST present)
        list(APPEND problems "named but not in the tree: src/${file}")
      endif()
    endforeach()
  endif()
endforeach()
foreach(file IN LISTS present)
  if(NOT file IN_LIST named)
    list(APPEND problems "in the tree but not named: src/${file}")
  endif()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "src/README.md does not map src/ as it is:\n  ${text}")
endif()
