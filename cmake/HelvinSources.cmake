# Helpers that gather the sources of a library target from its folders.

function(helvin_collect out)
  set(all)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.c)
    list(APPEND all ${found})
  endforeach()
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# A static, position-independent library of the given folders; an empty one
# still exists as a target so that the dependency direction is fixed from
# the start. Its sources see only an include root of their own that holds
# the folders they may include (links into the source tree, from the table
# in IncludeRules.cmake), so an include against the direction does not
# build.
function(helvin_library name folders)
  helvin_collect(sources ${folders})
  if(sources)
    add_library(${name} STATIC ${sources})
  else()
    add_library(${name} STATIC ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  # include/ is linked as well, so that code still spelling the public
  # headers "include/helvin/X.h" builds; the include check asks for
  # "helvin/X.h".
  set(visible include)
  foreach(folder ${folders})
    list(APPEND visible ${folder} ${HELVIN_MAY_INCLUDE_${folder}})
  endforeach()
  list(REMOVE_DUPLICATES visible)
  set(root ${CMAKE_BINARY_DIR}/include-roots/${name})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(folder ${visible})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endforeach()
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/include/helvin ${root}/helvin SYMBOLIC)
  target_include_directories(${name} PRIVATE ${root})
  # Only what carries the export macro leaves libhelvin.so.
  set_target_properties(${name} PROPERTIES C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# A path as the tests name it: relative to the folder they run in (the build
# folder's tests/) when the build lies inside the source tree, so that the
# compile lines are the same in every clone and ccache serves a clone in
# another folder; absolute otherwise.
function(helvin_test_path out path)
  string(FIND "${CMAKE_BINARY_DIR}/" "${PROJECT_SOURCE_DIR}/" at)
  if(at EQUAL 0)
    file(RELATIVE_PATH path ${CMAKE_CURRENT_BINARY_DIR} ${path})
  endif()
  set(${out} ${path} PARENT_SCOPE)
endfunction()

# One test executable per folder of tests; each links the targets it
# exercises and registers its cases with CTest.
function(helvin_test_dir name dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT found)
    return()
  endif()
  add_executable(${name} ${found})
  # Tests may include any folder, and their own support headers.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  helvin_test_path(data ${CMAKE_CURRENT_SOURCE_DIR}/data)
  target_compile_definitions(${name} PRIVATE HELVIN_TEST_DATA="${data}")
  set(properties TIMEOUT 300)
  # Bitmap contexts render through OpenCL by default; the test programs keep
  # testing the CPU back end, except the OpenCL back end's own. (A property
  # of its own beside ENVIRONMENT: a list value would not survive test
  # discovery.)
  if(NOT name STREQUAL "test_image_gpu_cl")
    list(APPEND properties ENVIRONMENT_MODIFICATION "JX_DEFAULT_OPENCL_USAGE=set:off")
  endif()
  if(HELVIN_SANITIZE)
    # The leak checker runs at the end of every test process; the drivers'
    # own allocations are the only ones it leaves alone.
    list(APPEND properties ENVIRONMENT
         "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/lsan_suppressions.txt:print_suppressions=0")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ${properties})
endfunction()
