# The program folder: cmake --install <build> --prefix <folder>. windeployqt is
# not available in a cross build, so the Qt files the application needs are
# listed here.
install(TARGETS zumbel_app_engine ${ZUMBEL_PLUGIN_TARGETS} RUNTIME DESTINATION . LIBRARY DESTINATION .)

# The program itself comes from the Windows runner's build.
set(ZUMBEL_WINDOWS_PROGRAM "" CACHE FILEPATH "zumbel_staff.exe built by the Windows runner")
if(ZUMBEL_WINDOWS_PROGRAM)
  install(PROGRAMS ${ZUMBEL_WINDOWS_PROGRAM} DESTINATION .)
endif()

get_target_property(_zumbel_qtcore Qt6::Core IMPORTED_LOCATION_RELEASE)
get_filename_component(_zumbel_qt_bin "${_zumbel_qtcore}" DIRECTORY)
get_filename_component(_zumbel_qt_prefix "${_zumbel_qt_bin}" DIRECTORY)
foreach(module Core Gui Widgets Network Svg WebSockets)
  install(FILES ${_zumbel_qt_bin}/Qt6${module}.dll DESTINATION .)
endforeach()
file(GLOB _zumbel_dep_dlls ${_zumbel_qt_bin}/*qcoro*.dll ${_zumbel_qt_bin}/*keychain*.dll ${_zumbel_qt_bin}/libsqlite3*.dll)
install(FILES ${_zumbel_dep_dlls} DESTINATION .)

# Qt's plugins: the windows platform, its style, the image formats the
# application reads, TLS over Schannel and network reachability from the
# Network List Manager (without it the application cannot tell the network
# going and coming).
set(_zumbel_qt_plugins
  platforms/qwindows.dll styles/qwindowsvistastyle.dll
  imageformats/qjpeg.dll imageformats/qgif.dll imageformats/qico.dll imageformats/qsvg.dll
  iconengines/qsvgicon.dll tls/qschannelbackend.dll networkinformation/qnetworklistmanager.dll)
foreach(plugin ${_zumbel_qt_plugins})
  get_filename_component(_dir ${plugin} DIRECTORY)
  install(FILES ${_zumbel_qt_prefix}/plugins/${plugin} DESTINATION plugins/${_dir})
endforeach()

# The compiler's runtime libraries.
foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                  OUTPUT_VARIABLE _file OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${_file}")
    file(GLOB _file /usr/${ZUMBEL_MINGW_PREFIX}/lib/${runtime})
  endif()
  install(FILES ${_file} DESTINATION .)
endforeach()

install(FILES qt.conf DESTINATION .)
# The backend the program talks to, as a setting beside it.
configure_file(zumbel_staff.ini.in ${CMAKE_CURRENT_BINARY_DIR}/zumbel_staff.ini @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zumbel_staff.ini DESTINATION .)
