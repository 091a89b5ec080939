# The commands the documents give a developer do what they say: every ctest
# call fails when it finds no test (a build configured without tests would
# otherwise pass with nothing run), and the developer build's folder is not
# the one ./run.sh configures without tests, unless it turns the tests on.
#
#   cmake -DTOP=<source tree> -P documented_commands.cmake

cmake_policy(SET CMP0007 NEW)
set(failures "")
file(STRINGS "${TOP}/run.sh" runLines REGEX "cmake -S .* -B ")
set(runFolder "")
foreach(line IN LISTS runLines)
  if(line MATCHES "-B \"?\\$top/([^\" ]+)")
    set(runFolder "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(runFolder STREQUAL "")
  list(APPEND failures "run.sh: no build folder found")
endif()

foreach(document IN ITEMS README.md CONTRIBUTING.md bench/README.md test.sh .ci/run fuzz/run-fuzzers.sh)
  if(NOT EXISTS "${TOP}/${document}")
    continue()
  endif()
  file(STRINGS "${TOP}/${document}" lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    # A ctest call: a command line of a script, or of a document's code
    # block, at its start or after a parenthesis, pipe or &&; not a mention
    # of the program in running text.
    if(line MATCHES "^ *([^ ].*[(|&] *)?ctest( |$)" AND NOT line MATCHES "--no-tests=error"
       AND (NOT document MATCHES "\\.md$" OR line MATCHES "^    "))
      list(APPEND failures "${document}:${number}: ctest without --no-tests=error: ${line}")
    endif()
    if(document STREQUAL "CONTRIBUTING.md" AND line MATCHES "^ +cmake -S [^ ]+ -B ([^ ]+)")
      if(CMAKE_MATCH_1 STREQUAL runFolder AND NOT line MATCHES "-DZEPA_BUILD_TESTS=ON")
        list(APPEND failures "${document}:${number}: the developer build shares ./run.sh's folder ${runFolder}, built there without tests")
      endif()
    endif()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
