# Faster builds of the same programs. ccache, where it is installed, serves repeated builds from
# its cache (a first build gains nothing). lld links the test programs, with their debug
# information, several times faster than the default linker.
find_program(VYR_CCACHE ccache)
if(VYR_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_C_COMPILER_LAUNCHER ${VYR_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${VYR_CCACHE})
endif()

include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld VYR_LINKS_WITH_LLD)
if(VYR_LINKS_WITH_LLD)
  add_link_options(-fuse-ld=lld)
endif()
