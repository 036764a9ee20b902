# `make package`: scripts/make-deb assembles the Debian package from `cmake --install` and the
# control file written here, as dpkg-deb builds it.
find_program(DPKG dpkg)
find_program(DPKG_QUERY dpkg-query)
set(VYR_DEB_ARCH "")
if(DPKG)
  execute_process(COMMAND ${DPKG} --print-architecture OUTPUT_VARIABLE VYR_DEB_ARCH
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()

# The Debian source packages whose code a static vyr carries, with the versions built against:
# the C library, GCC's runtime libraries, SQLite, and nlohmann-json's templates.
set(VYR_BUILT_USING "")
if(VYR_STATIC AND DPKG_QUERY)
  string(REGEX MATCH "^[0-9]+" gcc_major "${CMAKE_CXX_COMPILER_VERSION}")
  execute_process(
    COMMAND ${DPKG_QUERY} -W "-f=\${source:Package} (= \${source:Version})\\n" libc6-dev
            libgcc-${gcc_major}-dev libstdc++-${gcc_major}-dev libsqlite3-dev nlohmann-json3-dev
    OUTPUT_VARIABLE built_using RESULT_VARIABLE built_using_status ERROR_QUIET)
  if(built_using_status EQUAL 0)
    string(STRIP "${built_using}" built_using)
    string(REPLACE "\n" ";" built_using "${built_using}")
    list(REMOVE_DUPLICATES built_using)
    list(SORT built_using)
    list(JOIN built_using ", " VYR_BUILT_USING)
  endif()
endif()

set(VYR_MAINTAINER "vyr maintainers <vyr-maintainers@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")
# No project home page is published; a distribution that has one sets it (an empty field is left
# out of the control file).
set(VYR_HOMEPAGE "" CACHE STRING "The Homepage field of the Debian package")
configure_file(${PROJECT_SOURCE_DIR}/packaging/control.in ${PROJECT_BINARY_DIR}/deb/control @ONLY)
# scripts/make-deb adds the lintian override only to a static vyr's package.
file(WRITE ${PROJECT_BINARY_DIR}/deb/static "${VYR_STATIC}\n")
file(WRITE ${PROJECT_BINARY_DIR}/deb/source-date-epoch "${VYR_SOURCE_DATE_EPOCH}\n")
