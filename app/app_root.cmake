# The application library data/app.so: the files at the root of app/ (entry points, flavours,
# root component) over the folder libraries. Included by app/CMakeLists.txt.

set(KV_FLAVOR dev CACHE STRING "Build flavour of the application library: dev or prod")
set_property(CACHE KV_FLAVOR PROPERTY STRINGS dev prod)
if(KV_FLAVOR STREQUAL "dev")
  set(kv_app_main ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
elseif(KV_FLAVOR STREQUAL "prod")
  set(kv_app_main ${CMAKE_CURRENT_SOURCE_DIR}/main_prod.cpp)
else()
  message(FATAL_ERROR "KV_FLAVOR must be dev or prod, not '${KV_FLAVOR}'")
endif()
if(NOT EXISTS ${kv_app_main})
  message(FATAL_ERROR "The ${KV_FLAVOR} flavour needs ${kv_app_main}")
endif()

# Everything the root files may use: the folder libraries and the platform layers that exist.
set(kv_app_deps)
foreach(lib app_flavors app_models app_config app_graphql app_utils app_theme app_design_system app_components
            app_services app_services_gps app_services_load app_routes app_providers app_pages app_controllers
            kv_channels kv_state kv_router kv_storage kv_cloud kv_system kv_base)
  if(TARGET ${lib})
    list(APPEND kv_app_deps ${lib})
  endif()
endforeach()

file(GLOB kv_root_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
file(GLOB kv_root_headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
file(GLOB kv_root_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
list(FILTER kv_root_sources EXCLUDE REGEX "/(main|main_prod|engine_entry)\\.cpp$|_test\\.cpp$")
# Root files that a folder library already compiles (as app_flavors does) are not compiled twice.
foreach(lib IN LISTS kv_app_deps)
  get_target_property(lib_type ${lib} TYPE)
  if(lib_type STREQUAL "INTERFACE_LIBRARY")
    continue()
  endif()
  get_target_property(lib_dir ${lib} SOURCE_DIR)
  get_target_property(lib_sources ${lib} SOURCES)
  foreach(src IN LISTS lib_sources)
    get_filename_component(src_abs "${src}" ABSOLUTE BASE_DIR "${lib_dir}")
    list(REMOVE_ITEM kv_root_sources "${src_abs}")
  endforeach()
endforeach()

# The root files except the entry points, as a static library the tests can link.
if(kv_root_sources)
  add_library(app_root STATIC ${kv_root_sources} ${kv_root_headers})
  target_include_directories(app_root PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(app_root PUBLIC ${kv_app_deps} Qt6::Widgets)
else()
  add_library(app_root INTERFACE)
  target_include_directories(app_root INTERFACE ${PROJECT_SOURCE_DIR})
  target_link_libraries(app_root INTERFACE ${kv_app_deps} Qt6::Widgets)
endif()
if(kv_root_tests)
  kv_test_executable(app_root_tests ${kv_root_tests})
  target_link_libraries(app_root_tests PRIVATE app_root kv_devserver Qt6::HttpServer)
endif()

# data/app.so beside the program: only korvane_app_main is exported.
add_library(app SHARED ${CMAKE_CURRENT_SOURCE_DIR}/engine_entry.cpp ${kv_app_main})
target_link_libraries(app PRIVATE app_root)
target_link_options(app PRIVATE -Wl,--exclude-libs,ALL)
set_target_properties(app PROPERTIES
  PREFIX ""
  SUFFIX ".so"
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/runner/data)
target_compile_definitions(app PRIVATE KV_FLAVOR_NAME="${KV_FLAVOR}")
