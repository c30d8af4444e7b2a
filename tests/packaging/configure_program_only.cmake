# cmake -DSOURCE_DIR=... -DSCRATCH_DIR=... -DGENERATOR=... -P configure_program_only.cmake
#
# Configures the program alone, as run.sh does on a fresh machine, in a scratch folder where
# every lookup of a test-only package fails; the configure must succeed. Then it asks for the
# tests in the same way and expects the configure to fail, which shows that the lookups really
# are caught.

foreach(variable SOURCE_DIR SCRATCH_DIR GENERATOR)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()
set(poison ${CMAKE_CURRENT_LIST_DIR}/forbid_test_packages.cmake)

function(configure_scratch name result_variable output_variable)
  set(dir ${SCRATCH_DIR}/${name})
  file(REMOVE_RECURSE ${dir})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${dir} -G ${GENERATOR}
            -DCMAKE_PROJECT_TOP_LEVEL_INCLUDES=${poison} ${ARGN}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  set(${result_variable} ${result} PARENT_SCOPE)
  set(${output_variable} "${output}" PARENT_SCOPE)
endfunction()

# Exactly the options the program's own configure path uses: none.
configure_scratch(program result output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Configuring the program alone needs a test-only package:\n${output}")
endif()

configure_scratch(with-tests result output -DANIMPAD_BUILD_TESTS=ON)
if(result EQUAL 0 OR NOT output MATCHES "test-only package|looked for giflib")
  message(FATAL_ERROR "The test-only packages were not caught when the tests were asked for:\n${output}")
endif()
configure_scratch(with-benchmarks result output -DANIMPAD_BUILD_BENCH=ON)
if(result EQUAL 0 OR NOT output MATCHES "test-only package|looked for giflib")
  message(FATAL_ERROR "The test-only packages were not caught when the benchmarks were asked for:\n${output}")
endif()
file(REMOVE_RECURSE ${SCRATCH_DIR})
message(STATUS "The program configures without any test-only package")
