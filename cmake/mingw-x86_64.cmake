# Cross-compile for 64-bit Windows (x86-64) with MinGW-w64 (posix thread
# model) and run the resulting executables under Wine: the 64-bit build of the
# module, beside the 32-bit one of mingw-i686.cmake.
set(RV_MINGW_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
