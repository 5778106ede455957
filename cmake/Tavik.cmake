# Helpers shared by every folder of the project.

# A shared library of the platform layer or the add-on base: default visibility, so that
# interface, exception and dataset types exist once and casts work across modules.
# They lie together in lib/tavik and find each other there.
function(tavik_add_shared_library name)
    add_library(${name} SHARED ${ARGN})
    set_target_properties(${name} PROPERTIES INSTALL_RPATH "$ORIGIN")
    set_property(GLOBAL APPEND PROPERTY TAVIK_SHARED_LIBRARIES ${name})
    # A DLL exports everything, as a shared library does elsewhere; the few classes that carry
    # an export macro (for one address per function) would otherwise end the automatic export.
    if(WIN32)
        target_link_options(${name} PRIVATE -Wl,--export-all-symbols)
    endif()
endfunction()

# An add-on loaded by the host through dlopen: hidden visibility, only the contract
# functions exported, no undefined symbols. Its folder lies below lib/tavik, where its
# dependencies are. The add-ons built into the add-on folder are installed (packaging/).
function(tavik_add_addon name)
    add_library(${name} MODULE ${ARGN})
    set_target_properties(${name} PROPERTIES
        CXX_VISIBILITY_PRESET hidden
        C_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        INSTALL_RPATH "$ORIGIN/.."
        LIBRARY_OUTPUT_DIRECTORY ${TAVIK_ADDON_DIR})
    # The host looks for "tavikcsvimex.dll" on Windows, as for "libtavikcsvimex.so" elsewhere.
    if(WIN32)
        set_target_properties(${name} PROPERTIES PREFIX "")
    endif()
    set_property(GLOBAL APPEND PROPERTY TAVIK_ADDONS ${name})
    # Static core libraries linked into the add-on stay hidden as well.
    target_link_options(${name} PRIVATE -Wl,--no-undefined -Wl,--exclude-libs,ALL)
endfunction()

# A subcommand module of the command-line front end `tavik`: an OBJECT library whose
# registrars are always linked into the executable.
function(tavik_add_cli_module name)
    add_library(${name} OBJECT ${ARGN})
    set_property(GLOBAL APPEND PROPERTY TAVIK_CLI_MODULES ${name})
endfunction()

# A GoogleTest executable run under CTest, built into tests/bin of the build tree (never beside
# the programs, never installed). Widget tests run offscreen; every test has a time limit.
function(tavik_add_gtest name)
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
    if(NOT TAVIK_BUILD_TESTS)
        return()
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    if(NOT T_ENVIRONMENT)
        set(T_ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    endif()
    # Wine hands no QT_* variables to a Windows program but WINEQT_* ones without the prefix.
    if(WIN32)
        list(TRANSFORM T_ENVIRONMENT REPLACE "^QT_" "WINEQT_")
    endif()
    add_executable(${name} ${T_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TAVIK_TEST_BIN_DIR})
    target_link_libraries(${name} PRIVATE taviktestsupport GTest::gtest ${T_LIBS})
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${T_ENVIRONMENT}" LABELS ${name})
endfunction()

# A program's icon and version on Windows: Explorer, the taskbar and the window title show the
# class list's icon instead of a blank one, and the file's properties name the program.
function(tavik_add_windows_resources target description)
    if(NOT WIN32)
        return()
    endif()
    set(TAVIK_RC_ICON "${PROJECT_SOURCE_DIR}/packaging/icons/tavikorellan.ico")
    set(TAVIK_RC_DESCRIPTION "${description}")
    set(TAVIK_RC_FILENAME "$<TARGET_FILE_NAME:${target}>")
    string(REPLACE "." "," TAVIK_RC_VERSION_COMMAS "${PROJECT_VERSION}.0")
    configure_file(${PROJECT_SOURCE_DIR}/cmake/program.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc.in @ONLY)
    file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc
         INPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc.in)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
endfunction()
