# cmake --install: headers, both shared libraries and a CMake package, so that
# a consumer's find_package(Tavorin CONFIG) yields Tavorin::tavorin.
include(CMakePackageConfigHelpers)

set(TAVORIN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tavorin)

install(TARGETS tavorin tavorin_host EXPORT TavorinTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/Tavorin.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/host/foundation/ ${PROJECT_SOURCE_DIR}/host/visualization/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tavorin-host
  FILES_MATCHING PATTERN "*.h" PATTERN "VisInternal.h" EXCLUDE PATTERN "Utf8.h" EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/host/HostExport.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tavorin-host)

install(EXPORT TavorinTargets NAMESPACE Tavorin:: DESTINATION ${TAVORIN_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TavorinConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TavorinConfig.cmake INSTALL_DESTINATION ${TAVORIN_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TavorinConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TavorinConfig.cmake ${PROJECT_BINARY_DIR}/TavorinConfigVersion.cmake
  DESTINATION ${TAVORIN_CMAKE_DIR})
