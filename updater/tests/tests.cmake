# Tests of the updater (included from updater/CMakeLists.txt).
tavik_add_gtest(tavikupdater_core_tests
    SOURCES tests/CoreTablesTest.cpp tests/HashingBlockWriterTest.cpp tests/SignedClaimsTest.cpp
    LIBS tavikupdatercore)
tavik_add_gtest(tavikupdater_download_tests
    SOURCES tests/DownloadTest.cpp
    LIBS tavikupdaterui tavikhttp_testserver)
tavik_add_gtest(tavikupdater_led_tests
    SOURCES tests/ALedTest.cpp
    LIBS tavikupdaterui)
tavik_add_gtest(tavikupdater_window_tests
    SOURCES tests/WindowTest.cpp tests/UpdateServerFixture.cpp tests/UpdateServerFixture.h
            tests/Attacks.cpp tests/Attacks.h
    LIBS tavikupdaterui tavikhttp_testserver tavikregistry taviktestgui)
if(TARGET tavikupdater_cli)
    tavik_add_gtest(tavikupdater_cli_tests
        SOURCES tests/UpdateCheckTest.cpp tests/SampleServerTest.cpp tests/UpdateServerFixture.cpp
                tests/UpdateServerFixture.h
                tests/Attacks.cpp tests/Attacks.h
        LIBS tavikupdater_cli tavikupdaterui tavikhttp_testserver Tavikaddon)
endif()
tavik_add_gtest(tavikupdater_run_tests
    SOURCES tests/UpdateRunTest.cpp tests/WindowDetailTest.cpp tests/UpdateServerFixture.cpp
            tests/UpdateServerFixture.h
    LIBS tavikupdaterui tavikhttp_testserver tavikregistry)

# On Windows the package the tests publish and the updater starts is a real Windows program
# (on Linux a shell script): it records its arguments as the fixture's recording script does.
if(WIN32)
    add_executable(tavikupdater_test_setup WIN32 tests/setup-standin/main.c)
    set_target_properties(tavikupdater_test_setup PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TAVIK_TEST_BIN_DIR})
    target_link_libraries(tavikupdater_test_setup PRIVATE shell32)
    foreach(t tavikupdater_window_tests tavikupdater_cli_tests tavikupdater_run_tests)
        if(TARGET ${t})
            add_dependencies(${t} tavikupdater_test_setup)
            target_compile_definitions(${t} PRIVATE
                TAVIK_TEST_SETUP_PROGRAM="$<TARGET_FILE:tavikupdater_test_setup>")
        endif()
    endforeach()
endif()
