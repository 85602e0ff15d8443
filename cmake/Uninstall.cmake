# Removes the files that `cmake --install` recorded in MANIFEST (below DESTDIR when it is set),
# then the folders of this program's own that are left empty: its doc, libexec and picture
# folders. Folders that others share (games/, man6/, applications/) stay.
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing was installed from this build: ${MANIFEST} is missing")
endif()
file(STRINGS "${MANIFEST}" installed)
set(own_folders)
foreach(file IN LISTS installed)
  set(path "$ENV{DESTDIR}${file}")
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    message(STATUS "Removing ${path}")
    file(REMOVE "${path}")
  endif()
  # Every folder between the file and the first one named veldran is the program's own.
  get_filename_component(folder "${path}" DIRECTORY)
  set(below "${folder}")
  while(below MATCHES "/veldran(/|$)")
    list(APPEND own_folders "${below}")
    get_filename_component(below "${below}" DIRECTORY)
  endwhile()
endforeach()
# The deepest first, so that a parent is empty once its children are gone.
list(REMOVE_DUPLICATES own_folders)
list(SORT own_folders ORDER DESCENDING)
foreach(folder IN LISTS own_folders)
  file(GLOB left LIST_DIRECTORIES true "${folder}/*")
  if(IS_DIRECTORY "${folder}" AND NOT left)
    file(REMOVE_RECURSE "${folder}") # empty: nothing goes with it
  endif()
endforeach()
