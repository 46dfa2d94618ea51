# add_unit_test(<name>
#               SOURCES <file>...
#               [LIBRARIES <target>...]    linked before test_support and GoogleTest's main
#               [DEFINITIONS <NAME=value>...]
#               [DEPENDS <target>...]      built first: the programs the tests run
#               [TEST_PREFIX <prefix>]     put before the name of each test found
#               [TEST <name>]              one test running the whole executable, instead
#                                          of one test for each GoogleTest case
#               [LABELS <label>]
#               [PROPERTIES <property> <value>...])
# builds a GoogleTest executable and registers its tests with CTest, with the
# properties given.
#
# The tests' shared inputs, for DEFINITIONS: the bundled examples and the
# corpus of real files, which lies beside the project, not inside it.
set(EXAMPLES_DIR ${PROJECT_SOURCE_DIR}/examples)
set(CORPUS_DIR ${PROJECT_SOURCE_DIR}/../shared/corpus)

# The test programs labelled "threads", the ones that run threads: what the
# thread sanitizer's build of test.sh builds.
add_custom_target(threaded_tests)

function(add_unit_test name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "TEST_PREFIX;TEST;LABELS"
                        "SOURCES;LIBRARIES;DEFINITIONS;DEPENDS;PROPERTIES")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "add_unit_test(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "add_unit_test(${name}): no SOURCES")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} test_support GTest::gtest_main)
  if(ARG_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
  endif()
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  if("threads" IN_LIST ARG_LABELS)
    add_dependencies(threaded_tests ${name})
  endif()

  set(properties ${ARG_PROPERTIES})
  if(DEFINED ARG_LABELS)
    list(APPEND properties LABELS ${ARG_LABELS})
  endif()
  if(DEFINED ARG_TEST)
    add_test(NAME ${ARG_TEST} COMMAND ${name})
    if(properties)
      set_tests_properties(${ARG_TEST} PROPERTIES ${properties})
    endif()
  else()
    set(discovery)
    if(DEFINED ARG_TEST_PREFIX)
      list(APPEND discovery TEST_PREFIX ${ARG_TEST_PREFIX})
    endif()
    if(properties)
      list(APPEND discovery PROPERTIES ${properties})
    endif()
    gtest_discover_tests(${name} ${discovery})
  endif()
endfunction()
