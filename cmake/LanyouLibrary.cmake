# lanyou_export_folder(<target> <PUBLIC|PRIVATE> [<source folder>]): puts the calling folder (or
# the one given) on <target>'s include path as "<folder>/file.h", and nothing else of the source
# tree. Each folder gets an include root of its own in the build tree that holds one link, to
# that folder; so a target reaches exactly the folders of the libraries it links, and an include
# across the layers fails to build.
function(lanyou_export_folder target scope)
  set(source_folder ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARGC GREATER 2)
    set(source_folder ${ARGV2})
  endif()
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${source_folder})
  string(REPLACE "/" "_" root_name ${folder})
  set(root ${CMAKE_BINARY_DIR}/include_roots/${root_name})
  if(NOT IS_SYMLINK ${root}/${folder})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${source_folder} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${root})
endfunction()

# lanyou_library(<target> <sources>...): the static library of the calling folder, exporting
# only that folder. The caller then names what it links.
function(lanyou_library target)
  add_library(${target} STATIC ${ARGN})
  lanyou_export_folder(${target} PUBLIC)
endfunction()
