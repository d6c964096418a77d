# Build rules shared by every folder.
#
# Layers: each library sees only the headers of itself and of the libraries it links. Its headers
# are linked into an include root of its own under build/include/<target>/ (at their source-tree
# paths, "platform/base/json.h"), and that root is what it hands on to its users; the source tree
# itself is never an include directory. An include from a layer a library does not link therefore
# fails to compile, and kv_library refuses links that go up the layers.
#
# Unity builds (KV_UNITY, on by default) compile the sources of each library and test executable
# in batches (KV_UNITY_LIBRARY_BATCH, KV_UNITY_TEST_BATCH): file-local names must be unique within
# their library, and a .cpp leaves no macro defined and has no file-scope `using namespace`
# besides in tests. moc runs only for the files that hold a Q_OBJECT, Q_GADGET or Q_NAMESPACE.

option(KV_UNITY "Unity builds of the libraries and their tests" ON)
# A library's unit of 16 sources would compile the inline code of Qt, the standard library and
# JSON its sources share once where two units of 8 compile it twice (about a fifth less processor
# time on a sample), but some libraries still repeat file-local names within 16 neighbouring
# sources; it stays at 8 until they are unique. Test units of 8 keep the longest of them off the
# build's critical path.
set(KV_UNITY_LIBRARY_BATCH 8 CACHE STRING "Sources per unity unit of a library")
set(KV_UNITY_TEST_BATCH 8 CACHE STRING "Sources per unity unit of a test executable")

# Layer rank of a source folder: platform < app < plugin < runner; devserver stands apart
# (it may use platform/ and be used by tests). Inside app/ the folders have heights of their own:
# the flavours at its root, models and config < graphql < utils < services < providers < theme and
# design_system < components and controllers < pages < root (the route table, the root component, the entry points).
function(kv_layer_of dir out)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
  string(REGEX REPLACE "/.*" "" top "${rel}")
  if(top STREQUAL "platform")
    set(rank 0)
  elseif(top STREQUAL "app")
    kv_app_rank("${rel}" rank)
  elseif(top STREQUAL "plugin")
    set(rank 20)
  elseif(top STREQUAL "runner")
    set(rank 30)
  elseif(top STREQUAL "devserver")
    set(rank devserver)
  elseif(top STREQUAL "bench")
    set(rank bench)
  else()
    message(FATAL_ERROR "No layer for folder '${rel}'")
  endif()
  set(${out} ${rank} PARENT_SCOPE)
endfunction()

set(KV_APP_RANKS models 10 config 10 graphql 11 utils 12 services 13 providers 14 theme 15
                 design_system 15 components 16 controllers 16 pages 17 root 18)
function(kv_app_rank rel out)
  if(rel STREQUAL "app")
    set(${out} 10 PARENT_SCOPE) # the flavours
    return()
  endif()
  string(REGEX REPLACE "^app/([^/]+).*" "\\1" folder "${rel}")
  list(FIND KV_APP_RANKS ${folder} at)
  if(at EQUAL -1)
    message(FATAL_ERROR "No height for app/${folder}: add it to KV_APP_RANKS (cmake/kv.cmake)")
  endif()
  math(EXPR at "${at} + 1")
  list(GET KV_APP_RANKS ${at} rank)
  set(${out} ${rank} PARENT_SCOPE)
endfunction()

# The one way down: the libraries of app/services and app/graphql (the documents, the client and
# the services over them) are reached only through the holders. A library outside those folders
# links them privately (their headers stay out of its users' include roots), and only the holders
# (app/providers), the controllers, utils and the root may link them at all: a page or component
# that includes a service header fails to compile.
set(KV_APP_INNER services graphql)
set(KV_APP_INNER_USERS providers controllers utils root)

# kv_app_folder(<dir> <out>): the folder of app/ a source folder is in ("services" for
# app/services/pod_formats), empty outside app/ folders (whose links stay as they are).
function(kv_app_folder dir out)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
  set(folder "")
  if(rel MATCHES "^app/([^/]+)")
    set(folder ${CMAKE_MATCH_1})
  endif()
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

# kv_split_inner(<target> <public_out> <private_out> <deps>...): the links of a library of this
# folder that stay public and those made private (the inner libraries, for a library outside
# their folders); fails the configure for a library that may not link them.
function(kv_split_inner target public_out private_out)
  kv_app_folder(${CMAKE_CURRENT_SOURCE_DIR} own)
  set(public)
  set(private)
  foreach(dep IN LISTS ARGN)
    set(inner FALSE)
    if(TARGET ${dep})
      get_target_property(inner ${dep} KV_INNER)
    endif()
    if(NOT inner OR own STREQUAL "" OR own IN_LIST KV_APP_INNER)
      list(APPEND public ${dep})
    elseif(own IN_LIST KV_APP_INNER_USERS)
      list(APPEND private ${dep})
    else()
      message(FATAL_ERROR "${target} (app/${own}) may not link ${dep}: pages, components and the widget folders reach the services only through the holders (app/providers)")
    endif()
  endforeach()
  set(${public_out} ${public} PARENT_SCOPE)
  set(${private_out} ${private} PARENT_SCOPE)
endfunction()

# kv_test_one_way_down(<libraries>...): the test LayerCheck.OneWayDown. A file that includes a
# service header and one that includes a GraphQL header are preprocessed with the include
# directories of each page and component library among <libraries> (neither header may be found)
# and of the holders (both must be), by cmake/check_one_way_down.cmake.
function(kv_test_one_way_down)
  set(dir ${CMAKE_BINARY_DIR}/one_way_down)
  set(blocked)
  foreach(t IN LISTS ARGN app_providers)
    get_target_property(type ${t} TYPE)
    get_target_property(src ${t} SOURCE_DIR)
    kv_app_folder(${src} folder)
    if(NOT t STREQUAL "app_providers")
      if(type STREQUAL "INTERFACE_LIBRARY" OR NOT folder MATCHES "^(pages|components)$")
        continue()
      endif()
      list(APPEND blocked ${t})
    endif()
    file(GENERATE OUTPUT ${dir}/${t}.dirs CONTENT "$<JOIN:$<TARGET_PROPERTY:${t},INCLUDE_DIRECTORIES>,\n>\n")
  endforeach()
  add_test(NAME LayerCheck.OneWayDown
           COMMAND ${CMAKE_COMMAND} -DCXX=${CMAKE_CXX_COMPILER} -DDIR=${dir} -DHOLDERS=app_providers
                   "-DBLOCKED=${blocked}" -P ${PROJECT_SOURCE_DIR}/cmake/check_one_way_down.cmake)
endfunction()

# kv_check_layers(<target> <links>...): fails the configure when a link goes up the layers.
function(kv_check_layers target)
  get_target_property(own ${target} KV_LAYER)
  foreach(dep IN LISTS ARGN)
    if(NOT TARGET ${dep})
      # A folder configured later: checked once every folder is in (names that never become
      # targets are plain link flags).
      if(NOT KV_LAYERS_DEFERRED)
        cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL kv_check_deferred_layer [[${target}]] [[${dep}]])")
      endif()
      continue()
    endif()
    get_target_property(dep_layer ${dep} KV_LAYER)
    if(NOT dep_layer OR own STREQUAL "bench")
      continue()
    endif()
    set(ok TRUE)
    if(dep_layer STREQUAL "devserver")
      set(ok FALSE) # only tests use the devserver (TEST_DEPS)
      if(own STREQUAL "devserver")
        set(ok TRUE)
      endif()
    elseif(own STREQUAL "devserver")
      if(NOT dep_layer EQUAL 0)
        set(ok FALSE)
      endif()
    elseif(dep_layer GREATER own)
      set(ok FALSE)
    endif()
    if(NOT ok)
      message(FATAL_ERROR "${target} (layer ${own}) may not link ${dep} (layer ${dep_layer})")
    endif()
  endforeach()
endfunction()

function(kv_check_deferred_layer target dep)
  set(KV_LAYERS_DEFERRED TRUE)
  kv_check_layers(${target} ${dep})
endfunction()

# kv_expose(<target> <PUBLIC|INTERFACE> <headers>...): the target's include root, holding links to
# the given headers at their source-tree paths.
function(kv_expose target scope)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${root})
  foreach(h IN LISTS ARGN)
    get_filename_component(h ${h} ABSOLUTE)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${h})
    get_filename_component(dir ${root}/${rel} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    file(CREATE_LINK ${h} ${root}/${rel} SYMBOLIC)
  endforeach()
  file(MAKE_DIRECTORY ${root})
  target_include_directories(${target} ${scope} ${root})
  get_filename_component(src_dir ${CMAKE_CURRENT_SOURCE_DIR} ABSOLUTE)
  kv_layer_of(${src_dir} layer)
  kv_app_folder(${src_dir} folder)
  set(inner FALSE)
  if(folder IN_LIST KV_APP_INNER)
    set(inner TRUE)
  endif()
  set_target_properties(${target} PROPERTIES KV_LAYER ${layer} KV_INNER ${inner})
endfunction()

# kv_automoc(<target> <files>...): moc for the files that need it. Each header with a Q_OBJECT,
# Q_GADGET or Q_NAMESPACE gets a moc step of its own, and its moc_<name>.cpp is compiled right after
# <name>.cpp (in the same unity unit, which has read the header already). AUTOMOC's single
# mocs_compilation unit per target, which waited for every library the target links and then held
# up the target's archive, is gone; AUTOMOC stays only for a .cpp that includes its own .moc.
function(kv_automoc target)
  set(header_mocs)
  foreach(f IN LISTS ARGN)
    file(STRINGS ${f} hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
    if(NOT hits)
      continue()
    endif()
    if(f MATCHES "\\.h$")
      get_filename_component(f ${f} ABSOLUTE)
      # A header two targets of a folder list (a module and its test) has one moc step.
      get_property(moc_out DIRECTORY PROPERTY KV_MOC_OF_${f})
      if(NOT moc_out)
        qt6_wrap_cpp(moc_out ${f} TARGET ${target})
        set_property(DIRECTORY PROPERTY KV_MOC_OF_${f} ${moc_out})
      endif()
      list(APPEND header_mocs "${f}|${moc_out}")
      set(moc_out)
    else()
      set_target_properties(${target} PROPERTIES AUTOMOC ON)
    endif()
  endforeach()
  if(NOT header_mocs)
    return()
  endif()
  get_target_property(target_dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  set(ordered)
  foreach(src IN LISTS sources)
    list(APPEND ordered ${src})
    get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${target_dir})
    string(REGEX REPLACE "\\.cpp$" ".h" header ${abs})
    foreach(pair IN LISTS header_mocs)
      string(REPLACE "|" ";" pair "${pair}")
      list(GET pair 0 h)
      if(h STREQUAL header AND NOT abs STREQUAL header)
        list(GET pair 1 moc)
        list(APPEND ordered ${moc})
        list(REMOVE_ITEM header_mocs "${h}|${moc}")
        break()
      endif()
    endforeach()
  endforeach()
  # Headers without a .cpp of the same name: their moc files at the end.
  foreach(pair IN LISTS header_mocs)
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 1 moc)
    list(APPEND ordered ${moc})
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${ordered})
endfunction()

# kv_unity(<target> [<batch>]): unity units of the target when KV_UNITY is on, each of
# KV_UNITY_LIBRARY_BATCH sources (or <batch>) in their order, plus the moc files that follow them.
function(kv_unity target)
  if(NOT KV_UNITY)
    return()
  endif()
  set(batch ${KV_UNITY_LIBRARY_BATCH})
  if(ARGC GREATER 1)
    set(batch ${ARGV1})
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  get_target_property(sources ${target} SOURCES)
  set(count 0)
  set(group 0)
  foreach(src IN LISTS sources)
    if(NOT src MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(name ${src} NAME)
    if(NOT (name MATCHES "^moc_" AND count GREATER 0 AND src MATCHES "^${CMAKE_BINARY_DIR}/"))
      math(EXPR group "${count} / ${batch}")
      math(EXPR count "${count} + 1")
    endif()
    set_source_files_properties(${src} PROPERTIES UNITY_GROUP ${target}_${group})
  endforeach()
  # In a unity unit every .cpp but the first reads as a header to GCC, so anonymous-namespace
  # types in coroutine frames would be reported as if a header used them.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()

# Precompiled headers (KV_PCH, on): the standard library, Qt, QCoro and nlohmann's JSON, compiled
# once into each of three holders and reused by every target of their kind: kv_pch_core (the
# platform layers, the local backend and the lower application folders), kv_pch_widgets (adds Qt
# Gui and Widgets: the application folders from theme/design_system up) and kv_pch_tests (adds
# GoogleTest; every test executable). Only headers that test no macro a target may set differently
# go in (QtTest reads QT_TESTCASE_BUILDDIR, so it stays out); a mismatch is reported
# (-Winvalid-pch) and fails the build. A target whose flags differ from its holder's sets
# DISABLE_PRECOMPILE_HEADERS. Under clang (the fuzz build) the headers carry no timestamp, so that
# ccache can reuse their objects.
option(KV_PCH "Precompiled headers shared by the libraries and by the test executables" ON)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(KV_PCH_FLAGS -fpch-preprocess)
else()
  set(KV_PCH_FLAGS "SHELL:-Xclang -fno-pch-timestamp")
endif()
if(KV_PCH AND CMAKE_CXX_COMPILER_LAUNCHER)
  # ccache caches compiles with precompiled headers only with this sloppiness.
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()
set(KV_PCH_CORE
  <algorithm> <array> <chrono> <cmath> <cstdint> <functional> <map> <memory> <optional> <set>
  <stdexcept> <string> <string_view> <utility> <vector>
  <QByteArray> <QDateTime> <QDebug> <QDir> <QFile> <QHash> <QList> <QObject> <QPointer>
  <QRegularExpression> <QSet> <QString> <QStringList> <QTimer> <QUrl> <QVariant>
  <QCoroTask> <nlohmann/json.hpp>)
set(KV_PCH_WIDGETS
  <QAbstractListModel> <QApplication> <QColor> <QFontMetricsF> <QGridLayout> <QHBoxLayout>
  <QKeyEvent> <QLabel> <QLineEdit> <QListView> <QMouseEvent> <QPainter> <QPainterPath>
  <QPushButton> <QStackedWidget> <QStyledItemDelegate> <QVBoxLayout> <QVariantAnimation> <QWidget>)
# Test code (not the code under test) compiles at KV_TEST_OPTIMIZE in the optimised build: most of
# a test unit's time at -O2 went to optimising GoogleTest's expansions. The Debug build (the
# sanitizer runs) keeps its own level.
set(KV_TEST_OPTIMIZE "-Og" CACHE STRING "Optimisation of the test executables' own code outside Debug builds")
function(kv_test_flags target)
  if(KV_TEST_OPTIMIZE)
    target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:${KV_TEST_OPTIMIZE}>)
  endif()
endfunction()
# kv_pch(<target> <library|tests>): the target compiles with the shared precompiled headers of its
# kind (a library of app/ from the widget layers up takes kv_pch_widgets; any other, the plug-in
# without Qt Gui among them, kv_pch_core). The holders are made at the first call, after the
# build-wide options (sanitizers) are set.
function(kv_pch target kind)
  if(NOT KV_PCH)
    return()
  endif()
  if(NOT TARGET kv_pch_core)
    set(pch_source ${CMAKE_BINARY_DIR}/kv_pch.cpp)
    file(WRITE ${pch_source} "// The holder of the shared precompiled headers.\n")
    foreach(holder core widgets tests)
      add_library(kv_pch_${holder} STATIC ${pch_source})
      target_compile_options(kv_pch_${holder} PRIVATE ${KV_PCH_FLAGS})
    endforeach()
    target_link_libraries(kv_pch_core PRIVATE Qt6::Core QCoro6::Core nlohmann_json::nlohmann_json)
    target_precompile_headers(kv_pch_core PRIVATE ${KV_PCH_CORE})
    target_link_libraries(kv_pch_widgets PRIVATE Qt6::Widgets QCoro6::Core nlohmann_json::nlohmann_json)
    target_precompile_headers(kv_pch_widgets PRIVATE ${KV_PCH_CORE} ${KV_PCH_WIDGETS})
    target_link_libraries(kv_pch_tests PRIVATE Qt6::Widgets QCoro6::Core nlohmann_json::nlohmann_json GTest::gmock)
    target_precompile_headers(kv_pch_tests PRIVATE ${KV_PCH_CORE} ${KV_PCH_WIDGETS} <gtest/gtest.h> <gmock/gmock.h>)
    kv_test_flags(kv_pch_tests)
  endif()
  set(holder ${kind})
  if(kind STREQUAL "library")
    set(holder core)
    get_target_property(layer ${target} KV_LAYER)
    if(layer MATCHES "^[0-9]+$" AND layer GREATER_EQUAL 15 AND layer LESS 20)
      set(holder widgets)
    endif()
  endif()
  target_compile_options(${target} PRIVATE ${KV_PCH_FLAGS})
  target_precompile_headers(${target} REUSE_FROM kv_pch_${holder})
  # Checked once the folder is read, after its own options.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL kv_pch_check [[${target}]] [[kv_pch_${holder}]])")
endfunction()

# A target with compile options of its own (say -fno-math-errno, which defines a macro the system
# headers test) cannot use its holder's headers: it compiles without them. Options it shares with
# the holder (the build-wide sanitizer flags) do not count.
function(kv_pch_check target holder)
  get_target_property(options ${target} COMPILE_OPTIONS)
  get_target_property(shared ${holder} COMPILE_OPTIONS)
  if(shared)
    list(REMOVE_ITEM options ${shared})
  endif()
  list(FILTER options EXCLUDE REGEX "^-W|^-fpch-preprocess$|^SHELL:-Xclang -fno-pch-timestamp$|^\\$<\\$<NOT:\\$<CONFIG:Debug>>:")
  if(options)
    set_target_properties(${target} PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
  endif()
endfunction()

# kv_library(<name> [SHARED] [DEPS <targets>...] [TEST_DEPS <targets>...] [SUBDIRS <dirs>...]
#            [EXTRA_SOURCES <files>...])
#
# One library per folder: every .cpp in the folder (and in SUBDIRS) except *_test.cpp, plus
# EXTRA_SOURCES (files of the folder's own that sit elsewhere). Every *_test.cpp of the folder goes
# into one test executable <name>_tests, run by CTest.
function(kv_library name)
  cmake_parse_arguments(KV "SHARED" "" "DEPS;TEST_DEPS;SUBDIRS;EXTRA_SOURCES" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  set(globs ${dir}/*.cpp)
  set(header_globs ${dir}/*.h)
  set(test_globs ${dir}/*_test.cpp)
  foreach(sub IN LISTS KV_SUBDIRS)
    if(NOT IS_DIRECTORY ${dir}/${sub})
      message(FATAL_ERROR "${name}: no folder ${dir}/${sub}")
    endif()
    list(APPEND globs ${dir}/${sub}/*.cpp)
    list(APPEND header_globs ${dir}/${sub}/*.h)
    list(APPEND test_globs ${dir}/${sub}/*_test.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  file(GLOB headers CONFIGURE_DEPENDS ${header_globs})
  file(GLOB tests CONFIGURE_DEPENDS ${test_globs})
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  foreach(extra IN LISTS KV_EXTRA_SOURCES)
    get_filename_component(extra ${extra} ABSOLUTE)
    if(extra MATCHES "\\.h$")
      list(APPEND headers ${extra})
    else()
      list(APPEND sources ${extra})
    endif()
  endforeach()
  if(KV_SHARED)
    add_library(${name} SHARED ${sources} ${headers})
  elseif(sources)
    add_library(${name} STATIC ${sources} ${headers})
  else()
    add_library(${name} INTERFACE ${headers})
  endif()
  if(sources OR KV_SHARED)
    kv_expose(${name} PUBLIC ${headers})
    kv_split_inner(${name} public_deps private_deps ${KV_DEPS})
    target_link_libraries(${name} PUBLIC ${public_deps} PRIVATE ${private_deps})
    kv_automoc(${name} ${sources} ${headers})
    kv_unity(${name})
    kv_pch(${name} library)
  else()
    kv_expose(${name} INTERFACE ${headers})
    kv_split_inner(${name} public_deps private_deps ${KV_DEPS})
    if(private_deps)
      message(FATAL_ERROR "${name} has no sources and cannot link ${private_deps} privately")
    endif()
    target_link_libraries(${name} INTERFACE ${KV_DEPS})
  endif()
  kv_check_layers(${name} ${KV_DEPS})
  if(tests)
    kv_test_executable(${name}_tests ${tests})
    # A library's tests see what the library sees (its private links too).
    target_link_libraries(${name}_tests PRIVATE ${name} ${private_deps} ${KV_TEST_DEPS})
  endif()
endfunction()

# A test executable on the shared test main (QApplication on the offscreen platform).
function(kv_test_executable name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE kv_testing GTest::gmock)
  kv_automoc(${name} ${ARGN})
  kv_unity(${name} ${KV_UNITY_TEST_BATCH})
  kv_test_flags(${name})
  kv_pch(${name} tests)
  # Tests find files of the source tree through test::sourcePath (test_output.h): no test object
  # names the checkout, so the compiler cache serves them in any clone. Each test carries its
  # folder as label (scripts/test KV_TEST_FOLDERS runs those of some folders).
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "${folder}"
    DISCOVERY_TIMEOUT 60)
endfunction()
