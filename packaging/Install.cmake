# Where `cmake --install` and the Debian package put the game: the
# executable in games/, its data read-only under share/vexa/, the desktop entry,
# icons and AppStream metainfo where desktops look for them.
install(TARGETS vexa RUNTIME DESTINATION ${VEXA_BINDIR})
install(DIRECTORY data/ DESTINATION ${VEXA_DATA_SUBDIR}/data
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  PATTERN icons EXCLUDE)
install(DIRECTORY data/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES packaging/vexa.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/io.github.vexa.Vexa.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Debian wants its documents compressed without a time stamp.
set(VEXA_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/vexa)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz ${CMAKE_BINARY_DIR}/packaging/vexa.6.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND sh -c "gzip -9n -c '${CMAKE_SOURCE_DIR}/packaging/changelog' > '${CMAKE_BINARY_DIR}/packaging/changelog.gz'"
  COMMAND sh -c "gzip -9n -c '${CMAKE_SOURCE_DIR}/packaging/vexa.6' > '${CMAKE_BINARY_DIR}/packaging/vexa.6.gz'"
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog ${CMAKE_SOURCE_DIR}/packaging/vexa.6
  VERBATIM)
add_custom_target(vexa_package_docs ALL
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz ${CMAKE_BINARY_DIR}/packaging/vexa.6.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/vexa.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${VEXA_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vexa)
set(CPACK_PACKAGE_VENDOR "Vexa developers")
set(CPACK_PACKAGE_CONTACT "Vexa developers <vexa@vexa.github.io>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "3D puzzle game: turn the cube to match the flying shapes")
set(CPACK_PACKAGE_DESCRIPTION "A textured cube floats in a square play area while coloured shapes fly at
it along five paths. Turn the cube, with the mouse or the keys, so that the
side whose picture matches the incoming shape faces it. Hits in quick
succession multiply the score, misses cost life, and every level brings six
new pictures and a faster pace. Three difficulties, a tutorial and a local
high-score table.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://vexa.github.io/")
include(CPack)
