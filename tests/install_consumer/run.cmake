# Installs the build tree into a fresh prefix, then configures, builds and runs
# the consumer host against that prefix with find_package(QxWebkit).
# Arguments: BUILD_DIR, SOURCE_DIR, WORK_DIR, SANITIZE (the build's QXWEBKIT_SANITIZE).
file(REMOVE_RECURSE "${WORK_DIR}")

function(step what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${what} failed (${result}):\n${output}")
    endif()
    message(STATUS "${what}: ok\n${output}")
endfunction()

step("install" ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${WORK_DIR}/prefix")
foreach(file lib/qxwebkit/libqxwebkit.so include/qxwebkit/QxWebKitPluginInterface.h bin/qxwebkit-capture bin/qxwebkit-demo)
    if(NOT EXISTS "${WORK_DIR}/prefix/${file}")
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()
# An instrumented plug-in needs an instrumented host: the sanitizer runtime must load first.
set(flags)
if(SANITIZE)
    set(flags "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined" "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined")
endif()
step("configure" ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK_DIR}/build"
     "-DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix" -DCMAKE_BUILD_TYPE=Release ${flags})
step("build" ${CMAKE_COMMAND} --build "${WORK_DIR}/build")
step("run" "${WORK_DIR}/build/qxwebkit-consumer")
# The installed tool finds the installed plug-in beside it, with no option.
step("installed capture tool" "${WORK_DIR}/prefix/bin/qxwebkit-capture" --size 64x48
     "${SOURCE_DIR}/page.html" "${WORK_DIR}/page.png")
