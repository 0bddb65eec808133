# Helpers shared by every module's CMakeLists.txt.

# dw_add_server(NAME [SUBDIR dir] SOURCES ... [LIBS ...])
# A loadable module in the program folder (or a folder below it), named
# NAME.so without the lib prefix, as the system loads it by file name.
function(dw_add_server name)
    cmake_parse_arguments(arg "" "SUBDIR" "SOURCES;LIBS" ${ARGN})
    add_library(${name} SHARED ${arg_SOURCES})
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so")
    if(arg_SUBDIR)
        set_target_properties(${name} PROPERTIES
            LIBRARY_OUTPUT_DIRECTORY ${DW_BIN_DIR}/${arg_SUBDIR})
    endif()
    # Calls a module makes to its own exports stay inside it.
    target_link_options(${name} PRIVATE -Wl,-Bsymbolic-functions -Wl,--no-undefined)
    target_link_libraries(${name} PRIVATE ${arg_LIBS})
endfunction()

# dw_add_headers(NAME [USES ...])
# NAMEHeaders: a module's public headers (its include/ folder) as a
# headers-only target, with the headers targets and packages they include.
# Callers that use the module's interfaces link it; the module's own
# library links it PUBLIC.
function(dw_add_headers name)
    cmake_parse_arguments(arg "" "" "USES" ${ARGN})
    add_library(${name}Headers INTERFACE)
    target_include_directories(${name}Headers INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name}Headers INTERFACE ${arg_USES})
endfunction()

# dw_runtime_peers(TARGET PEER ...)
# Targets that TARGET loads from the program folder at run time (servers,
# plug-ins, templates, data files), built before it. They may come from
# folders read after TARGET's, so they are looked up once the whole tree is
# read (dw_resolve_runtime_peers, run once at the end of the top
# CMakeLists.txt); a peer left out of the build (DW_MODULES) is skipped.
function(dw_runtime_peers target)
    set_property(GLOBAL APPEND PROPERTY DW_RUNTIME_PEER_USERS ${target})
    set_property(GLOBAL APPEND PROPERTY DW_RUNTIME_PEERS_${target} ${ARGN})
endfunction()

function(dw_resolve_runtime_peers)
    get_property(users GLOBAL PROPERTY DW_RUNTIME_PEER_USERS)
    list(REMOVE_DUPLICATES users)
    foreach(user IN LISTS users)
        get_property(peers GLOBAL PROPERTY DW_RUNTIME_PEERS_${user})
        list(REMOVE_DUPLICATES peers)
        foreach(peer IN LISTS peers)
            if(TARGET ${peer})
                add_dependencies(${user} ${peer})
            endif()
        endforeach()
    endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL dw_resolve_runtime_peers)

# How test executables are compiled. Their code is mostly GoogleTest macros
# and the standard library's templates, so what costs is reading those
# headers and optimising the code they expand to, once per source file:
# one precompiled header of them (made by dw_test_pch) serves every test, and
# the tests' own code is built at -O1 (the code under test keeps its
# libraries' optimisation). Every test compiles with -fPIC, as Qt's targets
# ask, so that all of them match the flags the header was made with; a test
# whose flags differ more gets a -Winvalid-pch warning and reads the headers
# as usual. (A unity build does not suit the tests: most files keep helpers
# of the same names in unnamed namespaces.)
function(dw_test_compile_settings name)
    target_compile_options(${name} PRIVATE -fPIC $<$<CONFIG:Release,RelWithDebInfo>:-O1>)
    if(name STREQUAL "dw_test_pch")
        target_precompile_headers(${name} PRIVATE
            <algorithm> <array> <atomic> <chrono> <cstdint> <cstring> <filesystem> <fstream> <functional> <map>
            <memory> <mutex> <optional> <set> <sstream> <string> <thread> <unordered_map> <vector>
            <gtest/gtest.h> <gmock/gmock.h>)
    else()
        target_precompile_headers(${name} REUSE_FROM dw_test_pch)
    endif()
endfunction()

# dw_add_test_pch()
# The executable whose precompiled header the tests share; it links only
# GoogleTest, so that it defines no macro a test might not.
function(dw_add_test_pch)
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/dw_test_pch.cpp CONTENT "int main() { return 0; }\n")
    add_executable(dw_test_pch ${CMAKE_BINARY_DIR}/dw_test_pch.cpp)
    set_target_properties(dw_test_pch PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${DW_TEST_DIR})
    target_link_libraries(dw_test_pch PRIVATE GTest::gtest GTest::gmock)
    dw_test_compile_settings(dw_test_pch)
endfunction()

# The screen of the headless platform the tests run on: larger than any form
# of the program, so that no form is cut to the work area unless a test asks
# for a smaller screen.
set(DW_OFFSCREEN_CONFIG ${CMAKE_BINARY_DIR}/offscreen-screen.json)
file(CONFIGURE OUTPUT ${DW_OFFSCREEN_CONFIG} CONTENT [[{"screens": [{"name": "test", "x": 0, "y": 0, "width": 1920, "height": 1200, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]}
]])

# dw_add_test(NAME LABEL label SOURCES ... [LIBS ...] [RUNTIME_PEERS ...])
# A GoogleTest executable in build/tests whose cases run as separate CTest
# tests, headless, labelled after their module. RUNTIME_PEERS: what the
# tests load from the program folder (dw_runtime_peers).
function(dw_add_test name)
    cmake_parse_arguments(arg "" "LABEL;TIMEOUT" "SOURCES;LIBS;RUNTIME_PEERS" ${ARGN})
    add_executable(${name} ${arg_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${DW_TEST_DIR})
    target_link_libraries(${name} PRIVATE dw_test_main ${arg_LIBS})
    dw_test_compile_settings(${name})
    if(arg_RUNTIME_PEERS)
        dw_runtime_peers(${name} ${arg_RUNTIME_PEERS})
    endif()
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT 300)
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        WORKING_DIRECTORY ${DW_TEST_DIR}
        PROPERTIES LABELS ${arg_LABEL} TIMEOUT ${arg_TIMEOUT}
                   ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${DW_OFFSCREEN_CONFIG}")
endfunction()

# dw_add_test_module(NAME SOURCES ... [LIBS ...])
# A loadable module used only by tests, kept out of the program folder in
# build/tests/modules.
function(dw_add_test_module name)
    cmake_parse_arguments(arg "" "" "SOURCES;LIBS" ${ARGN})
    dw_add_server(${name} SOURCES ${arg_SOURCES} LIBS ${arg_LIBS})
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${DW_TEST_DIR}/modules)
endfunction()

# dw_register_com_classes(MODULE module HEADER header CLASSES name ...)
# Lists classes in the program folder's class registry "macoscom.xml" (read by
# XmlRegCreateInstance): each NAME is a class id constant of HEADER (relative
# to the calling folder), written there once as
#   inline constexpr CLSID NAME = MakeGuid("{...}");
# MODULE is the file name as callers write it ("X.dll" names X.so). The file
# holds the entries of every call so far, in call order; it changes on disk
# only when its text does, and is written again when a header changes.
function(dw_register_com_classes)
    cmake_parse_arguments(arg "" "MODULE;HEADER" "CLASSES" ${ARGN})
    set(header ${CMAKE_CURRENT_SOURCE_DIR}/${arg_HEADER})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
    file(READ ${header} text)
    foreach(name IN LISTS arg_CLASSES)
        if(NOT text MATCHES "CLSID ${name} = MakeGuid\\(\"({[0-9A-Fa-f-]+})\"\\)")
            message(FATAL_ERROR "${arg_HEADER} declares no class id ${name}")
        endif()
        set_property(GLOBAL APPEND PROPERTY DW_MACOSCOM_ENTRIES
            "  <CLSID id=\"${CMAKE_MATCH_1}\" path=\"${arg_MODULE}\"/>")
    endforeach()
    get_property(entries GLOBAL PROPERTY DW_MACOSCOM_ENTRIES)
    list(JOIN entries "\n" dw_macoscom_body)
    file(CONFIGURE OUTPUT ${DW_BIN_DIR}/macoscom.xml
        CONTENT "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root>\n@dw_macoscom_body@\n</Root>\n" @ONLY)
endfunction()
