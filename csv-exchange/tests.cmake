tavik_add_gtest(tavikcsvcore_tests
    SOURCES tests/ExportRulesTest.cpp tests/ImportReadTest.cpp tests/PairingTest.cpp tests/TransferTest.cpp
    LIBS tavikcsvcore tavikhostcore)

# The real add-on, loaded through the host's loader and driven offscreen.
tavik_add_gtest(tavikcsvimex_tests
    SOURCES tests/DialogTest.cpp
    LIBS tavikcsvcore taviktestaddonwindow
    TIMEOUT 120)
add_dependencies(tavikcsvimex_tests tavikcsvimex)

tavik_add_gtest(tavikcsvimex_keys_tests
    SOURCES tests/KeysAndOrderTest.cpp
    LIBS tavikcsvcore tavikhostcore taviktestgui Qt6::Test
    TIMEOUT 120)
target_compile_definitions(tavikcsvimex_keys_tests PRIVATE TAVIK_ADDON_DIR="${TAVIK_ADDON_DIR}")
add_dependencies(tavikcsvimex_keys_tests tavikcsvimex)

tavik_add_gtest(tavikcsvcli_tests
    SOURCES tests/CommandLineTest.cpp
    LIBS tavikhostcore
    TIMEOUT 120)
target_compile_definitions(tavikcsvcli_tests PRIVATE TAVIK_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
add_dependencies(tavikcsvcli_tests tavik)

# The COPY paths of a class on the PostgreSQL test server.
tavik_add_postgres_gtest(tavikcsvcore_postgres_tests
    SOURCES tests/PostgresCopyTest.cpp tests/ValuesTest.cpp
    LIBS tavikcsvcore tavikhostcore)
