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

# Everything the root files may use: the folder libraries and the platform layers.
set(kv_app_deps ${KV_APP_LIBRARIES} kv_host kv_channels kv_state kv_router kv_storage kv_cloud kv_system kv_base)

file(GLOB kv_root_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
file(GLOB kv_root_headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
file(GLOB kv_root_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
list(FILTER kv_root_sources EXCLUDE REGEX "/(main|main_prod|engine_entry)\\.cpp$|_test\\.cpp$")
list(REMOVE_ITEM kv_root_sources ${CMAKE_CURRENT_SOURCE_DIR}/flavors.cpp)
list(REMOVE_ITEM kv_root_headers ${CMAKE_CURRENT_SOURCE_DIR}/flavors.h)

# The root files except the entry points, as a static library the tests can link.
add_library(app_root STATIC ${kv_root_sources} ${kv_root_headers})
kv_expose(app_root PUBLIC ${kv_root_headers})
target_link_libraries(app_root PUBLIC ${kv_app_deps} Qt6::Widgets)
kv_check_layers(app_root ${kv_app_deps})
kv_automoc(app_root ${kv_root_sources} ${kv_root_headers})
kv_unity(app_root)
if(kv_root_tests)
  kv_test_executable(app_root_tests ${kv_root_tests})
  target_link_libraries(app_root_tests PRIVATE app_root kv_devserver Qt6::HttpServer)
endif()

# data/app.so beside the program: only korvane_app_main is exported. Its entry hands the pod link
# client (pod_ble/, configured after this folder) the engine's channels, so the library needs it.
add_library(app SHARED ${CMAKE_CURRENT_SOURCE_DIR}/engine_entry.cpp ${kv_app_main})
target_link_libraries(app PRIVATE app_root korvane_pod_ble)
target_link_options(app PRIVATE -Wl,--exclude-libs,ALL)
set_target_properties(app PROPERTIES
  PREFIX ""
  SUFFIX ".so"
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/runner/data)
target_compile_definitions(app PRIVATE KV_FLAVOR_NAME="${KV_FLAVOR}")
