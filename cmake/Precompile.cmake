# Precompiled headers for whole builds (CI, packages, the Windows cross-build): the headers of Qt
# Core, the standard library and googletest that nearly every file includes take more than half of
# its compile time. Off by default: an incremental build gains little from them, and a header a
# file forgets to include would be hidden by the precompiled one (the default build shows it).
option(TAVIK_PCH "Precompile the common Qt, standard library and googletest headers" OFF)
# GCC 12 reports its known false -Warray-bounds, -Wstringop-overflow and -Wrestrict in the inlined
# copies of std::string when the standard headers come from a precompiled header (their exemption
# as system headers is lost there).
if(TAVIK_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-Wno-array-bounds;-Wno-stringop-overflow;-Wno-restrict>")
endif()

set(TAVIK_PCH_CORE_HEADERS
    <QByteArray> <QCoreApplication> <QDate> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash>
    <QList> <QLocale> <QObject> <QProcess> <QRegularExpression> <QString> <QStringList>
    <QTemporaryDir> <QVariant>
    <algorithm> <functional> <map> <memory> <optional> <string> <utility> <vector>)
set(TAVIK_PCH_TEST_HEADERS ${TAVIK_PCH_CORE_HEADERS} <gtest/gtest.h>)

function(_tavik_targets_below dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        _tavik_targets_below(${sub} below)
        list(APPEND targets ${below})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# One precompiled header per kind of target, made by a target of its own so that no target waits
# for another one's whole build. It is compiled with the flags its users have in common (the
# compilers check them before using it): the libraries the headers come from and the visibility.
function(_tavik_pch_target name headers visibility)
    if(TARGET ${name})
        return()
    endif()
    file(WRITE ${CMAKE_BINARY_DIR}/${name}.cpp "// The precompiled header's own translation unit.\n")
    add_library(${name} OBJECT ${CMAKE_BINARY_DIR}/${name}.cpp)
    target_link_libraries(${name} PRIVATE ${ARGN})
    set_target_properties(${name} PROPERTIES AUTOMOC OFF)
    if(visibility)
        set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET ${visibility}
                                                 VISIBILITY_INLINES_HIDDEN ON)
    endif()
    set(cxx_headers)
    foreach(header IN LISTS headers)
        list(APPEND cxx_headers "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
    endforeach()
    target_precompile_headers(${name} PRIVATE ${cxx_headers})
endfunction()

# Gives every C++ target of the project one of the precompiled headers: the one with googletest
# to the targets that link it, the other to the rest.
function(tavik_precompile_headers)
    if(NOT TAVIK_PCH)
        return()
    endif()
    _tavik_targets_below(${PROJECT_SOURCE_DIR} targets)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|STATIC_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$"
           OR target MATCHES "^tavik_pch_")
            continue()
        endif()
        get_target_property(sources ${target} SOURCES)
        list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
        if(NOT sources)
            continue()
        endif()
        get_target_property(visibility ${target} CXX_VISIBILITY_PRESET)
        if(NOT visibility)
            set(visibility "")
        endif()
        get_target_property(libraries ${target} LINK_LIBRARIES)
        if(TAVIK_BUILD_TESTS AND libraries MATCHES "GTest::|taviktestsupport")
            set(pch tavik_pch_tests${visibility})
            _tavik_pch_target(${pch} "${TAVIK_PCH_TEST_HEADERS}" "${visibility}" Qt6::Core GTest::gtest)
        else()
            set(pch tavik_pch_core${visibility})
            _tavik_pch_target(${pch} "${TAVIK_PCH_CORE_HEADERS}" "${visibility}" Qt6::Core)
        endif()
        target_precompile_headers(${target} REUSE_FROM ${pch})
    endforeach()
endfunction()
