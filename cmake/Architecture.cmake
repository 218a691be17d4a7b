# What differs between the 32-bit (i686) and the 64-bit (x86-64) build.

# A 32-bit program may use all 4 GB that 64-bit Windows gives it when it says
# so; a 64-bit one has its whole address space anyway.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(RV_LARGE_ADDRESS_AWARE -Wl,--large-address-aware)
endif()

# A DLL that links the C++ runtime statically and is loaded and unloaded
# again and again hands back the thread record that registering its unwind
# tables makes (src/dll/runtime_threads.cpp). Only 32-bit code registers
# them (DWARF unwinding, from crtbegin.o); 64-bit code unwinds through the
# image's own exception table, registers nothing and needs no remedy.
#
#   rv_give_back_runtime_thread_records(<target>)
function(rv_give_back_runtime_thread_records target)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/dll/runtime_threads.cpp)
    target_link_options(${target} PRIVATE -Wl,--wrap=__register_frame_info -Wl,--wrap=__deregister_frame_info)
  endif()
endfunction()
