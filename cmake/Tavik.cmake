# Helpers shared by every folder of the project.

# A shared library of the platform layer or the add-on base: default visibility, so that
# interface, exception and dataset types exist once and casts work across modules.
function(tavik_add_shared_library name)
    add_library(${name} SHARED ${ARGN})
endfunction()

# An add-on loaded by the host through dlopen: hidden visibility, only the contract
# functions exported, no undefined symbols.
function(tavik_add_addon name)
    add_library(${name} MODULE ${ARGN})
    set_target_properties(${name} PROPERTIES
        CXX_VISIBILITY_PRESET hidden
        C_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        LIBRARY_OUTPUT_DIRECTORY ${TAVIK_ADDON_DIR})
    # Static core libraries linked into the add-on stay hidden as well.
    target_link_options(${name} PRIVATE -Wl,--no-undefined -Wl,--exclude-libs,ALL)
endfunction()

# A subcommand module of the command-line front end `tavik`: an OBJECT library whose
# registrars are always linked into the executable.
function(tavik_add_cli_module name)
    add_library(${name} OBJECT ${ARGN})
    set_property(GLOBAL APPEND PROPERTY TAVIK_CLI_MODULES ${name})
endfunction()

# A GoogleTest executable run under CTest. Widget tests run offscreen; every test has a
# time limit.
function(tavik_add_gtest name)
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(NOT TAVIK_BUILD_TESTS)
        return()
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE taviktestsupport GTest::gtest ${T_LIBS})
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
