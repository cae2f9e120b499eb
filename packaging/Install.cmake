# Where `cmake --install` and the Debian packages put the game and its score
# server. The game (component game, package vexa): the executable in games/,
# its data read-only under share/vexa/, the desktop entry, icons and AppStream
# metainfo where desktops look for them, and the machine's score-server file
# in /etc/vexa (component game-config, left out of a plain install, which
# may not write /etc). The server (component server, package vexa-scores,
# neither in a plain install: a player's machine runs none): the executable
# (server/CMakeLists.txt), its unit, account, state folder and its own copy
# of the font its pages use.
install(TARGETS vexa RUNTIME DESTINATION ${VEXA_BINDIR} COMPONENT game)
install(DIRECTORY data/ DESTINATION ${VEXA_DATA_SUBDIR}/data COMPONENT game
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  PATTERN icons EXCLUDE)
install(DIRECTORY data/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT game
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES packaging/vexa.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
install(FILES packaging/io.github.vexa.Vexa.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT game)
install(FILES packaging/scoreserver.txt DESTINATION /etc/vexa COMPONENT game-config EXCLUDE_FROM_ALL)

# Debian wants its documents compressed without a time stamp.
set(VEXA_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/vexa)
set(VEXA_GZIPPED changelog vexa.6 vexa-scores.1 vexa-replay-check.1)
set(VEXA_GZIPPED_OUTPUTS "")
set(VEXA_GZIP_COMMANDS "")
foreach(name IN LISTS VEXA_GZIPPED)
  list(APPEND VEXA_GZIPPED_OUTPUTS ${CMAKE_BINARY_DIR}/packaging/${name}.gz)
  list(APPEND VEXA_GZIP_COMMANDS
    COMMAND sh -c "gzip -9n -c '${CMAKE_SOURCE_DIR}/packaging/${name}' > '${CMAKE_BINARY_DIR}/packaging/${name}.gz'")
endforeach()
list(TRANSFORM VEXA_GZIPPED PREPEND ${CMAKE_SOURCE_DIR}/packaging/ OUTPUT_VARIABLE VEXA_GZIPPED_SOURCES)
add_custom_command(OUTPUT ${VEXA_GZIPPED_OUTPUTS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  ${VEXA_GZIP_COMMANDS}
  DEPENDS ${VEXA_GZIPPED_SOURCES}
  VERBATIM)
add_custom_target(vexa_package_docs ALL DEPENDS ${VEXA_GZIPPED_OUTPUTS})
install(FILES ${CMAKE_BINARY_DIR}/packaging/vexa.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)
install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${VEXA_DOC_DIR}
  COMPONENT game)

# systemd's folders for what a package ships, under the prefix (/usr in the package).
install(FILES server/vexa-scores.service DESTINATION lib/systemd/system COMPONENT server EXCLUDE_FROM_ALL)
install(FILES packaging/vexa-scores/sysusers.conf DESTINATION lib/sysusers.d RENAME vexa-scores.conf
  COMPONENT server EXCLUDE_FROM_ALL)
install(FILES packaging/vexa-scores/tmpfiles.conf DESTINATION lib/tmpfiles.d RENAME vexa-scores.conf
  COMPONENT server EXCLUDE_FROM_ALL)
install(FILES data/fonts/squareunique.ttf DESTINATION ${CMAKE_INSTALL_DATADIR}/vexa-scores/fonts
  COMPONENT server EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_BINARY_DIR}/packaging/vexa-scores.1.gz ${CMAKE_BINARY_DIR}/packaging/vexa-replay-check.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT server EXCLUDE_FROM_ALL)
install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vexa-scores COMPONENT server EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vexa)
set(CPACK_PACKAGE_VENDOR "Vexa developers")
set(CPACK_PACKAGE_CONTACT "Vexa developers <vexa@vexa.github.io>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://vexa.github.io/")
set(CPACK_DEBIAN_PACKAGE_SOURCE vexa)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# One cpack run, two packages: the game and the score server.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game game-config server)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_COMPONENT_GAME_GROUP vexa)
set(CPACK_COMPONENT_GAME-CONFIG_GROUP vexa)
set(CPACK_COMPONENT_SERVER_GROUP vexa-scores)

set(CPACK_DEBIAN_VEXA_PACKAGE_NAME vexa)
# Each description's first line is its package's summary.
set(CPACK_DEBIAN_VEXA_DESCRIPTION "3D puzzle game: turn the cube to match the flying shapes
A textured cube floats in a square play area while coloured shapes fly at
it along five paths. Turn the cube, with the mouse or the keys, so that the
side whose picture matches the incoming shape faces it. Hits in quick
succession multiply the score, misses cost life, and every level brings six
new pictures and a faster pace. Three difficulties, a tutorial and a local
high-score table.")
# sdl12-compat opens libGL.so.1 while running, where shlibdeps cannot see it.
set(CPACK_DEBIAN_VEXA_PACKAGE_DEPENDS "libgl1")
# Web scores opens the score page through xdg-open; without it the game stays and logs why.
set(CPACK_DEBIAN_VEXA_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_VEXA_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/vexa/conffiles)

set(CPACK_DEBIAN_VEXA-SCORES_PACKAGE_NAME vexa-scores)
set(CPACK_DEBIAN_VEXA-SCORES_PACKAGE_SECTION net)
set(CPACK_DEBIAN_VEXA-SCORES_DESCRIPTION "score server for the Vexa puzzle game
Takes the scores the game Vexa sends and serves its high-score pages, in
HTML and JSON, from a SQLite file or a PostgreSQL database. Runs as a
locked-down systemd service under its own account, with its scores in
/var/lib/vexa-scores.")
# The account and the state folder are made by systemd's own tools, which a
# system without systemd gets standalone.
set(CPACK_DEBIAN_VEXA-SCORES_PACKAGE_DEPENDS
  "systemd | systemd-standalone-sysusers, systemd | systemd-standalone-tmpfiles, passwd")
set(CPACK_DEBIAN_VEXA-SCORES_PACKAGE_CONTROL_EXTRA
  ${CMAKE_SOURCE_DIR}/packaging/vexa-scores/postinst
  ${CMAKE_SOURCE_DIR}/packaging/vexa-scores/prerm
  ${CMAKE_SOURCE_DIR}/packaging/vexa-scores/postrm)
include(CPack)
