# SPDX-License-Identifier: MIT
# Each layer tries to include what its rules forbid, by the header's bare
# name, by a relative path and by an absolute one, and each try must fail to
# build: the include rules (cmake/QxIncludeRules.cmake) refuse the paths, the
# target's include directories the bare name. A control include of what the
# layer may use must build with the same flags, so that a try does not fail
# for some other reason.
# Arguments: SOURCE_DIR, FLAGS_DIR (a <target>.cmake of compile flags per
# target), WORK_DIR, COMPILER.
cmake_minimum_required(VERSION 3.18)
include("${SOURCE_DIR}/cmake/QxIncludeRules.cmake")
file(REMOVE_RECURSE "${WORK_DIR}")

# target | folder | header it may include | header it may not (from the source tree) | the rule
set(rules
    "qxwebkitfiles|files/|QxLogging.h|capture/QxPageCapture.h|files/ is the lowest layer: it includes no other"
    "qxwebkitcapture|capture/|QxSaveFile.h|view/QxWebView.h|capture/ is below the view"
    "qxwebkitcatalogue|plugin/catalogue/|QxWebKitPluginInterface.h|pluginfactory/QxWebPluginFactory.h|the catalogue links nothing of the library"
    "qxwebkitnetwork|network/|QxSaveFile.h|view/QxWebView.h|network/ is below the view"
    "qxwebkitnetwork|network/|QxSaveFile.h|page/QWebPageCustom.h|network/ is below the page"
    "qxwebkitpage|page/|QxLogging.h|view/QxWebView.h|page/ is below the view"
    "qxwebkitpluginfactory|pluginfactory/|QxPluginCatalogue.h|view/QxWebView.h|pluginfactory/ is below the view"
    "qxwebkitcore|view/|QWebPageCustom.h|host/include/QxHostView.h|the library never includes the host kit"
    "qxwebkit|plugin/|QxWebView.h|page/QWebPageCustom.h|the page stays inside the core"
    "qxwebkithost|host/|QxPluginCatalogue.h|view/QxWebView.h|the host kit reaches the view through the plug-in only"
    "qxplayground|demo/|QxHostView.h|host/QxHostInspector.h|a host includes the host kit's installed headers only"
    "qxplayground|demo/|QxHostView.h|view/QxWebView.h|a host reaches the view through the host kit only"
    "qxcapturetool|tools/capture/|QxPageCapture.h|host/QxHostLogging.h|a host includes the host kit's installed headers only"
    "qxcapturetool|tools/capture/|QxPageCapture.h|plugin/catalogue/QxPluginCatalogue.h|the interface offers its header alone"
    "qxtestplugin_one|tests/testplugin/|QxWebKitPluginInterface.h|plugin/QxWebkit.h|a plug-in sees the interface header alone")

# Builds a probe that includes `include` as a source of `target` is built:
# the include rules, then the compiler. Sets built (true or false) and output.
function(qx_build_probe target include)
    set(flags_file "${FLAGS_DIR}/${target}.cmake")
    if(NOT EXISTS "${flags_file}")
        message(FATAL_ERROR "no compile flags for ${target} in ${FLAGS_DIR}")
    endif()
    include("${flags_file}")
    string(MAKE_C_IDENTIFIER "${include}" name)
    set(probe "${WORK_DIR}/${target}/${name}.cpp")
    file(WRITE "${probe}" "#include ${include}\n")
    qx_include_faults(faults "${probe}")
    if(faults)
        set(built false PARENT_SCOPE)
        set(output "${faults}" PARENT_SCOPE)
        return()
    endif()
    set(arguments "")
    foreach(directory ${qx_includes})
        list(APPEND arguments "-I${directory}")
    endforeach()
    foreach(definition ${qx_definitions})
        list(APPEND arguments "-D${definition}")
    endforeach()
    execute_process(COMMAND "${COMPILER}" -std=c++17 ${qx_options} ${arguments} -fsyntax-only "${probe}"
                    RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE text)
    if(result EQUAL 0)
        set(built true PARENT_SCOPE)
    else()
        set(built false PARENT_SCOPE)
    endif()
    set(output "${text}" PARENT_SCOPE)
endfunction()

set(broken "")
set(controlled "")
foreach(rule ${rules})
    string(REPLACE "|" ";" fields "${rule}")
    list(GET fields 0 target)
    list(GET fields 1 folder)
    list(GET fields 2 allowed)
    list(GET fields 3 forbidden)
    list(GET fields 4 why)

    if(NOT target IN_LIST controlled)
        list(APPEND controlled ${target})
        qx_build_probe(${target} "<${allowed}>")
        if(NOT built)
            message(FATAL_ERROR "${target} (${folder}) cannot build even <${allowed}>, which it may include:\n${output}")
        endif()
    endif()

    get_filename_component(header "${forbidden}" NAME)
    file(RELATIVE_PATH relative "${WORK_DIR}/${target}" "${SOURCE_DIR}/${forbidden}")
    foreach(spelling "\"${header}\"" "<${header}>" "\"${relative}\"" "\"${SOURCE_DIR}/${forbidden}\"")
        qx_build_probe(${target} "${spelling}")
        # A bare name must be missing from the include path, a path refused
        # by the include rules; a header found and failing later still
        # reaches across.
        if(spelling MATCHES "^.${header}.$")
            # GCC's words, then clang's.
            set(held "(${header}: No such file|'${header}' file not found)")
        else()
            set(held "reaches past the layers")
        endif()
        if(built OR NOT output MATCHES "${held}")
            list(APPEND broken "${folder} reaches #include ${spelling}, though ${why}")
        else()
            message(STATUS "${folder}: #include ${spelling} does not build (${why})")
        endif()
    endforeach()
endforeach()

if(broken)
    string(REPLACE ";" "\n" broken "${broken}")
    message(FATAL_ERROR "layer rules broken:\n${broken}")
endif()
