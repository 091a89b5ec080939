# The Debian package, built by `cpack` in the build folder.
include(GNUInstallDirs)

# Who answers for the package: its Maintainer field and the changelog's
# signature take it from here. The copyright file's upstream contact stays
# the makers', whoever packages the program.
set(ZEPA_MAINTAINER "${ZEPA_MAKERS} <${ZEPA_CONTACT}>"
    CACHE STRING "Maintainer of the Debian package, as \"Name <address>\"")
set(ZEPA_DEBIAN_RELEASE 1 CACHE STRING "Debian revision of the package")

set(ZEPA_DEBIAN_VERSION "${PROJECT_VERSION}-${ZEPA_DEBIAN_RELEASE}")
configure_file(packaging/copyright ${CMAKE_BINARY_DIR}/packaging/copyright @ONLY)
configure_file(packaging/changelog ${CMAKE_BINARY_DIR}/packaging/changelog.Debian @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz
  COMMAND gzip -9nkf changelog.Debian
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.Debian
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/packaging
  VERBATIM)
add_custom_target(changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# What only the Debian package carries: a plain `cmake --install` (into
# /usr/local, say) leaves these out; cpack installs them as well.
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME zepatone
        COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/" "${CMAKE_BINARY_DIR};${PROJECT_NAME};debian;/")
set(CPACK_PACKAGE_NAME zepatone)
set(CPACK_PACKAGE_CONTACT "${ZEPA_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "talking desktop clock that speaks the time from recordings")
set(CPACK_PACKAGE_DESCRIPTION [=[
Zepatone is a small desktop clock that tells the time aloud. Its window
shows a 12-hour clock with an AM/PM mark and the date with a weekday mark.
It speaks the time by playing two or three short WAV recordings, the hour
and then the minutes, when its Time button is pressed, at every multiple
of a chosen announce interval, and once a day as a repeating alarm.

There are 29 language slots, each with a voice folder of its own, read in
a Japanese or an English order. The zepatone-voice tool makes voice
folders with a speech synthesiser (espeak-ng, Flite or Festival) and
checks them; zepatone-start gives a new user a working folder with a
voice for each of the eight built-in languages and starts the clock there.
]=])
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ZEPA_DEBIAN_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "espeak-ng-data, fonts-ipafont-mincho, fonts-ipafont-gothic")
# Festival speaks the most natural English voice packs when it is there.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "festival, festvox-us-slt-hts")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
include(CPack)
