# KzrDescribeVersion(OUT SOURCE_DIR [COMMIT]): the version string of the tree at
# SOURCE_DIR (or of its commit COMMIT), one that sorts as Debian compares versions:
#   1.0                           at a commit tagged v1.0
#   1.0~git148.20261225.g9e65472  before the tag v<VERSION> exists (the VERSION
#                                 file's first line above the last tag, or no tag)
#   1.0+git153.20261231.g0a1b2c3  after the tag v1.0, before the next one
#   ...+dirty                     HEAD with changes to tracked files
# The count is of the commits the commit reaches, so it sorts above its parent
# whatever their dates; the committer's date (UTC) and the hash only tell apart
# commits of one count on different branches. A shallow clone counts 0, with a
# warning; a tree without git gives the VERSION file's line. See
# docs/release.md. The build, tools/release and tools/serve-web all run this
# script.
#
# Run as a script: -DSOURCE_DIR=... and -DHEADER=... writes the header
# (#define KZR_VERSION "...") when its text changes; -DPRINT=ON [-DCOMMIT=...]
# prints the string on standard output.

# kzr_git(OUT ARG...): git's output in the source directory, empty when it fails.
macro(kzr_git out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${GIT_EXECUTABLE} ${ARGN}
    WORKING_DIRECTORY ${source_dir}
    OUTPUT_VARIABLE ${out} OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE git_failed)
  if(git_failed)
    set(${out} "")
  endif()
endmacro()

function(KzrDescribeVersion out source_dir)
  set(commit HEAD)
  if(ARGC GREATER 2)
    set(commit ${ARGV2})
  endif()
  set(base "")
  if(EXISTS ${source_dir}/VERSION)
    file(STRINGS ${source_dir}/VERSION base LIMIT_COUNT 1)
  endif()
  find_package(Git QUIET)
  set(hash "")
  if(GIT_EXECUTABLE AND EXISTS ${source_dir}/.git)
    kzr_git(hash rev-parse --short=7 --verify --quiet ${commit}^{commit})
  endif()
  if(hash STREQUAL "")
    if(base STREQUAL "")
      message(FATAL_ERROR "no version: neither git nor a VERSION file in ${source_dir}")
    endif()
    set(${out} "${base}" PARENT_SCOPE)
    return()
  endif()

  # The VERSION file as the commit has it.
  kzr_git(committed show ${commit}:VERSION)
  if(NOT committed STREQUAL "")
    string(REGEX REPLACE "\n.*" "" base "${committed}")
  endif()
  kzr_git(shallow rev-parse --is-shallow-repository)
  kzr_git(tag describe --tags --abbrev=0 --match "v[0-9]*" ${commit})
  string(REGEX REPLACE "^v" "" tagged "${tag}")
  kzr_git(since rev-list --count ${tag}..${commit})
  if(NOT tag STREQUAL "" AND since STREQUAL "0")
    set(version "${tagged}")
  else()
    if(shallow STREQUAL "true")
      message(WARNING "${source_dir} is a shallow clone, whose commits cannot be counted: the version's "
                      "count is 0 (git fetch --unshallow gives the whole history)")
      set(count 0)
    else()
      kzr_git(count rev-list --count ${commit})
    endif()
    kzr_git(date log -1 --format=%cd --date=format-local:%Y%m%d ${commit})
    set(snapshot "git${count}.${date}.g${hash}")
    if(tag STREQUAL "" OR base VERSION_GREATER tagged)
      if(base STREQUAL "")
        message(FATAL_ERROR "no version: no VERSION file in ${source_dir} and no tag v... before ${commit}")
      endif()
      set(version "${base}~${snapshot}")
    else()
      set(version "${tagged}+${snapshot}")
    endif()
  endif()
  if(commit STREQUAL "HEAD")
    # Changes to tracked files; what is ignored or untracked (build/, dist/) is not the release's.
    execute_process(COMMAND ${GIT_EXECUTABLE} diff --quiet HEAD --
      WORKING_DIRECTORY ${source_dir} RESULT_VARIABLE changed OUTPUT_QUIET ERROR_QUIET)
    if(changed)
      string(APPEND version "+dirty")
    endif()
  endif()
  set(${out} "${version}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND SOURCE_DIR)
  if(NOT COMMIT)
    set(COMMIT HEAD)
  endif()
  KzrDescribeVersion(version ${SOURCE_DIR} ${COMMIT})
  if(PRINT)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${version}")
  endif()
  if(HEADER)
    set(text "// Generated at build time from the tree's version.\n#pragma once\n#define KZR_VERSION \"${version}\"\n")
    if(EXISTS ${HEADER})
      file(READ ${HEADER} old)
    endif()
    if(NOT old STREQUAL text)
      file(WRITE ${HEADER} "${text}")
    endif()
  endif()
endif()
