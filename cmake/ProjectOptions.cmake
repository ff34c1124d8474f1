# Warnings, sanitizers and the small helpers every folder uses.

if(WAX_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(WAX_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT WAX_SANITIZE STREQUAL "")
  message(FATAL_ERROR "WAX_SANITIZE must be empty, address or thread")
endif()

# Project code is built with warnings as errors; third-party headers come in as system includes.
# GCC 12 at -O3 (Release) reports overlapping copies, out-of-bounds moves and over-reads inside libstdc++'s own
# string concatenation and vector insertion that cannot happen (its -Wrestrict, -Warray-bounds and -Wstringop-*
# false positives); left on, no Release build of the tree gets through. Other configurations keep these warnings.
function(wax_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-missing-field-initializers)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE "$<$<CONFIG:Release>:-Wno-restrict;-Wno-array-bounds;-Wno-stringop-overread;-Wno-stringop-overflow>")
  endif()
endfunction()

# Collects the sources of a folder tree (new files are picked up at the next build).
function(wax_glob_sources out)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${dir}/*.cpp ${dir}/*.c ${dir}/*.h ${dir}/*.ui ${dir}/*.qrc)
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Adds every immediate sub-folder of the current folder that has a CMakeLists.txt. Folders whose
# CMakeLists.txt starts with the line "# needs: application" are skipped when the application is not built.
function(wax_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      file(STRINGS ${child}/CMakeLists.txt first LIMIT_COUNT 1)
      if(first STREQUAL "# needs: application" AND NOT WAX_BUILD_APPLICATION)
        continue()
      endif()
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# One GoogleTest program, registered with CTest.
# wax_add_gtest(name SOURCES a.cpp b.cpp LIBS lib1 lib2 [ENV VAR=value ...] [SERIAL] [LABEL label])
# SERIAL: the program's tests run alone (they pace a simulator in real time and must not share the CPU).
# LABEL: a CTest label for the program's tests (ctest -L <label>).
function(wax_add_gtest name)
  cmake_parse_arguments(T "SERIAL;CASES_ALONE" "LABEL" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  wax_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_compile_definitions(${name} PRIVATE WAX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    WAX_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(T_ENV)
    # gtest_discover_tests flattens property lists, so the program sets its own environment at start-up.
    string(REPLACE ";" "\\037" env "${T_ENV}")
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/TestEnvironment.cpp)
    set_source_files_properties(${PROJECT_SOURCE_DIR}/tests/support/TestEnvironment.cpp TARGET_DIRECTORY ${name}
      PROPERTIES COMPILE_DEFINITIONS "WAX_TEST_ENVIRONMENT=\"${env}\"")
  endif()
  set(extra)
  if(T_SERIAL)
    list(APPEND extra RUN_SERIAL TRUE)
  endif()
  if(T_LABEL)
    list(APPEND extra LABELS ${T_LABEL})
  endif()
  if(extra)
    set(extra PROPERTIES ${extra})
  endif()
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} DISCOVERY_TIMEOUT 60 ${extra})
  # CTest runs each case in a process of its own, which hides a case that leaves something behind for the next
  # (an open log, a singleton's state): the program also runs whole, its cases in a new random order each run
  # (the seed is in the output).
  # CASES_ALONE: each case is a whole application run (its window, services and simulators made once per
  # process), so the cases cannot share a process and the whole-program run is left out.
  if(NOT T_CASES_ALONE)
    add_test(NAME ${name}.whole COMMAND ${name} --gtest_shuffle WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    if(T_SERIAL)
      set_tests_properties(${name}.whole PROPERTIES RUN_SERIAL TRUE)
    endif()
  endif()
endfunction()

if(WAX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "WAX_FUZZ needs clang (CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# A fuzz target: `LLVMFuzzerTestOneInput` in SOURCES.
# Normal builds make a replay program that runs every file of tests/fixtures/fuzz/<name>/ as a CTest test
# (kept crash inputs stay fixed); WAX_FUZZ builds make the libFuzzer program fuzz_<name>.
function(wax_add_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  set(corpus ${PROJECT_SOURCE_DIR}/tests/fixtures/fuzz/${name})
  if(WAX_FUZZ)
    add_executable(fuzz_${name} ${F_SOURCES})
    target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(replay_${name} ${F_SOURCES} ${PROJECT_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
    wax_warnings(replay_${name})
    target_link_libraries(replay_${name} PRIVATE ${F_LIBS})
    add_test(NAME fuzz_replay_${name} COMMAND replay_${name} ${corpus})
  endif()
endfunction()

# A floor: a library whose headers are reached through an include root of its own that holds nothing but the
# floor's headers (links into the source tree, under the folder name the includes use), so a floor compiles against
# its own headers and those of the floors it links, and an include that runs up a floor finds no file.
# wax_floor(target FOLDER <include prefix, e.g. board or headNv/items> SOURCE_DIR <dir> [BELOW floors...])
# A floor without sources (.cpp, .ui, .qrc) is an interface library.
function(wax_floor target)
  cmake_parse_arguments(F "" "FOLDER;SOURCE_DIR" "BELOW" ${ARGN})
  set(root ${PROJECT_BINARY_DIR}/floors/${target})
  file(GLOB sources CONFIGURE_DEPENDS ${F_SOURCE_DIR}/*.cpp ${F_SOURCE_DIR}/*.ui ${F_SOURCE_DIR}/*.qrc)
  file(GLOB headers CONFIGURE_DEPENDS ${F_SOURCE_DIR}/*.h)
  # One link per header, not one for the folder: a floor's folder may hold another floor's folder (machine holds
  # machine/card), and a folder link would let the floors below see that one too.
  if(IS_SYMLINK ${root}/${F_FOLDER})
    file(REMOVE ${root}/${F_FOLDER})
  endif()
  file(MAKE_DIRECTORY ${root}/${F_FOLDER})
  foreach(header IN LISTS headers)
    get_filename_component(name ${header} NAME)
    file(CREATE_LINK ${header} ${root}/${F_FOLDER}/${name} SYMBOLIC)
  endforeach()
  if(sources)
    add_library(${target} STATIC ${sources} ${headers})
    target_include_directories(${target} PUBLIC ${root})
    target_link_libraries(${target} PUBLIC ${F_BELOW})
    set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    wax_warnings(${target})
  else()
    add_library(${target} INTERFACE ${headers})
    target_include_directories(${target} INTERFACE ${root})
    target_link_libraries(${target} INTERFACE ${F_BELOW})
  endif()
endfunction()
