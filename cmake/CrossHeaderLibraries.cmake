# The header-only libraries of the build machine (nlohmann/json, CLI11) for a cross build, whose
# compiler must not see the machine's own /usr/include: their folders are linked into one include
# folder of the build tree, and the targets that find_package would give are made from it.
set(QUOR_CROSS_INCLUDE ${PROJECT_BINARY_DIR}/cross-include)
foreach(library nlohmann CLI)
  if(NOT EXISTS ${QUOR_CROSS_INCLUDE}/${library})
    file(MAKE_DIRECTORY ${QUOR_CROSS_INCLUDE})
    file(CREATE_LINK /usr/include/${library} ${QUOR_CROSS_INCLUDE}/${library} SYMBOLIC)
  endif()
endforeach()
foreach(target nlohmann_json::nlohmann_json CLI11::CLI11)
  add_library(${target} INTERFACE IMPORTED)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${QUOR_CROSS_INCLUDE})
endforeach()
