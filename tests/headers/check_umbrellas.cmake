# Checks that each umbrella header of include/helvin/ includes every public
# header of its side, and that every public header belongs to a side:
#   Lumavis.h  the toolkit and layer side: LV*.h, the base objects' C
#              interface Boquel.h and the zone allocator HelvinZone.h;
#   Rizod.h    the image side: JX*.h;
#   ZRE.h      the UI-element bundles: ZRE*.h.
# Version.h and DXGeometry.h belong to every side; HelvinExport.h, which
# every header includes, to none.
#   cmake -DHELVIN_HEADERS=<include/helvin> -P check_umbrellas.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT HELVIN_HEADERS)
  message(FATAL_ERROR "HELVIN_HEADERS is not set")
endif()
file(GLOB headers RELATIVE ${HELVIN_HEADERS} ${HELVIN_HEADERS}/*.h)
set(umbrellas Lumavis.h Rizod.h ZRE.h)
set(shared Version.h DXGeometry.h)
set(side_Lumavis.h ${shared} Boquel.h HelvinZone.h)
set(side_Rizod.h ${shared})
set(side_ZRE.h ${shared})
set(failures 0)
foreach(header IN LISTS headers)
  if(header IN_LIST umbrellas OR header IN_LIST shared OR header STREQUAL "HelvinExport.h"
     OR header STREQUAL "Boquel.h" OR header STREQUAL "HelvinZone.h")
    continue()
  endif()
  if(header MATCHES "^LV")
    list(APPEND side_Lumavis.h ${header})
  elseif(header MATCHES "^JX")
    list(APPEND side_Rizod.h ${header})
  elseif(header MATCHES "^ZRE")
    list(APPEND side_ZRE.h ${header})
  else()
    message("${header}: belongs to no side (name it LV, JX or ZRE, or list it in check_umbrellas.cmake)")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
foreach(umbrella IN LISTS umbrellas)
  file(STRINGS ${HELVIN_HEADERS}/${umbrella} lines REGEX "^#include \"helvin/")
  set(included)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^#include \"helvin/([^\"]+)\".*" "\\1" name "${line}")
    list(APPEND included ${name})
  endforeach()
  foreach(header IN LISTS side_${umbrella})
    if(NOT header IN_LIST included)
      message("${umbrella} lacks \"helvin/${header}\"")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} umbrella fault(s)")
endif()
message("every umbrella includes the headers of its side")
