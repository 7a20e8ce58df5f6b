# The instrumented build and its training workload, run by the build (see
# pgo.cmake) as
#   cmake -DSOURCE_DIR=.. -DBINARY_DIR=.. -DPROFILE_DIR=.. -DSTAMP=.. -DCONFIGURE_ARGS=a|b|..
#         -DPHASE=configure|train -P pgo-train.cmake
# configure: (re)configures the instrumented build when it has none or other
#   arguments; the build tool then brings its programs up to date.
# train: when a program is newer than the stamp (or this script is), runs the
#   workload on a fresh profile folder and writes the stamp last, so that an
#   interrupted run is repeated by the next build.
#
# The workload is fixed and about half a minute of processor time: the bench
# of both evaluations (orvtool holds the whole search), then each program over
# UCI on one thread from the start position and two middlegames, and a short
# search on three threads so that the threaded paths have counts too.
cmake_minimum_required(VERSION 3.16)
string(REPLACE "|" ";" configure_args "${CONFIGURE_ARGS}")
set(args_file ${BINARY_DIR}/orv-pgo-configure-args.txt)

if(PHASE STREQUAL "configure")
  set(old_args "")
  if(EXISTS ${args_file})
    file(READ ${args_file} old_args)
  endif()
  if(EXISTS ${BINARY_DIR}/CMakeCache.txt AND old_args STREQUAL CONFIGURE_ARGS)
    return()
  endif()
  message(STATUS "Configuring the instrumented build in ${BINARY_DIR}")
  file(REMOVE ${args_file})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} ${configure_args}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "configuring the instrumented build failed:\n${out}")
  endif()
  file(WRITE ${args_file} "${CONFIGURE_ARGS}")
  return()
endif()

if(NOT PHASE STREQUAL "train")
  message(FATAL_ERROR "pgo-train.cmake: PHASE is configure or train")
endif()

set(orvtool ${BINARY_DIR}/tools/orvtool)
set(programs ${BINARY_DIR}/shell/orvalen ${BINARY_DIR}/shell/orvane)
set(stale FALSE)
foreach(input IN LISTS orvtool programs CMAKE_CURRENT_LIST_FILE)
  if(NOT EXISTS ${STAMP} OR ${input} IS_NEWER_THAN ${STAMP})
    set(stale TRUE)
  endif()
endforeach()
if(NOT stale)
  return()
endif()

file(REMOVE ${STAMP})
file(REMOVE_RECURSE ${PROFILE_DIR})
set(work ${BINARY_DIR}/training)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${PROFILE_DIR} ${work})
string(TIMESTAMP started "%s")

# Runs one command in the work folder with INPUT as its standard input; fails
# the build unless it ends with 0 and prints EXPECT.
function(train_run expect input)
  execute_process(COMMAND ${ARGN} INPUT_FILE ${input} WORKING_DIRECTORY ${work} TIMEOUT 600
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT out MATCHES "${expect}")
    message(FATAL_ERROR "training run failed (${status}): ${ARGN}\n${out}\n${err}")
  endif()
endfunction()

message(STATUS "Training: orvtool bench, orvtool --orvane bench")
train_run("bench nodes [0-9]+" /dev/null ${orvtool} bench)
train_run("bench nodes [0-9]+" /dev/null ${orvtool} --orvane bench)

# One process per search: the input ends with the go command, and the search
# still answers before the program ends (lines read during a search would be
# passed over).
set(positions
  "startpos"
  "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
  "fen r1b2rk1/2q1bppp/p2p1n2/np2p3/3PP3/5N1P/PPBN1PP1/R1BQR1K1 w - - 1 13")
set(searches "")
foreach(position IN LISTS positions)
  list(APPEND searches "1|${position}|go nodes 2000000")
endforeach()
list(APPEND searches "3|fen r1b2rk1/2q1bppp/p2p1n2/np2p3/3PP3/5N1P/PPBN1PP1/R1BQR1K1 w - - 1 13|go nodes 3000000")
foreach(program IN LISTS programs)
  get_filename_component(name ${program} NAME)
  message(STATUS "Training: ${name} over UCI")
  set(index 0)
  foreach(search IN LISTS searches)
    string(REPLACE "|" ";" fields "${search}")
    list(GET fields 0 threads)
    list(GET fields 1 position)
    list(GET fields 2 go)
    set(input ${work}/${name}-${index}.uci)
    file(WRITE ${input} "uci\nsetoption name Hash value 16\nsetoption name Number of Threads value ${threads}\nisready\nucinewgame\n"
      "position ${position}\n${go}\n")
    train_run("bestmove " ${input} ${program})
    math(EXPR index "${index} + 1")
  endforeach()
endforeach()

file(GLOB counts "${PROFILE_DIR}/CMakeFiles#orv_core.dir#*.gcda")
if(NOT counts)
  message(FATAL_ERROR "the instrumented programs wrote no counts under the names the build looks for "
    "(in ${PROFILE_DIR}); is the build folder reached through a symbolic link?")
endif()
string(TIMESTAMP ended "%s")
math(EXPR seconds "${ended} - ${started}")
message(STATUS "Training done in ${seconds} s")
file(WRITE ${STAMP} "trained in ${seconds} s\n")
