cmake_minimum_required(VERSION 3.25)
# Fails when a renderer header or source includes a header of a higher layer.
# The layers, lowest first: core < lighting < scene < frame < the device
# units (device/, software/, d3d6/, and os/, the operating-system calls under
# the frame's file access). A file may include its own layer or lower ones;
# headers found in no layer folder (include/, platform's plat/, the system's)
# are not checked. Every folder of renderer/ holding code must be one of these,
# so a new folder is given its place here.
# cmake -DRENDERER=<folder of the layer folders> -P layering_check.cmake
set(folders core lighting scene frame device software d3d6 os)
set(rank_core 0)
set(rank_lighting 1)
set(rank_scene 2)
set(rank_frame 3)
foreach(unit_folder device software d3d6 os)
  set(rank_${unit_folder} 4)
endforeach()

file(REAL_PATH "${RENDERER}" root)
set(faults)

# The folder of renderer/ that `name`, included from `dir`, resolves to as
# the compiler finds it (the including file's folder first, then the layer
# folders); empty when it is none of them.
function(owner_folder dir name out)
  set(found "")
  if(EXISTS "${dir}/${name}")
    set(found "${dir}/${name}")
  else()
    foreach(folder IN LISTS folders)
      if(EXISTS "${root}/${folder}/${name}")
        set(found "${root}/${folder}/${name}")
        break()
      endif()
    endforeach()
  endif()
  set(owner "")
  if(found)
    file(REAL_PATH "${found}" found)
    file(RELATIVE_PATH relative "${root}" "${found}")
    string(REGEX REPLACE "/.*" "" top "${relative}")
    if(top IN_LIST folders AND NOT relative STREQUAL top)
      set(owner "${top}")
    endif()
  endif()
  set(${out} "${owner}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE code RELATIVE ${root} ${root}/*.h ${root}/*.cpp)
foreach(path IN LISTS code)
  string(REGEX REPLACE "/.*" "" folder "${path}")
  if(NOT folder IN_LIST folders)
    list(APPEND faults "${path}: renderer/${folder}/ is in no layer")
    continue()
  endif()
  get_filename_component(dir "${root}/${path}" DIRECTORY)
  file(STRINGS "${root}/${path}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]+[\">]")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*" "\\1" name "${line}")
    owner_folder("${dir}" "${name}" owner)
    if(owner AND rank_${owner} GREATER rank_${folder})
      list(APPEND faults "${path}: includes ${name} from ${owner}/, a higher layer than ${folder}/")
    endif()
  endforeach()
endforeach()

foreach(fault IN LISTS faults)
  message(NOTICE "${fault}")
endforeach()
list(LENGTH faults count)
if(count GREATER 0)
  message(FATAL_ERROR "renderer layering: ${count} fault(s), listed above")
endif()
