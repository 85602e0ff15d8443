# Each benchmark once, briefly, as a test of the debug build: the figures of the program and its
# micro-benchmarks (scripts/bench.sh --brief) on the bench preset's tree, which the fixture
# bench_tree builds, and the web page's (bench/web/measure.cjs --brief) on the page folder of the
# fixture web_page. They fail only when a benchmark cannot run, never on a figure, and each runs
# alone, so that its figures are not those of a machine busy with other tests.
add_test(NAME bench.build
         COMMAND sh -c "cmake --preset bench >/dev/null && cmake --build --preset bench"
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(bench.build PROPERTIES FIXTURES_SETUP bench_tree TIMEOUT 900 LABELS bench)
add_test(NAME bench.program COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/bench.sh --brief)
set_tests_properties(bench.program PROPERTIES FIXTURES_REQUIRED bench_tree)
add_test(NAME bench.page COMMAND node ${CMAKE_CURRENT_LIST_DIR}/web/measure.cjs --brief)
set_tests_properties(bench.page PROPERTIES ENVIRONMENT NODE_PATH=${PROJECT_SOURCE_DIR}/web/node_modules
                                           FIXTURES_REQUIRED web_page)
set_tests_properties(bench.program bench.page PROPERTIES TIMEOUT 600 RUN_SERIAL TRUE LABELS bench)
