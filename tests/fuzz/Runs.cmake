# Each fuzzer's one-minute run, as a test of the debug build. The fuzzers are built in the fuzz
# preset's own tree (build/fuzz, with clang), which the fixture fuzzers builds.
set(fuzz_tree ${PROJECT_SOURCE_DIR}/build/fuzz)
add_test(NAME fuzz.build
         COMMAND sh -c "cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target fuzz_key_decoder fuzz_quiz"
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(fuzz.build PROPERTIES FIXTURES_SETUP fuzzers TIMEOUT 900 LABELS fuzz)
foreach(target fuzz_key_decoder fuzz_quiz)
  add_test(NAME fuzz.${target}
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run-fuzzer.sh ${fuzz_tree}/tests/fuzz/${target}
                   ${CMAKE_CURRENT_LIST_DIR}/corpus/${target})
  set_tests_properties(fuzz.${target} PROPERTIES FIXTURES_REQUIRED fuzzers TIMEOUT 300 LABELS fuzz)
endforeach()
