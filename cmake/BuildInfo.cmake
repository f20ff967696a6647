# BuildInfo.h: the version, the desktop id and the versions of the libraries and tools this
# build was made with, for the About box. Found once at configure time, so the About box
# never has to start a tool to ask.
find_package(PkgConfig REQUIRED)

function(vc_module_version out module)
  execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} --modversion ${module}
                  OUTPUT_VARIABLE v OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(${out} "${v}" PARENT_SCOPE)
endfunction()

# First line of a tool's own version text, the version number out of it.
function(vc_tool_version out program)
  find_program(_tool_${program} ${program})
  set(v "")
  if(_tool_${program})
    execute_process(COMMAND ${_tool_${program}} ${ARGN} OUTPUT_VARIABLE o ERROR_VARIABLE e
                    RESULT_VARIABLE rc TIMEOUT 5)
    string(REGEX MATCH "[0-9]+\\.[0-9]+(\\.[0-9]+)?" v "${o}${e}")
  endif()
  set(${out} "${v}" PARENT_SCOPE)
endfunction()

vc_module_version(VC_BUILD_LIBAVCODEC libavcodec)
vc_module_version(VC_BUILD_LIBAVFORMAT libavformat)
vc_module_version(VC_BUILD_LIBAVUTIL libavutil)
vc_module_version(VC_BUILD_GSTREAMER gstreamer-1.0)
vc_module_version(VC_BUILD_LIBASS libass)
vc_tool_version(VC_BUILD_VCDXBUILD vcdxbuild --version)
vc_tool_version(VC_BUILD_DVDAUTHOR dvdauthor -h)
execute_process(COMMAND dpkg-query -W -f=\${Version} adwaita-icon-theme
                OUTPUT_VARIABLE VC_BUILD_ICON_THEME ERROR_QUIET)

configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildInfo.h.in ${CMAKE_BINARY_DIR}/generated/BuildInfo.h
               @ONLY)
