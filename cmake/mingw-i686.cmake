# Cross-compile for 32-bit Windows (x86) with MinGW-w64 (posix thread model)
# and run the resulting executables under Wine: the first build.
set(RV_MINGW_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
