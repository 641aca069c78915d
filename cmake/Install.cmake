# What `cmake --install` puts in place: the shared library, the public headers, the `vistrel`
# command, a CMake package (find_package(vistrel) gives the imported target vistrel::vistrel)
# and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS vistrel LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The command finds the library beside it in any prefix.
set_target_properties(vistrel_cli PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
install(TARGETS vistrel_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The examples, where the installed command's demo finds them (share/vistrel/examples beside bin/).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vistrel/examples)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/vistrel/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vistrel
        FILES_MATCHING PATTERN "*.h")

set(VISTREL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vistrel)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/vistrelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/vistrelConfig.cmake INSTALL_DESTINATION ${VISTREL_CMAKE_DIR}
  PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vistrelConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vistrelConfig.cmake
              ${PROJECT_BINARY_DIR}/vistrelConfigVersion.cmake
        DESTINATION ${VISTREL_CMAKE_DIR})

# The prefix is found from where the file lies, so that the installed tree can move.
file(RELATIVE_PATH VISTREL_PC_TO_PREFIX /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
configure_file(${PROJECT_SOURCE_DIR}/cmake/vistrel.pc.in ${PROJECT_BINARY_DIR}/vistrel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vistrel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
