# SPDX-License-Identifier: MIT
# Installs the build tree into a fresh prefix, checks what it holds, then
# builds and runs the installed example host against that prefix.
# Arguments: BUILD_DIR, WORK_DIR, COMPILER, SANITIZE.
include("${CMAKE_CURRENT_LIST_DIR}/BuildExample.cmake")
file(REMOVE_RECURSE "${WORK_DIR}")

set(prefix "${WORK_DIR}/prefix")
qx_step("install" ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")
foreach(file lib/qxwebkit/libqxwebkit.so include/qxwebkit/QxWebKitPluginInterface.h
             include/qxwebkit/QxHostView.h include/qxwebkit/QxHostPluginFactory.h
             bin/qxwebkit-capture bin/qxwebkit-demo share/doc/qxwebkit/LICENSE)
    if(NOT EXISTS "${prefix}/${file}")
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()
qx_build_example("${prefix}" "${WORK_DIR}")
# The installed tool finds the installed plug-in through the kit, with no option.
qx_step("installed capture tool" "${prefix}/bin/qxwebkit-capture" --size 64x48
        "${CMAKE_CURRENT_LIST_DIR}/page.html" "${WORK_DIR}/page.png")
