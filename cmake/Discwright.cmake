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

# dw_add_test(NAME LABEL label SOURCES ... [LIBS ...])
# A GoogleTest executable in build/tests whose cases run as separate CTest
# tests, headless, labelled after their module.
function(dw_add_test name)
    cmake_parse_arguments(arg "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${arg_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${DW_TEST_DIR})
    target_link_libraries(${name} PRIVATE dw_test_main ${arg_LIBS})
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT 300)
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        WORKING_DIRECTORY ${DW_TEST_DIR}
        PROPERTIES LABELS ${arg_LABEL} TIMEOUT ${arg_TIMEOUT}
                   ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# dw_add_test_module(NAME SOURCES ... [LIBS ...])
# A loadable module used only by tests, kept out of the program folder in
# build/tests/modules.
function(dw_add_test_module name)
    cmake_parse_arguments(arg "" "" "SOURCES;LIBS" ${ARGN})
    dw_add_server(${name} SOURCES ${arg_SOURCES} LIBS ${arg_LIBS})
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${DW_TEST_DIR}/modules)
endfunction()

# dw_register_com_class(CLSID MODULE)
# Lists a class in the program folder's class registry "macoscom.xml" (read by
# XmlRegCreateInstance): CLSID in braces, MODULE the file name as callers
# write it ("X.dll" names X.so). Every call adds one entry and rewrites the
# file with all entries so far, in call order; the file changes on disk only
# when its text does.
function(dw_register_com_class clsid module)
    set_property(GLOBAL APPEND PROPERTY DW_MACOSCOM_ENTRIES "  <CLSID id=\"${clsid}\" path=\"${module}\"/>")
    get_property(entries GLOBAL PROPERTY DW_MACOSCOM_ENTRIES)
    list(JOIN entries "\n" dw_macoscom_body)
    file(CONFIGURE OUTPUT ${DW_BIN_DIR}/macoscom.xml
        CONTENT "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root>\n@dw_macoscom_body@\n</Root>\n" @ONLY)
endfunction()
