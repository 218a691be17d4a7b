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
  add_library(${target}_dll SHARED ${ARG_SOURCES} ${ARG_DEF})
  string(REGEX REPLACE "\\.[^.]*$" "" base "${ARG_FILE}")
  string(REGEX MATCH "\\.[^.]*$" suffix "${ARG_FILE}")
  set_target_properties(${target}_dll PROPERTIES OUTPUT_NAME ${base} SUFFIX ${suffix})
  target_link_options(${target}_dll PRIVATE -Wl,--kill-at)

  set(implib ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/${base}.stdcall.a)
  add_custom_command(
    OUTPUT ${implib}
    COMMAND i686-w64-mingw32-dlltool --kill-at --def ${ARG_DEF} --dllname ${ARG_FILE} --output-lib ${implib}
    DEPENDS ${ARG_DEF}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    COMMENT "Import library for ${ARG_FILE}")
  add_custom_target(${target}_implib DEPENDS ${implib})

  add_library(${target} INTERFACE)
  add_dependencies(${target} ${target}_dll ${target}_implib)
  target_link_libraries(${target} INTERFACE ${implib})
  target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()
