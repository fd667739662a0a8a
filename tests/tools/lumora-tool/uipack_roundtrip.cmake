# lumora-tool uipack round trip: build a package from a UI folder, list it,
# extract it twice (the second time over the first) and compare what came
# out with the folder, file by file.
#   cmake -DTOOL=... [-DEMULATOR=...] -DSRC=<ui folder> -DWORK=<scratch> -P uipack_roundtrip.cmake
get_filename_component(version ${SRC} NAME)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(run_tool)
  execute_process(COMMAND ${EMULATOR} ${TOOL} uipack ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "uipack ${ARGN}: exit ${status}\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run_tool(build ${SRC} ${WORK}/ui.res)
file(GLOB_RECURSE expected RELATIVE ${SRC} ${SRC}/*)
list(SORT expected)
list(LENGTH expected count)
if(NOT out MATCHES "built .*ui.res: ${count} entries, version ${version}")
  message(FATAL_ERROR "build did not report ${count} entries:\n${out}")
endif()

run_tool(list ${WORK}/ui.res)
foreach(name IN LISTS expected)
  string(FIND "${out}" "${version}/${name}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "list does not show ${version}/${name}:\n${out}")
  endif()
endforeach()

foreach(round 1 2)
  run_tool(extract ${WORK}/ui.res ${WORK}/out)
  file(GLOB_RECURSE got RELATIVE ${WORK}/out/${version} ${WORK}/out/*)
  list(SORT got)
  if(NOT got STREQUAL expected)
    message(FATAL_ERROR "extract ${round} gave\n  ${got}\nnot\n  ${expected}")
  endif()
  foreach(name IN LISTS expected)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SRC}/${name}
                            ${WORK}/out/${version}/${name} RESULT_VARIABLE differs)
    if(differs)
      message(FATAL_ERROR "extract ${round}: ${name} differs from the packed file")
    endif()
  endforeach()
endforeach()
