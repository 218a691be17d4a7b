# Every binary we ship carries the project's version twice: in a VERSIONINFO
# resource (file and product version, description, original file name), which
# Explorer's properties and GetFileVersionInfo read, and in the PE header's
# image version, which the loader and dumpbin/objdump show.
#
#   rv_add_version_resource(<target> DESCRIPTION <text> FILE_NAME <name>)
#
# FILE_NAME is the file as it is installed (nvrv20oc.rvx, NVUT20.DLL).

set(RV_VERSION_RESOURCE_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/version_resource.rc.in)

function(rv_add_version_resource target)
  cmake_parse_arguments(ARG "" "DESCRIPTION;FILE_NAME" "" ${ARGN})
  if(NOT ARG_DESCRIPTION OR NOT ARG_FILE_NAME)
    message(FATAL_ERROR "rv_add_version_resource(${target}): DESCRIPTION and FILE_NAME are needed")
  endif()
  set(RV_DESCRIPTION "${ARG_DESCRIPTION}")
  set(RV_ORIGINAL_NAME "${ARG_FILE_NAME}")
  string(REGEX REPLACE "\\.[^.]*$" "" RV_INTERNAL_NAME "${ARG_FILE_NAME}")
  # A VERSIONINFO number has four parts; the project's has three.
  set(RV_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "EXECUTABLE")
    set(RV_FILE_TYPE VFT_APP)
  else()
    set(RV_FILE_TYPE VFT_DLL)
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${RV_VERSION_RESOURCE_TEMPLATE} ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  # CMake writes a library's VERSION as the image version. An executable's
  # VERSION would rename its file instead, and CMake then writes 0.0 after
  # any link option: given among the libraries, the option comes last and holds.
  if(kind STREQUAL "EXECUTABLE")
    target_link_libraries(${target} PRIVATE
      -Wl,--major-image-version,${PROJECT_VERSION_MAJOR},--minor-image-version,${PROJECT_VERSION_MINOR})
  else()
    set_target_properties(${target} PROPERTIES VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
  endif()
endfunction()
