# SPDX-License-Identifier: MIT
# Installs the build tree into a fresh prefix, checks what it holds, then
# builds and runs the installed example hosts against that prefix, builds
# a host without Qt's keywords against every installed header, and
# runs the installed tools again from the prefix moved elsewhere.
# Arguments: BUILD_DIR, WORK_DIR, COMPILER, SANITIZE.
include("${CMAKE_CURRENT_LIST_DIR}/BuildExample.cmake")
file(REMOVE_RECURSE "${WORK_DIR}")

set(prefix "${WORK_DIR}/prefix")
qx_step("install" ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")
foreach(file lib/qxwebkit/libqxwebkit.so include/qxwebkit/QxWebKitPluginInterface.h
             include/qxwebkit/QxHostView.h include/qxwebkit/QxHostPluginFactory.h
             bin/qxwebkit-capture bin/qxwebkit-demo share/doc/qxwebkit/LICENSE
             share/qxwebkit/playground/playground.js share/qxwebkit/playground/index.html)
    if(NOT EXISTS "${prefix}/${file}")
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()
qx_check_installed_docs("${prefix}")
get_filename_component(real_prefix "${prefix}" REALPATH)
qx_build_example("${prefix}" "${WORK_DIR}" "${real_prefix}/lib/qxwebkit")
# Every installed header in a host built without Qt's keywords.
set(flags "-DCMAKE_CXX_COMPILER=${COMPILER}")
if(SANITIZE)
    list(APPEND flags "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined" "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined")
endif()
qx_step("configure the host without keywords" ${CMAKE_COMMAND} -S "${CMAKE_CURRENT_LIST_DIR}/no-keywords"
        -B "${WORK_DIR}/no-keywords" "-DCMAKE_PREFIX_PATH=${prefix}" ${flags})
qx_step("build the host without keywords" ${CMAKE_COMMAND} --build "${WORK_DIR}/no-keywords")
# The installed tool finds the installed plug-in through the kit, with no option.
qx_step("installed capture tool" "${prefix}/bin/qxwebkit-capture" --size 64x48
        "${CMAKE_CURRENT_LIST_DIR}/page.html" "${WORK_DIR}/page.png")

# A prefix moved after installing: the kit finds the plug-in where it now is.
set(moved "${WORK_DIR}/moved")
file(RENAME "${prefix}" "${moved}")
get_filename_component(real_moved "${moved}" REALPATH)
qx_step("capture tool of the moved prefix" "${moved}/bin/qxwebkit-capture" --size 64x48
        "${CMAKE_CURRENT_LIST_DIR}/page.html" "${WORK_DIR}/moved.png")
qx_run_view_from_cpp("${WORK_DIR}" "${real_moved}/lib/qxwebkit" "LD_LIBRARY_PATH=${moved}/lib")
