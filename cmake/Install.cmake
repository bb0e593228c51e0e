# SPDX-License-Identifier: GPL-3.0-or-later
# What `cmake --install` puts where (README, "Install"), the man pages made
# from the programs' own --help at build time, and the Debian package CPack
# makes of it all (./package).
if(NOT (PALVITRA_BUILD_PC AND PALVITRA_BUILD_FIRMWARE_HOST))
  return()
endif()
include(GNUInstallDirs)

set(PALVITRA_APP_ID org.palvitra.Palvitra)
set(PALVITRA_MAINTAINER "The Palvitra developers <maintainers@palvitra.org>")
set(PALVITRA_RELEASE_DATE "Thu, 17 Dec 2026 00:00:00 +0000")
set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(docdir ${CMAKE_INSTALL_DATADIR}/doc/palvitra)

install(TARGETS palvitra-cli touchboard-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The window is built as Palvitra (./run and the tests start it so) and
# installed lower case, as Linux commands are. Only targets are stripped by
# an install with --strip, so it is stripped here.
install(PROGRAMS $<TARGET_FILE:Palvitra> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME palvitra)
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/palvitra\")
endif()")

# The demo: the simulated board and the window on its port, from the menu
# too, with the two scripts ./run starts the board with.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/palvitra-demo DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/scripts/board.sh ${PROJECT_SOURCE_DIR}/scripts/demo.sh
  DESTINATION ${CMAKE_INSTALL_DATADIR}/palvitra/scripts)
# A short capture of the demo board, for the man pages' palvitra-cli examples.
install(FILES ${PROJECT_SOURCE_DIR}/docs/demo-capture.txt DESTINATION ${CMAKE_INSTALL_DATADIR}/palvitra/examples)

install(FILES ${packaging}/${PALVITRA_APP_ID}.desktop ${packaging}/${PALVITRA_APP_ID}.Demo.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging}/${PALVITRA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${packaging}/${PALVITRA_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${packaging}/${PALVITRA_APP_ID}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
# Where udev reads the rules of packages (with the prefix /usr).
install(FILES ${packaging}/70-palvitra-serial.rules DESTINATION lib/udev/rules.d)
# Where bash-completion loads it from when palvitra-cli is first completed.
install(FILES ${packaging}/palvitra-cli.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME palvitra-cli)
install(FILES ${packaging}/copyright DESTINATION ${docdir})

# Debian wants every document compressed, reproducibly (gzip -n).
find_program(PALVITRA_GZIP gzip)
configure_file(${packaging}/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  COMMAND ${PALVITRA_GZIP} -9nkf ${PROJECT_BINARY_DIR}/packaging/changelog
  DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog VERBATIM)
set(palvitra_generated_docs ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz DESTINATION ${docdir})

# Man pages: each program's --help and --version through help2man, with the
# hand-written parts of packaging/man/<program>.h2m; palvitra-cli's also
# carries every subcommand's --help.
find_program(PALVITRA_HELP2MAN help2man)
if(PALVITRA_HELP2MAN AND PALVITRA_GZIP)
  set(mandir ${PROJECT_BINARY_DIR}/man)
  file(MAKE_DIRECTORY ${mandir})
  add_custom_command(OUTPUT ${mandir}/subcommands.h2m
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:palvitra-cli> -DOUTPUT=${mandir}/subcommands.h2m
            -P ${packaging}/man/subcommands.cmake
    DEPENDS palvitra-cli ${packaging}/man/subcommands.cmake VERBATIM)
  set(palvitra_man_extra_palvitra-cli --include ${mandir}/subcommands.h2m)
  set(palvitra_man_depends_palvitra-cli ${mandir}/subcommands.h2m)
  foreach(page palvitra:Palvitra palvitra-cli:palvitra-cli touchboard-sim:touchboard-sim)
    string(REPLACE ":" ";" page "${page}")
    list(GET page 0 name)
    list(GET page 1 target)
    add_custom_command(OUTPUT ${mandir}/${name}.1 ${mandir}/${name}.1.gz
      COMMAND ${PALVITRA_HELP2MAN} --no-info --section=1 --include ${packaging}/man/${name}.h2m
              ${palvitra_man_extra_${name}} --output ${mandir}/${name}.1 $<TARGET_FILE:${target}>
      COMMAND ${PALVITRA_GZIP} -9nkf ${mandir}/${name}.1
      DEPENDS ${target} ${packaging}/man/${name}.h2m ${palvitra_man_depends_${name}} VERBATIM)
    list(APPEND palvitra_generated_docs ${mandir}/${name}.1.gz)
    install(FILES ${mandir}/${name}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
else()
  message(STATUS "help2man or gzip not found: no man pages (scripts/deps.sh installs them)")
endif()
add_custom_target(packaging-docs ALL DEPENDS ${palvitra_generated_docs})

# The Debian package: what the install above puts under /usr, its
# dependencies found from the shared libraries the programs link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME palvitra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${PALVITRA_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bench tool for tuning capacitive touch keys")
# CPack puts the summary first and indents the rest; an empty line becomes a
# paragraph break.
set(CPACK_PACKAGE_DESCRIPTION "Palvitra reads the debug frames of a capacitive touch board from a serial
port, logs them, draws every channel as a live curve and replays the touch
module's decision to tune each key's touch difference.

The package holds the window (palvitra), the command-line companion
palvitra-cli (captures, CSV, tuning figures, reports) and touchboard-sim, a
simulated touch board on a pseudo-terminal, with a udev rule that gives the
user at the seat the common USB serial adapters.")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's Chinese labels need a font with the characters: without one
# every label is boxes. CPack adds it to what the libraries need.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
# CPack's install builds only what is installed (./package builds it first),
# not every test and benchmark.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CPack)

add_subdirectory(packaging/tests)
