# Fails when a file in FOLDER includes a project header from outside the layers in ALLOWED ("a|b|c").

file(GLOB_RECURSE files ${FOLDER}/*.h ${FOLDER}/*.cpp ${FOLDER}/*.S)
foreach(file IN LISTS files)
  file(STRINGS ${file} includes REGEX "^#include \"")
  list(FILTER includes EXCLUDE REGEX "^#include \"(${ALLOWED})/")
  if(includes)
    message(SEND_ERROR "${file} reaches outside the layers that it may use (${ALLOWED}): ${includes}")
  endif()
endforeach()
