# Builds runner/windows with the mingw-w64 toolchain as an external project and
# runs its test programs under wine, in one wine prefix and one Xvfb display
# that a ctest fixture starts in the build folder and ends by process id.
include(ExternalProject)
set(zumbel_windows_build ${CMAKE_BINARY_DIR}/windows)
set(zumbel_windows_args
  -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchains/mingw-w64-x86_64.cmake
  -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
  -DZUMBEL_VERSION=${PROJECT_VERSION}
  -DZUMBEL_BUILD_NUMBER=${ZUMBEL_BUILD_NUMBER}
  -DZUMBEL_WINDOWS_COMPANY=${ZUMBEL_WINDOWS_COMPANY}
  -DZUMBEL_ICON_FILE=${ZUMBEL_WINDOWS_ICON}
  -DZUMBEL_SOURCE_ROOT=${PROJECT_SOURCE_DIR}
  -DZUMBEL_WERROR=${ZUMBEL_WERROR})
if(CMAKE_CXX_COMPILER_LAUNCHER)
  list(APPEND zumbel_windows_args -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
    -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER})
endif()
ExternalProject_Add(zumbel_windows
  SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}
  BINARY_DIR ${zumbel_windows_build}
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS ${zumbel_windows_args}
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${zumbel_windows_build} -j ${ZUMBEL_WINDOWS_JOBS}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  DEPENDS zumbel_windows_icon
  USES_TERMINAL_BUILD ON)

set(zumbel_wine ${PROJECT_SOURCE_DIR}/tests/runner/windows/wine_session.sh)
set(zumbel_session ${CMAKE_BINARY_DIR}/wine-session)
set(zumbel_bin ${zumbel_windows_build}/bin)
add_test(NAME windows.session.start COMMAND ${zumbel_wine} start ${zumbel_session})
add_test(NAME windows.session.stop COMMAND ${zumbel_wine} stop ${zumbel_session})
set_tests_properties(windows.session.start PROPERTIES FIXTURES_SETUP wine_session TIMEOUT 240)
set_tests_properties(windows.session.stop PROPERTIES FIXTURES_CLEANUP wine_session)

# name, program, GoogleTest filter, whether it changes the wine registry
set(zumbel_windows_tests
  "windows.unit|zumbel_windows_unit_tests.exe|-Theme*|0"
  "windows.theme|zumbel_windows_unit_tests.exe|Theme*|1"
  "windows.program|zumbel_windows_program_tests.exe|-ProgramTheme*|0"
  "windows.program_theme|zumbel_windows_program_tests.exe|ProgramTheme*|1")
foreach(entry IN LISTS zumbel_windows_tests)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 program)
  list(GET parts 2 filter)
  list(GET parts 3 registry)
  add_test(NAME ${name} COMMAND ${zumbel_wine} run ${zumbel_session} ${zumbel_bin}/${program}
    --gtest_filter=${filter})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine_session TIMEOUT 240)
  if(registry)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK wine_registry)
  endif()
endforeach()
