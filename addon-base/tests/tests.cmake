# Tests of the add-on base; included by addon-base/CMakeLists.txt.
tavik_add_gtest(tavikaddon_tests
    SOURCES
        tests/DelfuncTextTest.cpp
        tests/DelfuncFileTest.cpp
        tests/TavikfilesTest.cpp
        tests/TemplateSlotsTest.cpp
        tests/FieldHeadingsTest.cpp
        tests/ReportRowsTest.cpp
    LIBS Tavikaddon Qt6::Gui)
