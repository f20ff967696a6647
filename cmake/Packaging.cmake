# `make deb` (the `deb` target): a Debian package of the installed program, made by CPack from
# the same install rules as `cmake --install`, with the prefix /usr. Library dependencies are
# found by dpkg-shlibdeps; the programs the tools start (vcdxbuild, dvdauthor) and the readers
# the program runs (ffprobe is not one: venc reads media itself) are named here.
set(VC_DEB_MAINTAINER "Tarvo Labs <packages@tarvolabs.invalid>" CACHE STRING
    "Maintainer field of the Debian package (name and mail address)")
string(REGEX REPLACE "^.*<(.*)>.*$" "\\1" VC_DEB_MAINTAINER_MAIL "${VC_DEB_MAINTAINER}")

set(_deb_gen ${CMAKE_BINARY_DIR}/debian)
configure_file(${CMAKE_SOURCE_DIR}/data/debian/changelog ${_deb_gen}/changelog @ONLY)
# Debian wants the changelog compressed with no time stamp in it, so the package is the same
# bytes for the same sources.
add_custom_command(OUTPUT ${_deb_gen}/changelog.gz
  COMMAND gzip -9nc ${_deb_gen}/changelog > ${_deb_gen}/changelog.gz
  DEPENDS ${_deb_gen}/changelog
  COMMENT "Compressing the Debian changelog")
add_custom_target(vc_deb_changelog ALL DEPENDS ${_deb_gen}/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/data/debian/copyright ${_deb_gen}/changelog.gz
        DESTINATION share/doc/videoconverter)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME videoconverter)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tarvo Labs")
set(CPACK_PACKAGE_CONTACT "${VC_DEB_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "video converter for phones, players, the web and discs")
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop video converter. List your source videos, tick the ones to work
on, pick an output profile and a few quality options, and convert them in one
batch with progress. It joins sources into one file, builds VCD and SVCD
BIN/CUE images and DVD folders with chapters, trims a source, burns in
subtitles and picks audio and subtitle streams. A command-line front end
(videoconverter-cli) runs the same batches for scripts.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "vcdimager, dvdauthor")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Only what `cmake --install` puts under the prefix; no component split.
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
include(CPack)
