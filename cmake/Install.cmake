# What a user gets, laid out as Debian lays out a game: the programs in games/ (the quiz and
# the key tester that its troubleshooting sends users to), their manuals compressed as
# Debian's policy asks, the desktop entry with its launcher and icon, and the README with the
# pictures it shows, the copyright and the changelog. `cpack -G DEB` packages the same.
include(GNUInstallDirs)
set(VELDRAN_INSTALL_GAMESDIR games CACHE STRING "Where the programs go, below the install prefix")

install(TARGETS veldran veldran-keytest RUNTIME DESTINATION ${VELDRAN_INSTALL_GAMESDIR})
# The window of the desktop entry: runs the quiz and waits for a key after it ends.
install(PROGRAMS app/veldran-launcher DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/veldran)

# Manuals and the changelog, compressed with gzip -9n (no name or time stamp inside, so that
# the same source always makes the same package).
set(compressed ${PROJECT_BINARY_DIR}/compressed)
set(compressed_files)
foreach(source docs/veldran.6 docs/veldran-keytest.6 debian/changelog)
  get_filename_component(name ${source} NAME)
  add_custom_command(
    OUTPUT ${compressed}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${source} ${compressed}/${name}
    COMMAND gzip -9nf ${compressed}/${name}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source}
    COMMENT "Compressing ${source}"
    VERBATIM)
  list(APPEND compressed_files ${compressed}/${name}.gz)
endforeach()
add_custom_target(veldran_compressed_documents ALL DEPENDS ${compressed_files})
install(FILES ${compressed}/veldran.6.gz ${compressed}/veldran-keytest.6.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${compressed}/changelog.gz debian/copyright README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README's pictures, where its links look for them.
install(DIRECTORY docs/screens DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

install(FILES docs/veldran.svg DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
# The desktop entry names the launcher and the quiz by their full paths (games/ is not on
# every PATH), which are known only when installing: a package installs below another prefix
# than the build was configured with.
install(
  CODE "
  set(launcher \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/veldran/veldran-launcher\")
  set(program \"\${CMAKE_INSTALL_PREFIX}/${VELDRAN_INSTALL_GAMESDIR}/veldran\")
  configure_file(\"${PROJECT_SOURCE_DIR}/docs/veldran.desktop.in\"
                 \"${PROJECT_BINARY_DIR}/install/veldran.desktop\" @ONLY)
  file(INSTALL \"${PROJECT_BINARY_DIR}/install/veldran.desktop\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATAROOTDIR}/applications\")")

# Stripped, the programs also lose the compiler's notes (.comment and .note), which nothing
# at run time reads: as Debian's own packaging tools strip.
install(
  CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program veldran veldran-keytest)
      execute_process(
        COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                --strip-unneeded
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${VELDRAN_INSTALL_GAMESDIR}/\${program}\"
        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")

# `cmake --build DIR --target uninstall` removes what `cmake --install DIR` put in place, as
# its install_manifest.txt lists it, and the program's own folders once they are empty.
add_custom_target(
  uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${PROJECT_BINARY_DIR}/install_manifest.txt -P
          ${PROJECT_SOURCE_DIR}/cmake/Uninstall.cmake
  COMMENT "Removing what was installed"
  VERBATIM)

# The Debian package, built by scripts/package.sh. Its dependencies are those that
# dpkg-shlibdeps finds for the programs' shared libraries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veldran)
set(CPACK_PACKAGE_VENDOR "The veldran developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "light-hearted personality quiz on a PC-style text console")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "The Quorblaxitude test asks thirteen questions on an 80 by 25 colour text\n"
       "console, as a PC showed it, in a Linux terminal, and tells whether you are\n"
       "a real guy and what your guy-percentage is.\n"
       "\n"
       "The key tester veldran-keytest shows what the quiz gets for each key that\n"
       "a terminal sends.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The veldran developers <veldran@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The printing system's library is loaded when the printer echo is switched on, not linked, so
# dpkg-shlibdeps does not see it: without it the quiz plays and the printer is unavailable.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libcups2")
include(CPack)
