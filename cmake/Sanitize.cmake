# The checked build of DW_SANITIZE and DW_FUZZ (see the top CMakeLists.txt).

if(DW_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "DW_FUZZ needs clang (libFuzzer): configure with CC=clang CXX=clang++")
endif()

if(DW_SANITIZE)
    add_compile_options(-fsanitize=${DW_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${DW_SANITIZE})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        # Modules are linked with --no-undefined and loaded by path, so they
        # and the program share one runtime library instead of each carrying
        # the checks statically; the program folder finds it by its run path.
        add_link_options(-shared-libsan)
        string(REPLACE "," ";" dw_sanitizers "${DW_SANITIZE}")
        if("address" IN_LIST dw_sanitizers)
            set(dw_runtime_name libclang_rt.asan-x86_64.so)
        else()
            set(dw_runtime_name libclang_rt.ubsan_standalone-x86_64.so)
        endif()
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dw_runtime_name}
                        OUTPUT_VARIABLE dw_sanitizer_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
        get_filename_component(dw_sanitizer_runtime_dir "${dw_sanitizer_runtime}" DIRECTORY)
        list(APPEND CMAKE_BUILD_RPATH "${dw_sanitizer_runtime_dir}")
    endif()
endif()

if(DW_FUZZ)
    if(DW_SANITIZE)
        # Coverage for the fuzzer in every library and module: the checks'
        # shared runtime answers the coverage calls of modules linked with
        # --no-undefined. Without it only the fuzz targets are covered.
        add_compile_options(-fsanitize=fuzzer-no-link)
    endif()
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.fuzzer-x86_64.a
                    OUTPUT_VARIABLE DW_FUZZER_LIBRARY OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(DW_FUZZ_DIR ${CMAKE_BINARY_DIR}/fuzz)
endif()
add_library(dw_fuzz_support INTERFACE)
target_include_directories(dw_fuzz_support INTERFACE ${PROJECT_SOURCE_DIR}/testing/fuzz)

# dw_add_fuzzer(NAME SOURCES ... [LIBS ...] [SEEDS folder] [MAKE_SEEDS command ...])
# With DW_FUZZ, a libFuzzer target in build/fuzz. It runs with the program
# folder of the build, so that modules created by path are the checked ones.
# Otherwise the harness becomes a replay program, build/tests/NAME_replay,
# that feeds it the files it is given, run as the test NAME_replay (label
# fuzz) over its seeds: the SEEDS folder, or the folder that MAKE_SEEDS (run
# as a test before it) writes, given as the command's last argument. So a
# harness that no longer builds, or fails on its seeds, fails the tests. A
# harness whose LIBS are not all in the build (see DW_MODULES) is left out.
function(dw_add_fuzzer name)
    cmake_parse_arguments(arg "" "SEEDS" "SOURCES;LIBS;MAKE_SEEDS" ${ARGN})
    foreach(lib IN LISTS arg_LIBS)
        if(NOT TARGET ${lib})
            return()
        endif()
    endforeach()
    if(DW_FUZZ)
        add_executable(${name} ${arg_SOURCES})
        set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${DW_FUZZ_DIR})
        target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
        # libFuzzer (its main and its coverage calls) as a plain library rather
        # than -fsanitize=fuzzer, which puts the C++ library ahead of the checks'
        # runtime; the runtime has to be the first library the program loads.
        target_link_libraries(${name} PRIVATE ${DW_FUZZER_LIBRARY})
    else()
        set(program ${name})
        set(name ${name}_replay)
        add_executable(${name} ${arg_SOURCES} ${PROJECT_SOURCE_DIR}/testing/fuzz/ReplayMain.cpp)
        set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${DW_TEST_DIR})
        set(seeds ${arg_SEEDS})
        if(arg_MAKE_SEEDS)
            set(seeds ${CMAKE_CURRENT_BINARY_DIR}/${program}-seeds)
            add_test(NAME ${program}_seeds COMMAND ${arg_MAKE_SEEDS} ${seeds})
            set_tests_properties(${program}_seeds PROPERTIES LABELS fuzz FIXTURES_SETUP ${program}_seeds)
        endif()
        add_test(NAME ${name} COMMAND ${name} ${seeds})
        set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 300)
        if(arg_MAKE_SEEDS)
            set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED ${program}_seeds)
        endif()
    endif()
    target_link_libraries(${name} PRIVATE dw_fuzz_support dw_base ${arg_LIBS})
    target_compile_definitions(${name} PRIVATE DW_PROGRAM_FOLDER="${DW_BIN_DIR}")
endfunction()

# dw_fuzzer_peers(NAME peer ...)
# Modules NAME loads by path, built with it (the libFuzzer target or the replay).
function(dw_fuzzer_peers name)
    if(NOT DW_FUZZ)
        set(name ${name}_replay)
    endif()
    if(NOT TARGET ${name})
        return()
    endif()
    foreach(peer IN LISTS ARGN)
        if(TARGET ${peer})
            add_dependencies(${name} ${peer})
        endif()
    endforeach()
endfunction()
