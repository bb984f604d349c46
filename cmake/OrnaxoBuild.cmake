# Common compile settings and the helpers every subsystem folder uses.

add_library(ov_options INTERFACE)
target_compile_options(ov_options INTERFACE -Wall -Wextra)
if(OV_WERROR)
  target_compile_options(ov_options INTERFACE -Werror)
endif()

if(OV_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(OV_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT OV_SANITIZE STREQUAL "")
  message(FATAL_ERROR "OV_SANITIZE must be empty, 'address' or 'thread'")
endif()

# ov_add_library(<name> [SOURCES ...] [GLOB [SUBDIRS ...]] [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# GLOB takes every .cpp/.c directly in the calling folder (and listed SUBDIRS).
function(ov_add_library name)
  cmake_parse_arguments(A "GLOB" "" "SOURCES;SUBDIRS;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  set(srcs ${A_SOURCES})
  if(A_GLOB)
    file(GLOB g CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
    list(APPEND srcs ${g})
    foreach(sd IN LISTS A_SUBDIRS)
      file(GLOB g CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sd}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${sd}/*.c)
      list(APPEND srcs ${g})
    endforeach()
  endif()
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_DEPS} PRIVATE ov_options ${A_PRIVATE_DEPS})
  # Headers are included by their path from the source root ("zel/zelstring.h").
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# Extra compile options for the test binaries' own sources, not for the libraries they test.
# scripts/test sets -Og in the sanitizer trees: instrumented optimised compiles are dear (UBSan's
# checks double the time of an -O1 unit), test sources are most of those trees, and the code
# under test keeps the tree's level.
set(OV_TEST_COMPILE_OPTIONS "" CACHE STRING "Extra compile options for the sources of test binaries")

# Sanitizer builds compile only the test binaries that ask for that sanitizer.
if(NOT OV_SANITIZE STREQUAL "")
  add_custom_target(ov_sanitize_targets)
endif()

# ov_add_gtest(<name> [GLOB] [SOURCES ...] LIBS ... [SANITIZE address thread])
# One GoogleTest binary, with the shared test helpers (testsupport/); its cases are registered
# with CTest one by one, labelled "unit", or "sanitize" in the sanitizer builds that SANITIZE
# names.
function(ov_add_gtest name)
  cmake_parse_arguments(A "GLOB" "" "SOURCES;LIBS;SANITIZE" ${ARGN})
  set(srcs ${A_SOURCES})
  if(A_GLOB)
    file(GLOB g CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    list(APPEND srcs ${g})
  endif()
  add_executable(${name} ${srcs})
  target_compile_options(${name} PRIVATE ${OV_TEST_COMPILE_OPTIONS})
  target_link_libraries(${name} PRIVATE ov_options ${A_LIBS} ov_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  set(labels unit)
  if(NOT OV_SANITIZE STREQUAL "")
    if(OV_SANITIZE IN_LIST A_SANITIZE)
      add_dependencies(ov_sanitize_targets ${name})
      # One label only: a list would be split into separate test properties on discovery.
      set(labels sanitize)
    else()
      set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
  endif()
  # Listing the cases runs the binary at build time; scripts/test builds at a low priority
  # beside running tests, where a sanitized binary may wait long for a core.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 180 PROPERTIES LABELS "${labels}")
endfunction()

# ov_add_gui_gtest(<name> [GLOB] [OWN_APP] [SOURCES ...] LIBS ... [SANITIZE address thread])
# A GoogleTest binary of the GUI: the toolkit runs for real (testsupport/gui gives it its main
# and the helpers). The whole binary is one CTest test labelled "gui", run under a virtual X
# server of its own (xvfb-run -a), so binaries that move the pointer or read the screen never
# share a display and still run in parallel. With OWN_APP the main starts no toolkit: each
# test enters it with an application of its own. The sanitizer builds leave these out, except
# in the builds that SANITIZE names, where the binary runs the same way labelled "sanitize".
function(ov_add_gui_gtest name)
  cmake_parse_arguments(A "GLOB;OWN_APP" "" "SOURCES;LIBS;SANITIZE" ${ARGN})
  set(srcs ${A_SOURCES})
  if(A_GLOB)
    file(GLOB g CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    list(APPEND srcs ${g})
  endif()
  add_executable(${name} ${srcs})
  target_compile_options(${name} PRIVATE ${OV_TEST_COMPILE_OPTIONS})
  if(A_OWN_APP)
    set(guimain ov_guitestentry)
  else()
    set(guimain ov_guitestsupport)
  endif()
  target_link_libraries(${name} PRIVATE ov_options ${A_LIBS} ${guimain} ov_testsupport GTest::gtest GTest::gmock)
  set(label gui)
  if(NOT OV_SANITIZE STREQUAL "")
    if(NOT OV_SANITIZE IN_LIST A_SANITIZE)
      set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
      return()
    endif()
    add_dependencies(ov_sanitize_targets ${name})
    set(label sanitize)
  endif()
  find_program(OV_XVFB_RUN xvfb-run REQUIRED)
  # xvfb-run -a takes the first display number without a lock file, so servers started in the
  # same instant (these binaries start first, and the three trees' runs overlap) can pick the
  # same one, and a binary then finds a server that refuses it. Each binary starts its search
  # at a number of its own: the trees in separate ranges, the binaries two apart.
  get_property(index GLOBAL PROPERTY OV_GUI_TEST_COUNT)
  if(NOT index)
    set(index 0)
  endif()
  math(EXPR next "${index} + 1")
  set_property(GLOBAL PROPERTY OV_GUI_TEST_COUNT ${next})
  if(OV_SANITIZE STREQUAL "thread")
    set(base 400)
  elseif(OV_SANITIZE STREQUAL "address")
    set(base 600)
  else()
    set(base 200)
  endif()
  math(EXPR display "${base} + 2 * ${index}")
  add_test(NAME ${name}
    COMMAND ${OV_XVFB_RUN} -a -n ${display} -s "-screen 0 1600x1200x24 -nolisten tcp" $<TARGET_FILE:${name}>)
  # A whole binary is one of the longest tests of a run: it starts first, so that a parallel
  # run does not end on it alone (ctest knows no earlier times in a fresh tree).
  set_tests_properties(${name} PROPERTIES LABELS ${label} TIMEOUT 600 COST 100)
  if(OV_SANITIZE STREQUAL "address")
    set_tests_properties(${name} PROPERTIES ENVIRONMENT
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/testsupport/gui/lsan-toolkit.supp")
  endif()
endfunction()

# ov_spirv_header(<out-var> <shader.comp> <symbol> [DEFINES NAME=VALUE ...])
# Compiles a GLSL compute shader to SPIR-V at build time and writes it as a C++ header holding
# `const uint32_t <symbol>[]`, at <build>/generated/<folder of the shader>/<symbol>.h with the
# "_spv" suffix of the symbol turned into ".spv" (interp_fp32_spv -> interp_fp32.spv.h). The
# header's path is appended to <out-var>; include it by its path from the source root.
function(ov_spirv_header out src symbol)
  cmake_parse_arguments(A "" "" "DEFINES" ${ARGN})
  get_filename_component(abs ${src} ABSOLUTE)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${abs})
  get_filename_component(reldir ${rel} DIRECTORY)
  string(REGEX REPLACE "_spv$" ".spv" base ${symbol})
  set(header ${PROJECT_BINARY_DIR}/generated/${reldir}/${base}.h)
  set(defs "")
  foreach(d IN LISTS A_DEFINES)
    list(APPEND defs -D${d})
  endforeach()
  add_custom_command(OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/generated/${reldir}
    COMMAND ${OV_GLSLANG_VALIDATOR} -V --quiet ${defs} --vn ${symbol} -o ${header} ${abs}
    DEPENDS ${abs}
    COMMENT "SPIR-V ${symbol}"
    VERBATIM)
  set(${out} ${${out}} ${header} PARENT_SCOPE)
endfunction()

# ov_add_plugin_bundle(<Name> TARGET <target> SOURCES ... [LIBS ...] ENTRIES ... [INI <file>]
#                      [FOLDER <subfolder>])
# A plug-in bundle as the editor loads it: <build>/plugins/<Name>.plugin/Contents/MacOS/<Name>, a
# loadable module. A version script exports the entries and nothing else: hidden visibility
# alone still exports the instances of standard templates the module uses. INI, when given, is
# copied to Contents/Resources/plugin.ini, which the test host reads. FOLDER puts the bundle into
# a subfolder of the plug-in folder (the main plug-in sits in "Plug-ins", where the shims look
# for it and the host does not).
function(ov_add_plugin_bundle name)
  cmake_parse_arguments(A "" "TARGET;INI;FOLDER" "SOURCES;LIBS;ENTRIES" ${ARGN})
  if(NOT A_TARGET OR NOT A_ENTRIES)
    message(FATAL_ERROR "ov_add_plugin_bundle(${name}) needs TARGET and ENTRIES")
  endif()
  if(A_FOLDER)
    set(bundle "${PROJECT_BINARY_DIR}/plugins/${A_FOLDER}/${name}.plugin")
  else()
    set(bundle "${PROJECT_BINARY_DIR}/plugins/${name}.plugin")
  endif()
  add_library(${A_TARGET} MODULE ${A_SOURCES})
  target_link_libraries(${A_TARGET} PRIVATE ov_options ${A_LIBS})
  set_target_properties(${A_TARGET} PROPERTIES
    PREFIX "" SUFFIX "" OUTPUT_NAME "${name}"
    LIBRARY_OUTPUT_DIRECTORY "${bundle}/Contents/MacOS")
  list(JOIN A_ENTRIES "; " entries)
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${A_TARGET}.exports)
  file(WRITE ${map} "{\n  global: ${entries};\n  local: *;\n};\n")
  target_link_options(${A_TARGET} PRIVATE "LINKER:--version-script=${map}")
  set_property(TARGET ${A_TARGET} APPEND PROPERTY LINK_DEPENDS ${map})
  set_property(TARGET ${A_TARGET} PROPERTY OV_BUNDLE_DIR ${bundle})
  if(A_INI)
    configure_file(${A_INI} ${bundle}/Contents/Resources/plugin.ini COPYONLY)
  endif()
endfunction()

# ov_link_models_dat(<target>)
# A program that reads the Real-ESRGAN models finds "models.dat" in the "data" folder of its
# resources folder, "Resources" beside the folder that holds the program (as for
# build/<config>/app/ornaxo-vell -> build/<config>/Resources). This links the archive the build
# writes (OV_MODELS_DAT) there, after every build of the target.
function(ov_link_models_dat target)
  if(NOT OV_MODELS_FOUND)
    return()
  endif()
  add_dependencies(${target} ov_models_dat)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:${target}>/../Resources/data
    COMMAND ${CMAKE_COMMAND} -E create_symlink ${OV_MODELS_DAT}
      $<TARGET_FILE_DIR:${target}>/../Resources/data/models.dat
    VERBATIM)
endfunction()
