# Packs an example chapter with its store (cmake -P, from resources/CMakeLists.txt):
#   TOOL KEYS TEXT CHAPTER WORK_TEXT, and OBJECTS (files separated by "|", may be empty).
# Each object goes into a fresh store beside CHAPTER in the order given (the
# first is object 0). The store encodes every object anew, so its checksum
# differs from build to build: the record in TEXT that names the object
# (<PCH>chapter</PCH><FON>n</FON><cksm>...</cksm>) gets the checksum that
# `lantern-tool store add` printed, in the copy WORK_TEXT, which is packed.
get_filename_component(name ${CHAPTER} NAME_WE)
get_filename_component(folder ${CHAPTER} DIRECTORY)
file(REMOVE ${folder}/${name}.tkf)
file(READ ${TEXT} text)
set(edits -e "s/^//")
string(REPLACE "|" ";" OBJECTS "${OBJECTS}")
foreach(object IN LISTS OBJECTS)
  execute_process(COMMAND ${TOOL} store --keys ${KEYS} add ${CHAPTER} ${object}
                  OUTPUT_VARIABLE added RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT added MATCHES "^([0-9]+) ([0-9]+)")
    message(FATAL_ERROR "lantern-tool store add ${CHAPTER} ${object} failed: ${added}")
  endif()
  set(number ${CMAKE_MATCH_1})
  set(checksum ${CMAKE_MATCH_2})
  set(record "<PCH>${name}</PCH><FON>${number}</FON><cksm>")
  string(FIND "${text}" "${record}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${TEXT} has no record ${record}...: object ${object} would not be shown")
  endif()
  list(APPEND edits -e "s|<PCH>${name}</PCH><FON>${number}</FON><cksm>[0-9]*</cksm>|${record}${checksum}</cksm>|")
endforeach()
# sed, as CMake's own file commands do not keep the text's CR LF.
execute_process(COMMAND sed ${edits} ${TEXT} OUTPUT_FILE ${WORK_TEXT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot write ${WORK_TEXT}")
endif()
execute_process(COMMAND ${TOOL} chapter --keys ${KEYS} pack ${WORK_TEXT} ${CHAPTER} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "lantern-tool chapter pack ${WORK_TEXT} ${CHAPTER} failed")
endif()
