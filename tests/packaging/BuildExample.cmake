# SPDX-License-Identifier: MIT
# qx_build_example(PREFIX WORK_DIR PLUGIN_DIR): configures, builds and runs the
# example hosts that PREFIX installs (share/qxwebkit/examples/) against PREFIX
# with find_package(QxWebkit): minimal-host must save its picture and answer
# --help without a display, view-from-cpp must drive its view and name
# PLUGIN_DIR as the plug-in directory. COMPILER and SANITIZE are the build's
# compiler and QXWEBKIT_SANITIZE.

function(qx_step what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${what} failed (${result}):\n${output}")
    endif()
    message(STATUS "${what}: ok\n${output}")
    set(qx_step_output "${output}" PARENT_SCOPE)
endfunction()

function(qx_configure_example prefix work_dir name)
    set(source "${prefix}/share/qxwebkit/examples/${name}")
    if(NOT EXISTS "${source}/CMakeLists.txt")
        message(FATAL_ERROR "no example ${name} in ${source}")
    endif()
    # An instrumented plug-in needs an instrumented host: the sanitizer runtime must load first.
    set(flags "-DCMAKE_CXX_COMPILER=${COMPILER}")
    if(SANITIZE)
        list(APPEND flags "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined" "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined")
    endif()
    qx_step("configure ${name}" ${CMAKE_COMMAND} -S "${source}" -B "${work_dir}/${name}"
            "-DCMAKE_PREFIX_PATH=${prefix}" -DCMAKE_BUILD_TYPE=Release ${flags})
    qx_step("build ${name}" ${CMAKE_COMMAND} --build "${work_dir}/${name}")
endfunction()

# Runs view-from-cpp, built in WORK_DIR, with the given environment; it must
# drive its view and report PLUGIN_DIR.
function(qx_run_view_from_cpp work_dir plugin_dir)
    qx_step("run view-from-cpp" ${CMAKE_COMMAND} -E env ${ARGN} "${work_dir}/view-from-cpp/view-from-cpp")
    if(NOT qx_step_output MATCHES "plug-in directory: ([^\n]*)\n")
        message(FATAL_ERROR "view-from-cpp named no plug-in directory:\n${qx_step_output}")
    endif()
    if(NOT CMAKE_MATCH_1 STREQUAL plugin_dir)
        message(FATAL_ERROR "defaultPluginDirectory() gave ${CMAKE_MATCH_1}, the package installs ${plugin_dir}")
    endif()
    if(NOT qx_step_output MATCHES "title: From C\\+\\+\n.*loaded: yes, user agent ViewFromCpp/1.0, picture of [1-9]")
        message(FATAL_ERROR "view-from-cpp did not drive its view:\n${qx_step_output}")
    endif()
endfunction()

function(qx_build_example prefix work_dir plugin_dir)
    qx_configure_example("${prefix}" "${work_dir}" minimal-host)
    set(picture "${work_dir}/picture.png")
    qx_step("run minimal-host" "${work_dir}/minimal-host/minimal-host" --save-and-quit "${picture}")
    file(READ "${picture}" header LIMIT 24 HEX)
    # PNG signature, then the IHDR chunk: 480 x 320, the size of the embedded view.
    if(NOT header STREQUAL "89504e470d0a1a0a0000000d49484452000001e000000140")
        message(FATAL_ERROR "the example saved no 480x320 PNG: ${header}")
    endif()
    # No display at all: an X11 platform with nowhere to connect.
    qx_step("minimal-host --help without a display" ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
            QT_QPA_PLATFORM=xcb "${work_dir}/minimal-host/minimal-host" --help)
    if(NOT qx_step_output MATCHES "--save-and-quit")
        message(FATAL_ERROR "minimal-host --help does not list --save-and-quit:\n${qx_step_output}")
    endif()

    qx_configure_example("${prefix}" "${work_dir}" view-from-cpp)
    qx_run_view_from_cpp("${work_dir}" "${plugin_dir}")
endfunction()

# The installed documents name what the package installs, and only that: no
# file of the source tree, and every share/ or bin/ path they give is there.
# The C++ example that host-side.md shows is the installed file, word for word.
function(qx_check_installed_docs prefix)
    file(GLOB docs "${prefix}/share/doc/qxwebkit/*.md")
    if(NOT docs)
        message(FATAL_ERROR "no documents in ${prefix}/share/doc/qxwebkit")
    endif()
    foreach(doc ${docs})
        file(READ "${doc}" text)
        get_filename_component(name "${doc}" NAME)
        if(text MATCHES "(^|[^A-Za-z0-9_./-])(((scripts|demo|tools|tests|bench|build)/|examples/minimal|examples/view|README)[^ `)]*)")
            message(FATAL_ERROR "${name} names ${CMAKE_MATCH_2}, which the package does not install")
        endif()
        string(REGEX MATCHALL "(share/(qxwebkit|doc/qxwebkit)/[A-Za-z0-9_./-]*|bin/qxwebkit-[a-z]+)" paths "${text}")
        list(APPEND paths bin/qxwebkit-demo bin/qxwebkit-capture)
        list(REMOVE_DUPLICATES paths)
        foreach(path ${paths})
            string(REGEX REPLACE "[.]$" "" path "${path}")
            if(NOT EXISTS "${prefix}/${path}")
                message(FATAL_ERROR "${name} names ${path}, which the package does not install")
            endif()
        endforeach()
    endforeach()

    set(shown "${prefix}/share/qxwebkit/examples/view-from-cpp/ViewDriver.cpp")
    file(READ "${prefix}/share/doc/qxwebkit/host-side.md" text)
    string(FIND "${text}" "<!-- share/qxwebkit/examples/view-from-cpp/ViewDriver.cpp -->\n```cpp\n" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "host-side.md does not show ViewDriver.cpp")
    endif()
    file(READ "${shown}" source)
    string(FIND "${text}" "<!-- share/qxwebkit/examples/view-from-cpp/ViewDriver.cpp -->\n```cpp\n${source}```\n" whole)
    if(whole EQUAL -1)
        message(FATAL_ERROR "host-side.md shows another ViewDriver.cpp than ${shown}")
    endif()
endfunction()
