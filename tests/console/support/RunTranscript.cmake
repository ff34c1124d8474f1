# Runs one console transcript: feeds <name>.in to the console program on standard input in a fresh folder
# (with the files of <name>.files/ copied in), masks what differs from run to run (time stamps, the build
# date, pointers) and compares standard output byte for byte with <name>.out.
# WAX_UPDATE_GOLDEN=1 rewrites <name>.out when it differs, and then fails naming it; an unchanged one passes.
#
# -DPROGRAM=<console program> -DDIR=<transcript folder> -DNAME=<name> -DWORK=<work folder>
# [-DSIM=<description file>] [-DSCALE=<clock scale>] [-DARGS=<program arguments separated by |>]
# Without SCALE the console runs on a standing clock that only its sleeps move (WAX_SIMTEST_CLOCK=jump), so no
# line depends on how quickly this machine gets through the transcript.
# [-DCOPY=<files separated by |, copied into the work folder under their own names>]

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
if(IS_DIRECTORY "${DIR}/${NAME}.files")
  file(COPY "${DIR}/${NAME}.files/" DESTINATION "${WORK}")
endif()
if(COPY)
  string(REPLACE "|" ";" COPY "${COPY}")
  file(COPY ${COPY} DESTINATION "${WORK}")
endif()
if(SIM)
  set(ENV{TOLM_SIM} "${SIM}")
else()
  unset(ENV{TOLM_SIM})
endif()
if(SCALE)
  set(ENV{WAX_CLOCK_SCALE} "${SCALE}")
  unset(ENV{WAX_SIMTEST_CLOCK})
else()
  set(ENV{WAX_SIMTEST_CLOCK} "jump")
endif()

string(REPLACE "|" ";" ARGS "${ARGS}")
execute_process(COMMAND "${PROGRAM}" ${ARGS} --batch
  WORKING_DIRECTORY "${WORK}"
  INPUT_FILE "${DIR}/${NAME}.in"
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE rc
  TIMEOUT 120)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NAME}: the console ended with ${rc}\n${err}")
endif()

set(day "(Mon|Tue|Wed|Thu|Fri|Sat|Sun)")
set(month "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)")
set(hms "[0-9][0-9]:[0-9][0-9]:[0-9][0-9]")
string(REGEX REPLACE "${day} ${month} [ 0-9][0-9] ${hms} [0-9][0-9][0-9][0-9]" "<ctime>" out "${out}")
string(REGEX REPLACE "(Corvane Version: [0-9]+\\.[0-9]+ *)${month} [ 0-9][0-9] [0-9][0-9][0-9][0-9] ${hms}"
  "\\1<build date>" out "${out}")
string(REGEX REPLACE "0x[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]+"
  "<pointer>" out "${out}")

set(golden "${DIR}/${NAME}.out")
if("$ENV{WAX_UPDATE_GOLDEN}" STREQUAL "1")
  if(EXISTS "${golden}")
    file(READ "${golden}" expected)
    if(out STREQUAL expected)
      message(STATUS "${NAME}: golden transcript unchanged")
      return()
    endif()
  endif()
  # A rewritten golden is a change to review: the run fails and names the file.
  file(WRITE "${golden}" "${out}")
  message(FATAL_ERROR "${NAME}: rewrote the golden transcript ${golden}; review the change before committing it")
endif()
if(NOT EXISTS "${golden}")
  file(WRITE "${WORK}/actual.out" "${out}")
  message(FATAL_ERROR "${NAME}: no golden transcript ${golden}; this run wrote ${WORK}/actual.out")
endif()
file(READ "${golden}" expected)
if(NOT out STREQUAL expected)
  file(WRITE "${WORK}/actual.out" "${out}")
  execute_process(COMMAND diff -u "${golden}" "${WORK}/actual.out" OUTPUT_VARIABLE difference)
  message(FATAL_ERROR "${NAME}: standard output differs from the golden transcript\n${difference}")
endif()
