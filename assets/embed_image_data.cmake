# Run by the build as
#     cmake -DINPUT=<file> -DOUTPUT=<file.inc> -P embed_image_data.cmake
# Writes INPUT as the body of a C++ byte array in the layout the window description stores an
# image in: the file's length as 4 bytes, little-endian, then the file's bytes.

file(SIZE "${INPUT}" size)
if(size GREATER 2147483647)
  message(FATAL_ERROR "${INPUT} is too big to embed: its length must fit a signed 32-bit number")
endif()

set(prefix "")
foreach(shift 0 8 16 24)
  math(EXPR byte "(${size} >> ${shift}) & 255" OUTPUT_FORMAT HEXADECIMAL)
  string(APPEND prefix "${byte}, ")
endforeach()

file(READ "${INPUT}" hex HEX)
# Sixteen bytes to a line keeps the generated file readable and the compiler's lines short.
string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")

file(WRITE "${OUTPUT}.part" "// Generated from ${INPUT}; do not edit.\n${prefix}\n${hex}\n")
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
