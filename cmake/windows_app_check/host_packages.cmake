# The Windows build of the application checked without its cross-built
# dependencies (scripts/build-windows makes those, in most of an hour): the
# host's Qt, QCoro and QtKeychain, of the same versions, take their place, so
# that moc and the compiler's syntax pass run over every file of the Windows
# build with mingw-w64's include folders and macros, through the same CMake
# code. Nothing is linked. Included right after the project's project() call.

# The host's CMake packages, found through the cross toolchain's root path.
list(APPEND CMAKE_FIND_ROOT_PATH /)
list(APPEND CMAKE_PREFIX_PATH /usr/lib/${ZUMBEL_HOST_ARCH}/cmake)
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${ZUMBEL_HOST_ARCH}/cmake)

# Headers the host keeps directly in /usr/include get a folder of their own:
# /usr/include on the path would put glibc's headers before mingw-w64's.
set(zumbel_host_headers ${CMAKE_BINARY_DIR}/host_headers)
file(MAKE_DIRECTORY ${zumbel_host_headers})
foreach(header sqlite3.h jpeglib.h jmorecfg.h jerror.h ${ZUMBEL_HOST_ARCH}/jconfig.h qt6keychain qcoro6)
  get_filename_component(name ${header} NAME)
  file(CREATE_LINK /usr/include/${header} ${zumbel_host_headers}/${name} SYMBOLIC)
endforeach()
# Libraries are never read: an empty file satisfies the find modules.
file(TOUCH ${CMAKE_BINARY_DIR}/no_library.a)
set(SQLite3_INCLUDE_DIR ${zumbel_host_headers} CACHE PATH "" FORCE)
set(SQLite3_LIBRARY ${CMAKE_BINARY_DIR}/no_library.a CACHE FILEPATH "" FORCE)
set(JPEG_INCLUDE_DIR ${zumbel_host_headers} CACHE PATH "" FORCE)
set(JPEG_LIBRARY ${CMAKE_BINARY_DIR}/no_library.a CACHE FILEPATH "" FORCE)

# Every compile is the compiler's syntax pass (precompiled headers are made for
# real, so the units read them as in the build); every link only names its output.
set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/syntax_only.sh)
set(zumbel_no_link "${CMAKE_COMMAND} -E touch <TARGET>")
set(CMAKE_CXX_CREATE_STATIC_LIBRARY "${zumbel_no_link}")
set(CMAKE_CXX_CREATE_SHARED_LIBRARY "${zumbel_no_link}")
set(CMAKE_CXX_CREATE_SHARED_MODULE "${zumbel_no_link}")
set(CMAKE_CXX_LINK_EXECUTABLE "${zumbel_no_link}")

# Once every package is found: the host's shared libraries pass for Windows
# DLLs with an import library, their /usr/include becomes the folder above,
# and the Linux libraries they name (xkbcommon and the like) are empty.
function(zumbel_host_imports)
  get_property(targets DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY IMPORTED_TARGETS)
  foreach(target ${targets})
    get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
    string(REGEX MATCHALL "[A-Za-z0-9_]+::[A-Za-z0-9_]+" names "${links}")
    foreach(name ${names})
      if(NOT TARGET ${name})
        add_library(${name} INTERFACE IMPORTED)
      endif()
    endforeach()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
      set_property(TARGET ${target} PROPERTY IMPORTED_IMPLIB ${CMAKE_BINARY_DIR}/no_library.a)
    endif()
    get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
    if(dirs)
      list(TRANSFORM dirs REPLACE "^/usr/include/?$" ${zumbel_host_headers})
      set_property(TARGET ${target} PROPERTY INTERFACE_INCLUDE_DIRECTORIES ${dirs})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL zumbel_host_imports)
