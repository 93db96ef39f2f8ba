# SPDX-License-Identifier: MIT
# qx_build_example(PREFIX WORK_DIR): configures, builds and runs the example
# host that PREFIX installs (share/qxwebkit/examples/minimal-host) against
# PREFIX with find_package(QxWebkit), and checks the picture it saves.
# COMPILER and SANITIZE are the build's compiler and QXWEBKIT_SANITIZE.

function(qx_step what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${what} failed (${result}):\n${output}")
    endif()
    message(STATUS "${what}: ok\n${output}")
endfunction()

function(qx_build_example prefix work_dir)
    set(source "${prefix}/share/qxwebkit/examples/minimal-host")
    if(NOT EXISTS "${source}/CMakeLists.txt")
        message(FATAL_ERROR "no example host in ${source}")
    endif()
    # An instrumented plug-in needs an instrumented host: the sanitizer runtime must load first.
    set(flags "-DCMAKE_CXX_COMPILER=${COMPILER}")
    if(SANITIZE)
        list(APPEND flags "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined" "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined")
    endif()
    qx_step("configure the example" ${CMAKE_COMMAND} -S "${source}" -B "${work_dir}/example"
            "-DCMAKE_PREFIX_PATH=${prefix}" -DCMAKE_BUILD_TYPE=Release ${flags})
    qx_step("build the example" ${CMAKE_COMMAND} --build "${work_dir}/example")
    set(picture "${work_dir}/picture.png")
    qx_step("run the example" "${work_dir}/example/minimal-host" --save-and-quit "${picture}")
    file(READ "${picture}" header LIMIT 24 HEX)
    # PNG signature, then the IHDR chunk: 480 x 320, the size of the embedded view.
    if(NOT header STREQUAL "89504e470d0a1a0a0000000d49484452000001e000000140")
        message(FATAL_ERROR "the example saved no 480x320 PNG: ${header}")
    endif()
endfunction()
