# Runs first in `cmake --install`: records in RECORD the folders the install is about to create
# (every folder on the way to one of DESTINATIONS that is not there yet), so that the uninstall
# target takes away those and no others; install_manifest.txt lists files alone. Paths are
# kept without DESTDIR, as the manifest keeps them. A folder recorded by an earlier install
# stays recorded.
set(created)
if(EXISTS "${RECORD}")
  file(STRINGS "${RECORD}" created)
endif()
foreach(destination IN LISTS DESTINATIONS)
  if(NOT IS_ABSOLUTE "${destination}")
    set(destination "${CMAKE_INSTALL_PREFIX}/${destination}")
  endif()
  string(REPLACE "/" ";" parts "${destination}")
  set(folder "")
  foreach(part IN LISTS parts)
    if(part STREQUAL "")
      continue()
    endif()
    string(APPEND folder "/${part}")
    if(NOT IS_DIRECTORY "$ENV{DESTDIR}${folder}")
      list(APPEND created "${folder}")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES created)
list(JOIN created "\n" lines)
file(WRITE "${RECORD}" "${lines}\n")
