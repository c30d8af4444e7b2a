# Included before the project's first line when the program alone is configured in a scratch
# folder: every lookup of a package that only the tests or benchmarks need stops the configure,
# as it would on a machine where only the program's packages are installed.

set(ANIMPAD_TEST_ONLY_PACKAGES GTest GMock benchmark GIF)

macro(find_package name)
  if("${name}" IN_LIST ANIMPAD_TEST_ONLY_PACKAGES)
    message(FATAL_ERROR "Building the program looked for the test-only package ${name}")
  endif()
  _find_package(${ARGV})
endmacro()

# giflib is looked up by file: the library and its header.
function(animpad_forbid_giflib command)
  foreach(argument IN LISTS ARGN)
    if(argument MATCHES "^(gif|libgif.*|gif_lib\\.h)$")
      message(FATAL_ERROR "Building the program looked for giflib (${command} ${argument})")
    endif()
  endforeach()
endfunction()

macro(find_library)
  animpad_forbid_giflib(find_library ${ARGV})
  _find_library(${ARGV})
endmacro()

macro(find_path)
  animpad_forbid_giflib(find_path ${ARGV})
  _find_path(${ARGV})
endmacro()
