# The Windows part of the installed tree, included from packaging/CMakeLists.txt:
#   bin/                          the programs, the project's DLLs and every DLL they import
#   bin/qt.conf                   Qt's folders below the tree: plugins/ and translations/
#   lib/tavik/addons/             the add-ons (they import the DLLs in bin/, the loader's first folder)
#   plugins/platforms, styles, sqldrivers, imageformats   the Qt plug-ins the programs load
#   translations/qtbase_*.qm      Qt's texts (file dialogs, buttons) in every language
#   share/tavik/...               help, templates, definition files, as on Linux
#   tavikorellan.ico              the icon of the setup program and the start-menu entries
# scripts/windows-package.sh makes the setup program from this tree (windows/tavikorellan.nsi).

get_target_property(qt_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
if(NOT qt_core_dll)
    get_target_property(qt_core_dll Qt6::Core IMPORTED_LOCATION)
endif()
get_filename_component(qt_bin_dir "${qt_core_dll}" DIRECTORY)
get_filename_component(qt_prefix "${qt_bin_dir}" DIRECTORY)

install(FILES windows/qt.conf DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES icons/tavikorellan.ico DESTINATION .)

# The platform plug-in (windows; offscreen for runs without a desktop), the native style, the
# SQL drivers of the class database (SQLite) and the school server (PostgreSQL), and the image
# formats Qt reads beyond PNG (icons, JPEG and GIF in help pages).
foreach(plugin platforms:QWindowsIntegrationPlugin platforms:QOffscreenIntegrationPlugin
               styles:QWindowsVistaStylePlugin sqldrivers:QSQLiteDriverPlugin
               sqldrivers:QPSQLDriverPlugin imageformats:QICOPlugin imageformats:QJpegPlugin
               imageformats:QGifPlugin)
    string(REPLACE ":" ";" parts "${plugin}")
    list(GET parts 0 kind)
    list(GET parts 1 target)
    install(FILES $<TARGET_FILE:Qt6::${target}> DESTINATION plugins/${kind})
endforeach()

# Qt's dialogs follow the user's language, German where Qt has none: qtbase in every language
# (tavikhost and dizevezod load no other Qt catalogue, platform::installQtTranslations).
file(GLOB qt_translations "${qt_prefix}/translations/qtbase_*.qm")
if(NOT qt_translations)
    file(GLOB qt_translations /usr/share/qt6/translations/qtbase_*.qm)
endif()
if(NOT "${qt_prefix}/translations/qtbase_de.qm" IN_LIST qt_translations AND
   NOT /usr/share/qt6/translations/qtbase_de.qm IN_LIST qt_translations)
    message(FATAL_ERROR "Qts deutsche Übersetzung qtbase_de.qm fehlt (Paket qt6-translations-l10n)")
endif()
install(FILES ${qt_translations} DESTINATION translations)

# The DLLs from the import tables: the toolchain's folder first, then the compiler's runtime
# (libstdc++, libgcc, winpthread) where the toolchain folder lacks it.
find_program(TAVIK_OBJDUMP NAMES x86_64-w64-mingw32-objdump objdump REQUIRED)
find_program(TAVIK_STRIP NAMES x86_64-w64-mingw32-strip REQUIRED)
set(dll_folders "${qt_bin_dir}")
foreach(runtime libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(IS_ABSOLUTE "${found}")
        get_filename_component(folder "${found}" DIRECTORY)
        list(APPEND dll_folders "${folder}")
    endif()
endforeach()
list(APPEND dll_folders /usr/x86_64-w64-mingw32/lib)
list(REMOVE_DUPLICATES dll_folders)
install(CODE "
    set(TAVIK_DEPLOY_ROOT \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    set(TAVIK_OBJDUMP \"${TAVIK_OBJDUMP}\")
    set(TAVIK_DLL_FOLDERS \"${dll_folders}\")
    set(TAVIK_STRIP \"${TAVIK_STRIP}\")
    include(\"${CMAKE_CURRENT_SOURCE_DIR}/windows/DeployRuntime.cmake\")")

if(TAVIK_BUILD_TESTS)
    # The desktop entry, the AppStream data and the man pages are the Linux packages' own; the
    # Windows tree has none of them, and its setup program is checked by
    # scripts/windows-check-setup.sh.
    add_test(NAME Packaging.MetadataIsValid
        COMMAND sh -c "echo 'übersprungen: Desktop-Eintrag, AppStream-Daten und Man-Pages gehören nur zu den Linux-Paketen'; exit 77")
    set_tests_properties(Packaging.MetadataIsValid PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 10)
    # Installed into a temporary folder and moved below a path with umlauts and blanks, the tree
    # runs under Wine without the toolchain folder on the DLL path.
    add_test(NAME Packaging.InstalledTreeIsRelocatable
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/check-install-tree.sh ${CMAKE_BINARY_DIR}
                ${PROJECT_SOURCE_DIR} ${TAVIK_OBJDUMP})
    set_tests_properties(Packaging.InstalledTreeIsRelocatable PROPERTIES TIMEOUT 240)
endif()
