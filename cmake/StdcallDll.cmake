# The .def files name the exports as a 32-bit stdcall function is decorated
# (RvDllGetClassObject@12). x86-64 has one calling convention and decorates
# no name, so there the same file less its "@<bytes>" is the one to link with.
#
#   rv_architecture_def(<variable> <def file>)
#
# sets <variable> to the .def file for the target architecture: the file
# itself for 32 bits, a copy without decorations in the build folder for 64.
function(rv_architecture_def variable def)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(${variable} ${def} PARENT_SCOPE)
    return()
  endif()
  file(READ ${def} text)
  string(REGEX REPLACE "@[0-9]+" "" text "${text}")
  get_filename_component(name ${def} NAME)
  set(undecorated ${CMAKE_CURRENT_BINARY_DIR}/${name})
  # Written only when it changes, so that a new configuration relinks nothing.
  file(CONFIGURE OUTPUT ${undecorated} CONTENT "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def})
  set(${variable} ${undecorated} PARENT_SCOPE)
endfunction()

# A DLL whose stdcall exports carry undecorated names (UtilJobOpen, not
# UtilJobOpen@8), as the maker's libraries export them.
#
#   rv_add_stdcall_dll(<target> FILE <file name> DEF <def file> SOURCES <sources...>)
#
# The linker's own import library for such a DLL names the undecorated symbols,
# which stdcall callers cannot link against; dlltool writes one whose symbols
# keep the decoration and whose import names drop it. Link against <target>;
# the import library comes with it.
function(rv_add_stdcall_dll target)
  cmake_parse_arguments(ARG "" "FILE;DEF" "SOURCES" ${ARGN})
  rv_architecture_def(def ${ARG_DEF})
  add_library(${target}_dll SHARED ${ARG_SOURCES} ${def})
  string(REGEX REPLACE "\\.[^.]*$" "" base "${ARG_FILE}")
  string(REGEX MATCH "\\.[^.]*$" suffix "${ARG_FILE}")
  set_target_properties(${target}_dll PROPERTIES OUTPUT_NAME ${base} SUFFIX ${suffix})
  target_link_options(${target}_dll PRIVATE -Wl,--kill-at)

  set(implib ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/${base}.stdcall.a)
  add_custom_command(
    OUTPUT ${implib}
    COMMAND ${CMAKE_DLLTOOL} --kill-at --def ${def} --dllname ${ARG_FILE} --output-lib ${implib}
    DEPENDS ${def}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    COMMENT "Import library for ${ARG_FILE}")
  add_custom_target(${target}_implib DEPENDS ${implib})

  add_library(${target} INTERFACE)
  add_dependencies(${target} ${target}_dll ${target}_implib)
  target_link_libraries(${target} INTERFACE ${implib})
  target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()
