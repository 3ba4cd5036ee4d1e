# The include-direction check: every quoted include of a source folder names
# the folder itself, a folder it may include (IncludeRules.cmake) or the
# public headers. Prints each include against the direction and fails when
# there is one.
#
#   cmake -DHELVIN_CHECK_ROOT=<tree> -P cmake/CheckIncludes.cmake
#
# The tree is the source root (a test checks a small tree of its own too).
# Includes without a folder (generated headers) are not checked.
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/IncludeRules.cmake)

if(NOT HELVIN_CHECK_ROOT)
  get_filename_component(HELVIN_CHECK_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
endif()

set(wrong 0)
set(checked 0)
# include/helvin/ holds the public headers, which include only each other.
set(HELVIN_MAY_INCLUDE_include)
foreach(folder include ${HELVIN_SOURCE_FOLDERS})
  if(NOT IS_DIRECTORY ${HELVIN_CHECK_ROOT}/${folder})
    continue()
  endif()
  set(allowed ${folder} helvin ${HELVIN_MAY_INCLUDE_${folder}})
  file(GLOB_RECURSE files RELATIVE ${HELVIN_CHECK_ROOT}
    ${HELVIN_CHECK_ROOT}/${folder}/*.h ${HELVIN_CHECK_ROOT}/${folder}/*.hpp
    ${HELVIN_CHECK_ROOT}/${folder}/*.c ${HELVIN_CHECK_ROOT}/${folder}/*.cc
    ${HELVIN_CHECK_ROOT}/${folder}/*.cpp ${HELVIN_CHECK_ROOT}/${folder}/*.inc
    ${HELVIN_CHECK_ROOT}/${folder}/*.l ${HELVIN_CHECK_ROOT}/${folder}/*.y)
  foreach(file ${files})
    math(EXPR checked "${checked} + 1")
    file(STRINGS ${HELVIN_CHECK_ROOT}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" path "${line}")
      if(NOT path MATCHES "/")
        continue()
      endif()
      string(REGEX REPLACE "/.*$" "" head "${path}")
      if(head STREQUAL "include")
        message(NOTICE "${file}: includes \"${path}\": public headers are included as \"helvin/...\"")
        math(EXPR wrong "${wrong} + 1")
      elseif(NOT head IN_LIST allowed)
        list(JOIN HELVIN_MAY_INCLUDE_${folder} "/, " others)
        if(others)
          set(others " and ${others}/")
        endif()
        message(NOTICE "${file}: includes \"${path}\", against the direction: ${folder}/ includes only itself${others} and the public headers")
        math(EXPR wrong "${wrong} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(wrong GREATER 0)
  message(FATAL_ERROR "${wrong} include(s) against the direction (docs/architecture.md)")
endif()
message(STATUS "include direction kept in ${checked} files")
