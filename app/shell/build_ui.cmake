# Builds the interface from ui/ into OUT_DIR, the files the program embeds. Without the
# interface's packages the build stops: a program without its interface shows an empty window,
# and an old ui/dist may come from other sources.
#   cmake -DUI_DIR=... -DOUT_DIR=... -P build_ui.cmake
file(REMOVE_RECURSE ${OUT_DIR})
if(NOT EXISTS ${UI_DIR}/node_modules/.bin/vite)
  message(FATAL_ERROR
    "The interface cannot be built: its npm packages are not installed in ${UI_DIR}/node_modules.\n"
    "Run scripts/setup.sh (or `npm ci` in ui/), then build again. "
    "To build without the window, configure with -DHALVEX_SHELL=OFF.")
endif()
message(STATUS "Building the interface into ${OUT_DIR}")
execute_process(
  COMMAND ${UI_DIR}/node_modules/.bin/vite build --outDir ${OUT_DIR} --emptyOutDir --logLevel warn
  WORKING_DIRECTORY ${UI_DIR}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE_RECURSE ${OUT_DIR})
  message(FATAL_ERROR "The interface build failed (${status}).")
endif()
file(TOUCH ${OUT_DIR}/.stamp)
