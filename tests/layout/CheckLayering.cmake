# The library's folders include only the folders below them:
#   driver (and builder beside it), converters, textures and values, result,
#   objects and trace; then the host's libraries.
# Run with -DSOURCE_DIR=<the project's source folder>.
set(levels
  "driver=0" "builder=0"
  "converters=1"
  "textures=2" "values=2"
  "result=3" "objects=3" "trace=3")

set(faults "")
foreach(entry IN LISTS levels)
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 folder)
  list(GET pair 1 level)
  file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^#include \"[a-z]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([a-z]+)/.*" "\\1" included "${line}")
      if(included STREQUAL folder)
        continue()
      endif()
      set(includedLevel "")
      foreach(other IN LISTS levels)
        if(other MATCHES "^${included}=([0-9]+)$")
          set(includedLevel ${CMAKE_MATCH_1})
        endif()
      endforeach()
      if(includedLevel STREQUAL "" OR NOT includedLevel GREATER level)
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
        string(APPEND faults "  ${shown}: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "includes that do not run downwards:\n${faults}")
endif()
