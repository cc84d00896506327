# Shared target settings: warnings for our own code only (third-party headers
# come in through imported targets, which CMake treats as SYSTEM), warnings as
# errors in CI, and one precompiled header set for the Qt-heavy targets.
option(ZUMBEL_WERROR "Treat warnings in our own code as errors" $ENV{CI})

# Each flag here fires nowhere in the tree. Left out: -Wnull-dereference
# (optimiser guesses, most inside Qt's inline code), -Wuseless-cast (casts
# that matter where qint64 or QRgb are other types), -Wzero-as-null-pointer-constant
# (GCC 12 reports it on every coroutine's closing brace), -Wswitch-enum (switches
# over QEvent::Type with a default), -Wsign-conversion and -Wfloat-equal
# (int indexes and deliberate exact comparisons).
set(ZUMBEL_WARNINGS
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-qual -Wcast-align -Wformat=2 -Wimplicit-fallthrough -Woverloaded-virtual
  -Wsuggest-override -Wextra-semi -Wundef -Wmissing-declarations
  # A switch over an enumeration names every value: a new kind of write without
  # its reloads fails to build, also outside CI.
  -Werror=switch)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND ZUMBEL_WARNINGS
    -Wduplicated-cond -Wduplicated-branches -Wlogical-op -Wredundant-decls
    -Wmismatched-tags -Wredundant-tags -Wdeprecated-copy-dtor)
else()
  # Clang's -Wconversion takes in -Wsign-conversion, which is left out above.
  list(APPEND ZUMBEL_WARNINGS -Wno-sign-conversion)
endif()

function(zumbel_warnings target)
  target_compile_options(${target} PRIVATE ${ZUMBEL_WARNINGS})
  if(ZUMBEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# One build for every purpose: the program, CI's test run and a developer's
# build compile every target in the same units of eight source files, with the
# same precompiled headers, so CI's build proves the README's by construction;
# only the optimisation and debug information follow the build type (Quick, the
# default, is -O1 without debug information). Most of a file's compile time is
# the headers and the templates they instantiate, which a unit then compiles
# once (a quarter of the time, measured on eight screens). Names local to a file
# must then be unique within its target. GCC takes every file of a unit for a
# header and warns of anonymous types in coroutine frames.
set(CMAKE_UNITY_BUILD ON)
set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
add_compile_options(-Wno-subobject-linkage)
if(CMAKE_BUILD_TYPE STREQUAL "Quick")
  # GCC's uninitialised-use guesses depend on the optimiser; at -O1 they flag
  # std::optional's storage. The -O2 builds keep them.
  add_compile_options(-Wno-maybe-uninitialized)
endif()

# mold links the test programs, each the whole application, several times faster than ld.
find_program(ZUMBEL_MOLD mold)
if(ZUMBEL_MOLD AND NOT CMAKE_CROSSCOMPILING)
  add_link_options(-fuse-ld=mold)
endif()

# Everything is instrumented, not only our targets: test and stand-in objects
# inline our headers too. Qt and the other Debian libraries are not.
option(ZUMBEL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(ZUMBEL_SANITIZE)
  # The instrumentation makes GCC's flow warnings guess wrong inside Qt's
  # inline code (QArrayDataPointer, qendian); the ordinary build keeps them.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
    -Wno-maybe-uninitialized -Wno-array-bounds)
  add_link_options(-fsanitize=address,undefined)
endif()

set(ZUMBEL_PCH_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QList>
  <QtCore/QHash> <QtCore/QJsonObject> <QtCore/QJsonArray> <QtCore/QJsonValue>
  <QtCore/QJsonDocument> <QtCore/QDateTime> <QtCore/QPointer>
  <QtCore/QTimer> <QtCore/QVariant>
  <qcoro/qcorotask.h>
  <memory> <optional> <functional> <vector> <string> <variant> <stdexcept>)

# Each precompiled header is ~150-200 MB, so it is built once per kind of
# target and reused: one for the libraries and programs, one for the tests.
# The reusing targets must compile with the same flags as the host; the Qt
# module macros may differ because the headers below never test them.
function(zumbel_pch_host host)
  add_library(${host} STATIC ${PROJECT_SOURCE_DIR}/cmake/pch_host.cpp)
  target_link_libraries(${host} PRIVATE ${ARGN})
  zumbel_warnings(${host})
endfunction()

function(zumbel_pch target)
  target_precompile_headers(${target} REUSE_FROM zumbel_pch_library)
endfunction()

# A static library of ours: warnings, PCH, include root at the repository top.
function(zumbel_library target)
  add_library(${target} STATIC ${ARGN})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  zumbel_warnings(${target})
  zumbel_pch(${target})
endfunction()

# One test executable per library or feature area, discovered by ctest.
# Extra ctest properties (e.g. FIXTURES_REQUIRED) go after PROPERTIES.
function(zumbel_test target)
  cmake_parse_arguments(ZT "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${target} ${ZT_SOURCES})
  target_link_libraries(${target} PRIVATE zumbel_test_support ${ZT_LIBS})
  zumbel_warnings(${target})
  target_precompile_headers(${target} REUSE_FROM zumbel_pch_tests)
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${ZT_PROPERTIES})
endfunction()

# Points every AUTOMOC target at cmake/moc.sh.in, which runs moc without the
# compiler's own include folders, in the Linux build and the Windows one alike.
# Called once all targets exist.
function(zumbel_fast_moc)
  get_target_property(ZUMBEL_REAL_MOC Qt6::moc LOCATION)
  set(ZUMBEL_MOC_DROPPED "${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES}")
  set(wrapper ${PROJECT_BINARY_DIR}/zumbel_moc.sh)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/moc.sh.in ${wrapper} @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  zumbel_set_moc(${PROJECT_SOURCE_DIR} ${wrapper})
endfunction()

function(zumbel_set_moc dir wrapper)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${wrapper})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    zumbel_set_moc(${sub} ${wrapper})
  endforeach()
endfunction()

# Source files (of targets made in the calling folder) compiled on their own
# in a unity build: they share a file-local name with another file of the
# target. Renaming is better where the names are worth it.
function(zumbel_compile_alone)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
