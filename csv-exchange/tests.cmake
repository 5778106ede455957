tavik_add_gtest(tavikcsvcore_tests
    SOURCES tests/ExportRulesTest.cpp tests/ImportReadTest.cpp tests/PairingTest.cpp tests/TransferTest.cpp
    LIBS tavikcsvcore tavikhostcore)
