# Builds each forbidden include on its own and expects the compiler to miss the header.
set(cases
    "layering_quiz_includes_host|platform/linux/Terminal.h"
    "layering_console_includes_host|platform/common/ScreenEncoder.h"
    "layering_console_includes_quiz|quiz/QuizDriver.h")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 target)
  list(GET parts 1 header)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${target}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(result EQUAL 0)
    message(FATAL_ERROR "${target} built: ${header} is visible where it must not be")
  endif()
  string(FIND "${output}" "${header}: No such file or directory" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "${target} failed for another reason than the missing ${header}:\n${output}")
  endif()
  message(STATUS "${target}: ${header} not visible, as it must be")
endforeach()
