# SPDX-License-Identifier: MIT
# Builds the Debian package from the build tree into a temporary directory,
# checks its control fields and contents, unpacks it and builds and runs its
# example host against the unpacked files.
# Arguments: BUILD_DIR, WORK_DIR, COMPILER, SANITIZE.
include("${CMAKE_CURRENT_LIST_DIR}/BuildExample.cmake")
file(REMOVE_RECURSE "${WORK_DIR}")

function(run out)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${ARGN} failed (${result}):\n${output}${errors}")
    endif()
    set(${out} "${output}" PARENT_SCOPE)
endfunction()

run(ignored cpack -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${WORK_DIR}")
file(GLOB packages "${WORK_DIR}/qxwebkit_*_amd64.deb")
list(LENGTH packages count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one qxwebkit_*_amd64.deb in ${WORK_DIR}, found: ${packages}")
endif()

run(depends dpkg-deb -f "${packages}" Depends)
foreach(dependency libqt5webkit5 libqt5widgets5 libqt5network5 libqt5printsupport5)
    if(NOT depends MATCHES "${dependency} \\(")
        message(FATAL_ERROR "Depends lacks ${dependency}: ${depends}")
    endif()
endforeach()

run(contents dpkg-deb -c "${packages}")
foreach(file ./usr/lib/qxwebkit/libqxwebkit.so ./usr/include/qxwebkit/QxWebKitPluginInterface.h
             ./usr/include/qxwebkit/QxHostView.h ./usr/lib/cmake/QxWebkit/QxWebkitConfig.cmake
             ./usr/share/qxwebkit/examples/minimal-host/main.cpp ./usr/share/qxwebkit/examples/view-from-cpp/main.cpp
             ./usr/share/qxwebkit/playground/playground.js
             ./usr/bin/qxwebkit-capture ./usr/bin/qxwebkit-demo)
    string(FIND "${contents}" " ${file}\n" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the package lacks ${file}:\n${contents}")
    endif()
endforeach()
message(STATUS "${packages}: ${depends}")

run(ignored dpkg-deb -x "${packages}" "${WORK_DIR}/root")
qx_check_installed_docs("${WORK_DIR}/root/usr")
get_filename_component(root "${WORK_DIR}/root" REALPATH)
qx_build_example("${WORK_DIR}/root/usr" "${WORK_DIR}" "${root}/usr/lib/qxwebkit")
# As on a merged /usr, where the loader finds the kit through /lib: the
# plug-in directory is still the one the package installed.
file(CREATE_LINK usr/lib "${WORK_DIR}/root/lib" SYMBOLIC)
qx_run_view_from_cpp("${WORK_DIR}" "${root}/usr/lib/qxwebkit" "LD_LIBRARY_PATH=${WORK_DIR}/root/lib")
