# Fails when a file in FOLDER includes a project header from outside the folders or files in ALLOWED ("a|b/c.h").

file(GLOB_RECURSE files ${FOLDER}/*.h ${FOLDER}/*.cpp ${FOLDER}/*.S)
foreach(file IN LISTS files)
  file(STRINGS ${file} includes REGEX "^#include \"")
  list(FILTER includes EXCLUDE REGEX "^#include \"(${ALLOWED})[/\"]")
  if(includes)
    message(SEND_ERROR "${file} includes a header from outside ${ALLOWED}: ${includes}")
  endif()
endforeach()
