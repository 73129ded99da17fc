# The sky's stylesheet and markup hold the output of generate_sky_data.py
# verbatim: fails, naming the file, when either no longer holds what the
# script prints now (the data were edited by hand, or the script changed).
#
#   cmake -DPYTHON=<python3> -DGENERATOR=<generate_sky_data.py> -DASSETS=<folder> -P sky_generator_agrees.cmake
foreach(part css html)
  execute_process(COMMAND ${PYTHON} ${GENERATOR} ${part}
                  OUTPUT_VARIABLE generated RESULT_VARIABLE failed)
  if(failed OR generated STREQUAL "")
    message(FATAL_ERROR "generate_sky_data.py ${part} failed: ${failed}")
  endif()
  file(READ ${ASSETS}/sky.${part} kept)
  string(FIND "${kept}" "${generated}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "sky.${part} does not hold the output of generate_sky_data.py ${part}")
  endif()
endforeach()
