# Checks the include lines of the rooms below the windows: nothing under
# platform/, core/ or business/ includes a header of ui/ or of a program's
# folder (dizidu/, dunra/, zudevu/, apps/), nor links their libraries. Run by CTest as
#   cmake -DNUK_SOURCE_DIR=<source tree> -P IncludeRooms.cmake
# An include still waiting to move is listed below as "<file>|<header>"; a
# listed include that is gone fails too, so the list only shrinks.
set(allowed
)

if(NOT NUK_SOURCE_DIR)
  message(FATAL_ERROR "NUK_SOURCE_DIR is not set")
endif()

set(faults "")
set(seen "")
foreach(room IN ITEMS platform core business)
  file(GLOB_RECURSE sources RELATIVE ${NUK_SOURCE_DIR}
       ${NUK_SOURCE_DIR}/${room}/*.h ${NUK_SOURCE_DIR}/${room}/*.hpp ${NUK_SOURCE_DIR}/${room}/*.cpp)
  foreach(source IN LISTS sources)
    file(STRINGS ${NUK_SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS lines)
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"](\\.\\./)*((ui|dizidu|dunra|zudevu|apps)/[^>\"]*)[>\"]")
        set(entry "${source}|${CMAKE_MATCH_2}")
        list(FIND allowed "${entry}" at)
        if(at EQUAL -1)
          string(APPEND faults "\n  ${source} includes ${CMAKE_MATCH_2}")
        else()
          list(APPEND seen "${entry}")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

# Nor does any of their libraries link one of those rooms' libraries.
foreach(room IN ITEMS platform core business)
  file(GLOB_RECURSE lists RELATIVE ${NUK_SOURCE_DIR} ${NUK_SOURCE_DIR}/${room}/CMakeLists.txt)
  foreach(list IN LISTS lists)
    file(STRINGS ${NUK_SOURCE_DIR}/${list} lines REGEX "nuk_(ui|dizidu|dunra|zudevu|apps)")
    foreach(line IN LISTS lines)
      if(line MATCHES "(nuk_(ui|dizidu|dunra|zudevu|apps)[A-Za-z0-9_]*)")
        string(APPEND faults "\n  ${list} links ${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endforeach()
endforeach()

foreach(entry IN LISTS allowed)
  list(FIND seen "${entry}" at)
  if(at EQUAL -1)
    string(APPEND faults "\n  ${entry}: listed as waiting, but the include is gone; take it off the list")
  endif()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes that run up from below the windows:${faults}")
endif()
message(STATUS "No include runs up from platform/, core/ or business/")
