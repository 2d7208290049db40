# Produces the interface files to embed in OUT_DIR: a fresh build of ui/ when its packages
# are installed, else ui/dist as it stands, else the placeholder page.
#   cmake -DUI_DIR=... -DOUT_DIR=... -DPLACEHOLDER_DIR=... -P build_ui.cmake
file(REMOVE_RECURSE ${OUT_DIR})
if(EXISTS ${UI_DIR}/node_modules/.bin/vite AND EXISTS ${UI_DIR}/index.html)
  message(STATUS "Building the interface into ${OUT_DIR}")
  execute_process(
    COMMAND ${UI_DIR}/node_modules/.bin/vite build --outDir ${OUT_DIR} --emptyOutDir --logLevel warn
    WORKING_DIRECTORY ${UI_DIR}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the interface build failed (${status})")
  endif()
elseif(EXISTS ${UI_DIR}/dist/index.html)
  message(STATUS "Embedding ${UI_DIR}/dist as it stands (no node_modules)")
  file(COPY ${UI_DIR}/dist/ DESTINATION ${OUT_DIR})
else()
  message(WARNING "No interface build: embedding the placeholder page")
  file(COPY ${PLACEHOLDER_DIR}/ DESTINATION ${OUT_DIR})
endif()
file(TOUCH ${OUT_DIR}/.stamp)
