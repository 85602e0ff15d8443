# What a user gets, laid out as Debian lays out a game: the programs in games/ (the quiz and
# the key tester that its troubleshooting sends users to), their manuals compressed as
# Debian's policy asks, the desktop entry with its launcher, icon and software-centre entry,
# and the README with the pictures it shows, the licence (with the terminfo library's, where it
# is linked in) and the upstream changelog. The Debian package (debian/) installs this through
# `cmake --install`, with Debian's copyright file in place of the licence.
include(GNUInstallDirs)
set(VELDRAN_INSTALL_GAMESDIR games CACHE STRING "Where the programs go, below the install prefix")

# Before anything is put in place: the folders this install creates, for the uninstall target.
set(install_folders_record ${PROJECT_BINARY_DIR}/install_folders.txt)
set(destinations
    ${VELDRAN_INSTALL_GAMESDIR} ${CMAKE_INSTALL_LIBEXECDIR}/veldran ${CMAKE_INSTALL_MANDIR}/man6
    ${CMAKE_INSTALL_DOCDIR}/docs/screens ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps
    ${CMAKE_INSTALL_DATAROOTDIR}/metainfo ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(CODE "set(RECORD \"${install_folders_record}\")
  set(DESTINATIONS \"${destinations}\")")
install(SCRIPT cmake/RecordFolders.cmake)

install(TARGETS veldran veldran-keytest RUNTIME DESTINATION ${VELDRAN_INSTALL_GAMESDIR})
# The window of the desktop entry: runs the quiz and waits for a key after it ends.
install(PROGRAMS app/veldran-launcher DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/veldran)

# Manuals and the upstream changelog (NEWS, by the name Debian gives it), compressed with
# gzip -9n (no name or time stamp inside, so that the same source always makes the same
# package).
set(compressed ${PROJECT_BINARY_DIR}/compressed)
set(compressed_files)
foreach(source_and_name docs/veldran.6=veldran.6 docs/veldran-keytest.6=veldran-keytest.6
                        NEWS=changelog)
  string(REPLACE "=" ";" source_and_name ${source_and_name})
  list(GET source_and_name 0 source)
  list(GET source_and_name 1 name)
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
# The README stays as it is here; the Debian package compresses it, as Debian's policy asks
# of a document over 4 KB.
install(FILES ${compressed}/changelog.gz LICENSE README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The terminfo library linked into the programs asks that its notice go with them.
if(VELDRAN_STATIC_TERMINFO)
  set(VELDRAN_TERMINFO_NOTICE /usr/share/doc/libncurses-dev/copyright
      CACHE FILEPATH "The licence of the terminfo library's static archive")
  if(NOT EXISTS ${VELDRAN_TERMINFO_NOTICE})
    message(FATAL_ERROR "The terminfo library's licence is not at ${VELDRAN_TERMINFO_NOTICE}: "
                        "set VELDRAN_TERMINFO_NOTICE to it, or VELDRAN_STATIC_TERMINFO=OFF")
  endif()
  install(FILES ${VELDRAN_TERMINFO_NOTICE} DESTINATION ${CMAKE_INSTALL_DOCDIR}
          RENAME terminfo-LICENSE.txt)
endif()
# The README's pictures, where its links look for them.
install(DIRECTORY docs/screens DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

install(FILES docs/veldran.svg DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
# A software centre's entry, named by its component id.
install(FILES docs/veldran.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo
        RENAME org.example.veldran.metainfo.xml)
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

# `cmake --install --strip`: stripped, the programs also lose the compiler's notes (.comment
# and .note), which nothing at run time reads, as Debian's own packaging tools strip.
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
# its install_manifest.txt lists it, and the folders the install created once they are empty.
add_custom_target(
  uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${PROJECT_BINARY_DIR}/install_manifest.txt
          -DFOLDERS=${install_folders_record} -P ${PROJECT_SOURCE_DIR}/cmake/Uninstall.cmake
  COMMENT "Removing what was installed"
  VERBATIM)
