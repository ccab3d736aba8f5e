# cmake -DFOLDER=<dir> -DLISTING=<file> -P TarvendoPayloadScan.cmake
# Writes every name under FOLDER with its size and time into LISTING, and
# rewrites LISTING only when that list changed, so that what depends on it is
# rebuilt exactly when the folder changed.
cmake_minimum_required(VERSION 3.21)
if(NOT IS_DIRECTORY "${FOLDER}")
  message(FATAL_ERROR "the payload folder ${FOLDER} does not exist")
endif()
# Sub-second times where CMake can read them: two saves within a second differ.
set(format "%Y-%m-%dT%H:%M:%S")
if(CMAKE_VERSION VERSION_GREATER_EQUAL 3.23)
  string(APPEND format ".%f")
endif()
file(GLOB_RECURSE items LIST_DIRECTORIES true RELATIVE "${FOLDER}" "${FOLDER}/*")
list(SORT items)
set(text "")
foreach(item IN LISTS items)
  if(IS_DIRECTORY "${FOLDER}/${item}")
    string(APPEND text "${item}/\n")
  else()
    file(SIZE "${FOLDER}/${item}" size)
    file(TIMESTAMP "${FOLDER}/${item}" time "${format}" UTC)
    string(APPEND text "${item}\t${size}\t${time}\n")
  endif()
endforeach()
file(WRITE "${LISTING}.new" "${text}")
file(COPY_FILE "${LISTING}.new" "${LISTING}" ONLY_IF_DIFFERENT)
file(REMOVE "${LISTING}.new")
