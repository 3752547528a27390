# Looks for Veltrane's files in the home, config, data and cache folders of the environment the
# tests run in. MODE=snapshot writes what is there to SNAPSHOT before the first test;
# MODE=compare, after the last test, fails when a file appeared or changed since: a test wrote
# into the user's settings or files. ./test.sh gives the tests a fresh, empty home, where the
# snapshot is empty and any Veltrane file fails.
cmake_minimum_required(VERSION 3.25)
set(roots)
foreach(variable HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME)
  if(NOT "$ENV{${variable}}" STREQUAL "")
    list(APPEND roots "$ENV{${variable}}")
  endif()
endforeach()
if(NOT "$ENV{HOME}" STREQUAL "")
  list(APPEND roots "$ENV{HOME}/.config" "$ENV{HOME}/.local/share" "$ENV{HOME}/.cache")
endif()
list(REMOVE_DUPLICATES roots)

set(found "")
foreach(root IN LISTS roots)
  if(IS_DIRECTORY "${root}")
    # Paths relative to the root, so that a root whose own name holds "veltrane" is no match.
    execute_process(
      COMMAND find . -mindepth 1 -maxdepth 4 -ipath "*veltrane*" -printf "%p %s %T@\\n"
      WORKING_DIRECTORY "${root}"
      OUTPUT_VARIABLE listing ERROR_QUIET)
    string(REGEX REPLACE "(^|\n)\\./" "\\1${root}/" listing "${listing}")
    string(APPEND found "${listing}")
  endif()
endforeach()

# One line per file ("path size mtime"), each once: the roots overlap.
string(REPLACE "\n" ";" found "${found}")
list(REMOVE_ITEM found "")
list(REMOVE_DUPLICATES found)
list(SORT found)
list(JOIN roots ", " shown_roots)

if(MODE STREQUAL "snapshot")
  file(WRITE "${SNAPSHOT}" "${found}")
  return()
endif()
set(before "")
if(EXISTS "${SNAPSHOT}")
  file(READ "${SNAPSHOT}" before)
endif()
if(before)
  list(REMOVE_ITEM found ${before})
endif()
if(found)
  list(JOIN found "\n  " shown)
  message(FATAL_ERROR "The tests wrote Veltrane files (path, size, time) into "
                      "${shown_roots}:\n  ${shown}")
endif()
message(STATUS "No Veltrane file written into ${shown_roots}")
