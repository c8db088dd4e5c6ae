# The Debian package: `cpack -G DEB` in a configured and built tree (the
# Makefile's `package` target does all of it in build-package/). It holds
# what the install rules install: the programs, their man pages, the
# viewer's desktop entry and the desktop's other files (cmake/desktop.cmake:
# the LEC file type, the thumbnailer's entry, AppStream metadata, bash
# completions). Included last from the root CMakeLists.txt, so
# the project's name and version are known here.

set(VESTREL_PACKAGE_MAINTAINER "Vestrel maintainers <maintainers@users.noreply.c-seed-5e71a04d.example>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vestrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${VESTREL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer, exporter and importer for the costume sprites of LEC resource files")
set(CPACK_PACKAGE_DESCRIPTION
"LEC files are the block-structured resource files of a family of
point-and-click adventure games. Vestrel finds every costume in one, the
set of sprite images of one character, and decodes it with the colours of
the room that holds it.

vestrel shows the images of one costume after another in a window, over
the costume's reference point, and saves them as PCX files. vestrel-export
writes every costume as PNG or PCX files, with sprite sheets and an index
of sizes and offsets in JSON, without a display. vestrel-import puts
edited images back into a copy of the LEC file. vestrel-thumbnailer gives
file managers a thumbnail of each LEC file.")

# Debian installs under /usr; the install rules use GNUInstallDirs' relative
# directories, so they land in /usr/bin, /usr/share/man and so on.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME vestrel)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VESTREL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# vestrel_<version>_<arch>.deb, the name Debian's tools expect.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The library dependencies (Allegro, libpng, the C++ runtime and whatever
# the programs link later) come from dpkg-shlibdeps reading the binaries,
# so Depends never drifts from what is really linked.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The man pages, which Debian ships gzipped: compressed in CPack's staging
# tree, so a plain `cmake --install` still installs them as they are.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/gzip-man-pages.cmake)

include(CPack)
