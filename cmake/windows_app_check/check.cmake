# The application's Windows build, which scripts/build-windows makes on a
# cross-built Qt, checked in every build without that Qt: configured with the
# mingw-w64 toolchain, with moc and the compiler's syntax pass over every file
# it compiles (host_packages.cmake). A header moc cannot read there, or a call
# mingw-w64 does not have, fails this build as it would fail that one.
include(ExternalProject)
ExternalProject_Add(zumbel_windows_app_check
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${CMAKE_BINARY_DIR}/windows-app-check
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS
    -Wno-dev
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchains/mingw-w64-x86_64.cmake
    -DCMAKE_PROJECT_ZumbelStaff_INCLUDE=${CMAKE_CURRENT_LIST_DIR}/host_packages.cmake
    -DZUMBEL_HOST_ARCH=${CMAKE_LIBRARY_ARCHITECTURE}
    # scripts/build-windows's build type and warnings.
    -DCMAKE_BUILD_TYPE=Release
    -DZUMBEL_WERROR=${ZUMBEL_WERROR}
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> -j ${ZUMBEL_WINDOWS_JOBS}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD ON)
