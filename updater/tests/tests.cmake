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
