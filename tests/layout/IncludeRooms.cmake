cmake_policy(SET CMP0007 NEW)
# Checks the include lines and the links of every room against the order
#   platform -> core -> business -> ui -> the programs' rooms -> apps
# A file may include a header of its own room or of a room before it, and a
# room's CMakeLists.txt may link only such rooms' libraries. The programs'
# rooms (dizidu/, dunra/, zudevu/) keep apart: none includes or links another
# program's rooms, and within a program its rooms keep their own order
# (below). apps/<program> may use its own program's rooms and the shared
# ones. Run by CTest as
#   cmake -DNUK_SOURCE_DIR=<source tree> -P IncludeRooms.cmake
# An include still waiting to move is listed below as "<file>|<header>"; a
# listed include that is gone fails too, so the list only shrinks.
set(allowed
)

if(NOT NUK_SOURCE_DIR)
  message(FATAL_ERROR "NUK_SOURCE_DIR is not set")
endif()

# Each room as "<folder>|<rank>|<program>": a room may use the rooms of a lower
# or equal rank whose program is its own or empty (the shared rooms).
set(rooms
  "platform|0|"
  "core|1|"
  "business|2|"
  "ui|3|"
  "dizidu/contracts|4|dizidu"
  "dizidu/bills|5|dizidu"
  "dizidu/tools|6|dizidu"
  "dizidu/subproject|7|dizidu"
  "dizidu/planning|8|dizidu"
  "dunra/documents|4|dunra"
  "dunra/interfaces|5|dunra"
  "zudevu|4|zudevu"
  "apps/dizidu|9|dizidu"
  "apps/dunra|9|dunra"
  "apps/zudevu|9|zudevu")

# The room holding a path below the source tree (room_folder empty when none).
function(room_of path)
  set(best "")
  set(bestRank "")
  set(bestProgram "")
  foreach(room IN LISTS rooms)
    string(REPLACE "|" ";" parts "${room}")
    list(GET parts 0 folder)
    list(GET parts 1 rank)
    list(LENGTH parts n)
    set(program "")
    if(n GREATER 2)
      list(GET parts 2 program)
    endif()
    string(LENGTH "${folder}" len)
    string(LENGTH "${best}" bestLen)
    if((path MATCHES "^${folder}/") AND len GREATER bestLen)
      set(best "${folder}")
      set(bestRank "${rank}")
      set(bestProgram "${program}")
    endif()
  endforeach()
  set(room_folder "${best}" PARENT_SCOPE)
  set(room_rank "${bestRank}" PARENT_SCOPE)
  set(room_program "${bestProgram}" PARENT_SCOPE)
endfunction()

# Whether a file of room (rank, program) may use a room (rank, program).
function(may_use fromRank fromProgram toRank toProgram)
  set(ok TRUE)
  if(toRank GREATER fromRank)
    set(ok FALSE)
  endif()
  if(NOT toProgram STREQUAL "" AND NOT toProgram STREQUAL fromProgram)
    set(ok FALSE)
  endif()
  set(may_use_ok ${ok} PARENT_SCOPE)
endfunction()

# The library of a room: nuk_ followed by its folder with '_' for '/'.
set(libraryRooms "")
foreach(room IN LISTS rooms)
  string(REPLACE "|" ";" parts "${room}")
  list(GET parts 0 folder)
  if(NOT folder MATCHES "^apps/")
    string(REPLACE "/" "_" lib "nuk_${folder}")
    list(APPEND libraryRooms "${lib}|${folder}")
  endif()
endforeach()

set(faults "")
set(seen "")
set(globs "")
foreach(room IN LISTS rooms)
  string(REPLACE "|" ";" parts "${room}")
  list(GET parts 0 folder)
  list(APPEND globs ${NUK_SOURCE_DIR}/${folder}/*.h ${NUK_SOURCE_DIR}/${folder}/*.hpp ${NUK_SOURCE_DIR}/${folder}/*.cpp)
endforeach()
file(GLOB_RECURSE sources RELATIVE ${NUK_SOURCE_DIR} ${globs})
list(REMOVE_DUPLICATES sources)
foreach(source IN LISTS sources)
  room_of("${source}")
  set(fromFolder "${room_folder}")
  set(fromRank "${room_rank}")
  set(fromProgram "${room_program}")
  get_filename_component(dir "${source}" DIRECTORY)
  file(STRINGS ${NUK_SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\"")
      continue()
    endif()
    set(header "${CMAKE_MATCH_1}")
    # A quoted include is looked for beside the file first, then from the
    # top of the tree.
    if(EXISTS ${NUK_SOURCE_DIR}/${dir}/${header})
      get_filename_component(target "${NUK_SOURCE_DIR}/${dir}/${header}" ABSOLUTE)
      file(RELATIVE_PATH target ${NUK_SOURCE_DIR} ${target})
    else()
      string(REGEX REPLACE "^(\\.\\./)+" "" target "${header}")
    endif()
    room_of("${target}")
    if(room_folder STREQUAL "")
      if(target MATCHES "^(dizidu|dunra|zudevu|apps)/")
        string(APPEND faults "\n  ${source} includes ${target}, which lies in no room")
      endif()
      continue()
    endif()
    may_use("${fromRank}" "${fromProgram}" "${room_rank}" "${room_program}")
    if(NOT may_use_ok)
      set(entry "${source}|${target}")
      list(FIND allowed "${entry}" at)
      if(at EQUAL -1)
        string(APPEND faults "\n  ${source} (${fromFolder}) includes ${target} (${room_folder})")
      else()
        list(APPEND seen "${entry}")
      endif()
    endif()
  endforeach()
endforeach()

# The libraries each room's CMakeLists.txt links.
set(lists "")
foreach(room IN LISTS rooms)
  string(REPLACE "|" ";" parts "${room}")
  list(GET parts 0 folder)
  file(GLOB_RECURSE found RELATIVE ${NUK_SOURCE_DIR} ${NUK_SOURCE_DIR}/${folder}/CMakeLists.txt)
  list(APPEND lists ${found})
endforeach()
list(REMOVE_DUPLICATES lists)
foreach(list IN LISTS lists)
  room_of("${list}")
  set(fromFolder "${room_folder}")
  set(fromRank "${room_rank}")
  set(fromProgram "${room_program}")
  file(STRINGS ${NUK_SOURCE_DIR}/${list} lines REGEX "nuk_")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(REGEX MATCHALL "nuk_[A-Za-z0-9_]+" names "${line}")
    foreach(name IN LISTS names)
      set(toFolder "")
      foreach(pair IN LISTS libraryRooms)
        string(REPLACE "|" ";" parts "${pair}")
        list(GET parts 0 lib)
        list(GET parts 1 folder)
        if(name STREQUAL lib OR (folder STREQUAL "platform" AND name MATCHES "^nuk_platform_"))
          set(toFolder "${folder}")
        endif()
      endforeach()
      if(toFolder STREQUAL "")
        if(name MATCHES "^nuk_(dizidu|dunra|zudevu|apps)")
          string(APPEND faults "\n  ${list} links ${name}, which is no room's library")
        endif()
        continue()
      endif()
      room_of("${toFolder}/x")
      may_use("${fromRank}" "${fromProgram}" "${room_rank}" "${room_program}")
      if(NOT may_use_ok)
        string(APPEND faults "\n  ${list} (${fromFolder}) links ${name} (${toFolder})")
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
  message(FATAL_ERROR "Includes or links that run up the rooms' order or across to another program:${faults}")
endif()
message(STATUS "Every include and link keeps to the rooms' order")
