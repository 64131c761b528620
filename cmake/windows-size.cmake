# kzr.exe built for size: the show's cold code (start-up, loading, teardown,
# the window) at -Os, the code that runs every frame or every sound buffer
# and the code that computes the patterns and the tables at the optimisation
# it had before (so that the show runs as fast and computes the same values),
# no exceptions or RTTI in the show's code, unused functions dropped, the
# runtime's unused parts left out (packaging/windows/lean_runtime.cpp), and
# the symbols stripped at the link, with neither base relocations nor the
# unwind tables that nothing in it reads: build/windows/kzr.exe is the
# released file.
# For the Release build (the windows preset); -O3 is what Release gave all.
if(NOT CMAKE_BUILD_TYPE STREQUAL "Release")
  return()
endif()
set(KZR_HOT_SOURCES
  display/frame.cpp
  effects/palette.cpp
  effects/patterns.cpp
  effects/scroller.cpp
  player/effects.cpp
  player/loader.cpp
  player/mixer.cpp
  player/render.cpp
  player/sequencer.cpp
  player/tables.cpp)
list(TRANSFORM KZR_HOT_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)

target_compile_options(kzr_show PRIVATE -Os -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -ffunction-sections)
set_source_files_properties(${KZR_HOT_SOURCES} TARGET_DIRECTORY kzr_show
  PROPERTIES COMPILE_OPTIONS -O3)

target_sources(kzr PRIVATE ${CMAKE_SOURCE_DIR}/packaging/windows/lean_runtime.cpp)
set_source_files_properties(${CMAKE_SOURCE_DIR}/packaging/windows/lean_runtime.cpp
  PROPERTIES COMPILE_OPTIONS "-Os;-fno-exceptions;-fno-rtti")
# --no-insert-timestamp: the same sources give the same bytes. An EXE is the
# first image mapped into its process, at its own base address, so it needs no
# base relocations (--disable-reloc-section, and so no --dynamicbase either).
set(KZR_LINKER_ADDITIONS ${CMAKE_SOURCE_DIR}/packaging/windows/no_unwind_tables.ld)
target_link_options(kzr PRIVATE -s -Wl,--gc-sections -Wl,--no-insert-timestamp
  -Wl,--disable-reloc-section -Wl,--disable-dynamicbase -Wl,-T,${KZR_LINKER_ADDITIONS})
set_target_properties(kzr PROPERTIES LINK_DEPENDS ${KZR_LINKER_ADDITIONS})
