# Removes the files that `cmake --install` recorded in MANIFEST (below DESTDIR when it is set),
# then the folders that the install created, as FOLDERS records them, once they are empty:
# a folder that was there before the install stays, and so does one that holds something else
# by now.
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing was installed from this build: ${MANIFEST} is missing")
endif()
file(STRINGS "${MANIFEST}" installed)
foreach(file IN LISTS installed)
  set(path "$ENV{DESTDIR}${file}")
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    message(STATUS "Removing ${path}")
    file(REMOVE "${path}")
  endif()
endforeach()

set(created)
if(EXISTS "${FOLDERS}")
  file(STRINGS "${FOLDERS}" created)
endif()
# The deepest first, so that a parent is empty once its children are gone.
list(SORT created ORDER DESCENDING)
set(kept)
foreach(folder IN LISTS created)
  set(path "$ENV{DESTDIR}${folder}")
  if(NOT IS_DIRECTORY "${path}")
    continue()
  endif()
  file(GLOB left LIST_DIRECTORIES true "${path}/*" "${path}/.*")
  if(left)
    list(APPEND kept "${folder}")
  else()
    message(STATUS "Removing ${path}/")
    file(REMOVE_RECURSE "${path}") # empty: nothing goes with it
  endif()
endforeach()
# What stays empty of this install's files is still this install's to remove another time.
if(kept)
  list(JOIN kept "\n" lines)
  file(WRITE "${FOLDERS}" "${lines}\n")
else()
  file(REMOVE "${FOLDERS}")
endif()
