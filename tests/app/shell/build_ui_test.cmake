# The interface step of the build, run on ui/ folders that cannot give a fresh interface build:
# each must stop the build with a message that says what to run, and leave nothing to embed.
#   cmake -DBUILD_UI=<build_ui.cmake> -DWORK=<scratch folder> -P build_ui_test.cmake
file(REMOVE_RECURSE ${WORK})

function(expect_refused name)
  set(ui ${WORK}/${name}/ui)
  set(out ${WORK}/${name}/out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DUI_DIR=${ui} -DOUT_DIR=${out} -P ${BUILD_UI}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(status EQUAL 0)
    message(SEND_ERROR "${name}: the build went on without the interface:\n${output}")
  endif()
  if(NOT output MATCHES "scripts/setup.sh")
    message(SEND_ERROR "${name}: the message does not say how to install the interface's packages:\n${output}")
  endif()
  file(GLOB_RECURSE left LIST_DIRECTORIES false ${out}/*)
  list(LENGTH left count)
  if(count GREATER 0)
    list(GET left 0 first)
    message(SEND_ERROR "${name}: ${count} files were left to embed, such as ${first}")
  endif()
endfunction()

# A fresh clone: the sources, no packages.
file(WRITE ${WORK}/fresh/ui/index.html "<!doctype html><title>Halvex</title>")
expect_refused(fresh)

# An old build output beside the sources is no stand-in: it may be from other sources.
file(WRITE ${WORK}/stale/ui/index.html "<!doctype html><title>Halvex</title>")
file(WRITE ${WORK}/stale/ui/dist/index.html "<!doctype html><title>old build</title>")
expect_refused(stale)

# Packages half installed (npm ci stopped before the build tool was in place).
file(WRITE ${WORK}/partial/ui/index.html "<!doctype html><title>Halvex</title>")
file(MAKE_DIRECTORY ${WORK}/partial/ui/node_modules/react)
expect_refused(partial)
