# cmake -DPROGRAM=... -DINCLUDE=... -DOUT=... -DSOURCE_DIR=... -P man_page.cmake:
# the manual page of PROGRAM, made by help2man from its --help and --version
# with the sections of INCLUDE, written compressed to OUT. The page is dated
# from SOURCE_DATE_EPOCH, or else from the commit's time, so that the same
# tree gives the same page.
find_program(HELP2MAN help2man REQUIRED)
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  find_package(Git QUIET)
  if(GIT_EXECUTABLE AND EXISTS ${SOURCE_DIR}/.git)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct WORKING_DIRECTORY ${SOURCE_DIR}
      OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(epoch)
      set(ENV{SOURCE_DATE_EPOCH} ${epoch})
    endif()
  endif()
endif()
get_filename_component(here ${CMAKE_CURRENT_LIST_FILE} DIRECTORY)
set(ENV{KZR_PROGRAM} ${PROGRAM})
set(ENV{LC_ALL} C.UTF-8)
# The footer holds the name and the release ("kzr-render 1.0"), which fit
# beside the date at 80 columns; the build's whole version is --version's.
execute_process(COMMAND ${PROGRAM} --version OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "^[^ ]+ [0-9]+(\\.[0-9]+)*" short_version "${version}")
if(NOT short_version)
  message(FATAL_ERROR "${PROGRAM} --version printed no release: '${version}'")
endif()
execute_process(COMMAND ${HELP2MAN} --no-info --no-discard-stderr --include=${INCLUDE}
                        --version-string=${short_version} --output=${OUT}.page ${here}/help-view
  RESULT_VARIABLE failed ERROR_VARIABLE problem)
if(failed)
  message(FATAL_ERROR "help2man ${PROGRAM}: ${problem}")
endif()
execute_process(COMMAND gzip -9n INPUT_FILE ${OUT}.page OUTPUT_FILE ${OUT} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${OUT}.page)
