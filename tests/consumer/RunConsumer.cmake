# Installs the build tree into a fresh prefix, then configures, builds and runs
# a small consumer project against it.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
set(config_args "")
# A sanitized library needs its runtime first in the consumer too.
set(flag_args "")
if(SANITIZE)
  set(flag_args "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined" "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined")
endif()
if(CONFIG)
  set(config_args --config ${CONFIG})
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} ${config_args}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed")
endif()

# A cross build: the same toolchain, and the package named directly, since the
# toolchain confines package searches to the target's root.
set(compiler_args -DCMAKE_CXX_COMPILER=${CXX})
if(TOOLCHAIN)
  set(compiler_args -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DTavorin_DIR=${prefix}/lib/cmake/Tavorin)
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${PROJECT_DIR} -B ${WORK_DIR}/build -G ${GENERATOR}
    ${compiler_args} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release ${flag_args}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "consumer configure failed")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/build RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "consumer build failed")
endif()

set(consumer ${WORK_DIR}/build/consumer)
if(EMULATOR)
  # Under Wine the installed DLLs are found through WINEPATH; its drive Z: is
  # the build machine's root.
  set(consumer ${EMULATOR} ${consumer}.exe)
  set(ENV{WINEPATH} "Z:${prefix}/bin")
endif()
execute_process(COMMAND ${consumer} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "consumer run failed (${rc}):\n${out}\n${err}")
endif()
if(NOT out MATCHES "marker 1" OR NOT out MATCHES "converted 31 rows")
  message(FATAL_ERROR "consumer printed:\n${out}")
endif()
message(STATUS "consumer: ${out}")
