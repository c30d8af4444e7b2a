# Run by the build as
#     cmake -DINPUT=<tform1.txt> -DIMAGE=<animation.gif> -DOUTPUT=<file> -P splice_image_data.cmake
# Writes INPUT with GIFAnimator1's empty "Image.Data = {}" filled with IMAGE as embedded image
# data: the file's length as 4 bytes, little-endian, then its bytes, in hexadecimal. So the
# description carries the picture itself, and the program reads nothing from disk.

file(READ "${INPUT}" text)
set(placeholder "Image.Data = {}")
string(FIND "${text}" "${placeholder}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${INPUT} has no '${placeholder}' for the animation to go into")
endif()

file(SIZE "${IMAGE}" size)
if(size GREATER 2147483647)
  message(FATAL_ERROR "${IMAGE} is too big to embed: its length must fit a signed 32-bit number")
endif()
set(data "")
foreach(shift 0 8 16 24)
  math(EXPR byte "(${size} >> ${shift}) & 255" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${byte}" 2 -1 digits)
  string(LENGTH "${digits}" width)
  if(width EQUAL 1)
    set(digits "0${digits}")
  endif()
  string(APPEND data "${digits}")
endforeach()
file(READ "${IMAGE}" hex HEX)
string(APPEND data "${hex}")
string(TOUPPER "${data}" data)
# Lines of 64 bytes keep the generated description readable by people and editors alike.
string(LENGTH "${data}" digitCount)
set(lines "")
set(indent "\n      ")
math(EXPR last "${digitCount} - 1")
foreach(start RANGE 0 ${last} 128)
  string(SUBSTRING "${data}" ${start} 128 line)
  string(APPEND lines "${indent}${line}")
endforeach()

string(REPLACE "${placeholder}" "Image.Data = {${lines}}" text "${text}")
file(WRITE "${OUTPUT}.part" "${text}")
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
