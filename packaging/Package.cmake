# The packages made by `cpack` in the build tree (scripts/package.sh): a Debian package and a
# .tar.gz of the relocatable tree. Included from the top CMakeLists.txt after every folder.
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PACKAGE_NAME tavikorellan)
set(CPACK_PACKAGE_VENDOR "ZADozu")
set(CPACK_PACKAGE_CONTACT "ZADozu")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Klassenverwaltung für die Grundschule")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Tavikorellan führt die Klassenliste einer Grundschulklasse: Schülerdaten, Austausch mit "
    "Tabellenkalkulationen und Textdateien, Zeugnisse als Serienbrief, Hilfeseiten und ein "
    "signiertes Update.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)
# Packages go to packages/ of the build tree unless the caller names another folder (cpack -B).
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)

# .tar.gz: bin/, lib/, share/ below one folder named after the package; unpack anywhere.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)

# .deb: installed below /usr. The library dependencies come from the binaries (dpkg-shlibdeps
# follows the $ORIGIN run paths to the private libraries); the rest is what Qt loads at run time:
# the SQLite driver, the SVG image plugin and Qt's own translations.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6svg6, qt6-translations-l10n")
# The report cards are turned into PDF by LibreOffice where it is installed.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libreoffice-writer")

include(CPack)
