# Configures the Windows build with no GoogleTest sources and QUILLET_TESTS left at AUTO: the
# program is still configured and the tests are left out, as on Linux.
#   cmake -DSOURCE=dir -DBUILD=dir -P configure_without_gtest.cmake
file(REMOVE_RECURSE ${BUILD})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} -G Ninja
                        --toolchain ${SOURCE}/cmake/mingw-w64.cmake
                        -DQUILLET_GOOGLETEST_SOURCE=${BUILD}/no-googletest
                RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(REMOVE_RECURSE ${BUILD})
if(failed)
  message(FATAL_ERROR "the configure failed:\n${output}")
endif()
if(NOT output MATCHES "the tests are not built")
  message(FATAL_ERROR "the configure did not say the tests are left out:\n${output}")
endif()
