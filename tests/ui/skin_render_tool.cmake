# lumora-tool skin render end to end: the PNG it writes holds the frame as
# painted (a pixel of the button and one of the background), and no
# temporary file is left beside it.
#   cmake -DEMULATOR=... -DTOOL=... -DSKIN=... -DOUT=... -DCONVERT=... -P skin_render_tool.cmake
file(REMOVE ${OUT} ${OUT}.partial)
execute_process(COMMAND ${EMULATOR} ${TOOL} skin render ${SKIN} --size 64x48 ${OUT}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "skin render failed (${result}): ${output}${errors}")
endif()
if(EXISTS ${OUT}.partial OR NOT EXISTS ${OUT})
  message(FATAL_ERROR "expected ${OUT} and no temporary file beside it")
endif()
execute_process(COMMAND ${CONVERT} ${OUT} -format "%[pixel:p{20,15}] %[pixel:p{2,2}] %wx%h" info:
                OUTPUT_VARIABLE pixels)
if(NOT pixels STREQUAL "srgba(200,100,40,1) srgba(10,20,30,1) 64x48")
  message(FATAL_ERROR "unexpected picture: '${pixels}'")
endif()
