# `make package`: a Debian package of vyr and its manual page, made by CPack.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vyr)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debug information stays in the build; the package carries the stripped program.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "version-change notices for a coding-assistant host's Stop hook")
# The long description; CPack puts the summary before it as the synopsis line.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "A coding-assistant host runs `vyr hook-idle` as a Stop hook. When vyr's\n"
  "version differs from the one it last recorded, the hook puts one\n"
  "version-change notice into the spool of the session's perch.\n"
  "`vyr status` reports what the hook would do and why; `vyr version-remind`\n"
  "records a version by hand.")
set(VYR_MAINTAINER "vyr maintainers <vyr-maintainers@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VYR_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
if(VYR_STATIC)
  # A static vyr loads no shared library: it depends on nothing.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
