# One Debian package with the three programs, their desktop entries and icons:
# `cpack -G DEB` in the build directory.

set(PACKAGE_MAINTAINER "Maintainers <maintainers@example.invalid>" CACHE STRING
    "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME window-trio)
set(CPACK_PACKAGE_CONTACT "${PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "three small single-window desktop programs")
set(CPACK_PACKAGE_DESCRIPTION [=[
sizeprobe shows the size in bytes of the first file that matches a name,
with the wildcards * and ?. huepicker shows a list of Russian colour names
and copies the chosen one into a text field. placekeeper is an empty window
that remembers its position and size in size.dat in its working directory.]=])
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The libraries come from dpkg-shlibdeps; the designed font is a file Qt looks up by
# name, which no library dependency brings.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2")

include(CPack)
