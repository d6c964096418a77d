# kv_library(<name> [SHARED] [DEPS <targets>...] [TEST_DEPS <targets>...] [SUBDIRS <dirs>...])
#
# One library per folder: every .cpp in the folder (and in SUBDIRS) except *_test.cpp.
# Every *_test.cpp of the folder goes into one test executable <name>_tests, run by CTest.
function(kv_library name)
  cmake_parse_arguments(KV "SHARED" "" "DEPS;TEST_DEPS;SUBDIRS" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(test_globs ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(sub IN LISTS KV_SUBDIRS)
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
    list(APPEND test_globs ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*_test.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(GLOB tests CONFIGURE_DEPENDS ${test_globs})
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  if(KV_SHARED)
    add_library(${name} SHARED ${sources} ${headers})
  elseif(sources)
    add_library(${name} STATIC ${sources} ${headers})
  else()
    add_library(${name} INTERFACE)
  endif()
  if(sources OR KV_SHARED)
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${KV_DEPS})
  else()
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${KV_DEPS})
  endif()
  if(tests)
    kv_test_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name} ${KV_TEST_DEPS})
  endif()
endfunction()

# A test executable on the shared test main (QApplication on the offscreen platform).
function(kv_test_executable name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE kv_testing GTest::gmock)
  # Tests that read files of the source tree find them here (__FILE__ is relative under ccache).
  target_compile_definitions(${name} PRIVATE KV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()
