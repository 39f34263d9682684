# Installs vrk, the brush database and the engine's libraries with their
# public headers, and the package configuration through which a program finds
# them: find_package(Cobrist) gives Cobrist::Cobrist, the engine's libraries as
# Cobrist::<library> and the foundation templates as Cobrist::Templates.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Installed programs and libraries find the libraries beside them.
set_target_properties(vrk PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
get_property(VRK_ENGINE_LIBRARIES GLOBAL PROPERTY VRK_ENGINE_LIBRARIES)
set_target_properties(Cobrist ${VRK_ENGINE_LIBRARIES} PROPERTIES INSTALL_RPATH "$ORIGIN")
set_target_properties(vrk_templates PROPERTIES EXPORT_NAME Templates)

install(TARGETS vrk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS Cobrist ${VRK_ENGINE_LIBRARIES} vrk_templates
  EXPORT CobristTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(COBRIST_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Cobrist)
install(EXPORT CobristTargets NAMESPACE Cobrist:: DESTINATION ${COBRIST_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/CobristConfig.cmake.in
  ${CMAKE_BINARY_DIR}/CobristConfig.cmake INSTALL_DESTINATION ${COBRIST_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/CobristConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/CobristConfig.cmake ${CMAKE_BINARY_DIR}/CobristConfigVersion.cmake
  DESTINATION ${COBRIST_CMAKE_DIR})
