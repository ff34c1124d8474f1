# Checks RunTranscript.cmake's rewrite mode on a golden of its own: a rewrite that changes the golden fails and
# names the file, a rewrite that changes nothing passes, and the ordinary run then passes against the new golden.
#
# -DPROGRAM=<console program> -DRUNNER=<RunTranscript.cmake> -DWORK=<work folder>

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/golden")
file(WRITE "${WORK}/golden/check.in" "echo rewritten\n")
file(WRITE "${WORK}/golden/check.out" "stale\n")

function(run_transcript update result output)
  if(update)
    set(ENV{WAX_UPDATE_GOLDEN} 1)
  else()
    unset(ENV{WAX_UPDATE_GOLDEN})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DPROGRAM=${PROGRAM} -DDIR=${WORK}/golden -DNAME=check
      -DWORK=${WORK}/run -P ${RUNNER}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${result} ${rc} PARENT_SCOPE)
  set(${output} "${out}${err}" PARENT_SCOPE)
endfunction()

run_transcript(ON rc out)
if(rc EQUAL 0)
  message(FATAL_ERROR "a rewrite that changed the golden passed:\n${out}")
endif()
# CMake wraps the message's lines.
string(REGEX REPLACE "[ \n]+" " " flat "${out}")
string(FIND "${flat}" "rewrote the golden transcript ${WORK}/golden/check.out" named)
if(named EQUAL -1)
  message(FATAL_ERROR "the failing rewrite does not name the file it changed:\n${out}")
endif()
file(READ "${WORK}/golden/check.out" rewritten)
if(rewritten STREQUAL "stale\n")
  message(FATAL_ERROR "the golden was not rewritten")
endif()

run_transcript(ON rc out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "a rewrite that changed nothing failed:\n${out}")
endif()
file(READ "${WORK}/golden/check.out" again)
if(NOT again STREQUAL rewritten)
  message(FATAL_ERROR "a rewrite that changed nothing changed the golden")
endif()

run_transcript(OFF rc out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the ordinary run fails against the rewritten golden:\n${out}")
endif()
