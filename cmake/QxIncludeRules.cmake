# SPDX-License-Identifier: MIT
# The include rules that include directories cannot hold by themselves: a
# header is named alone ("QxWebView.h", <QxSaveFile.h>), found in the folder
# of the file that includes it or in the include directories of the targets
# it links. A path with ".." or an absolute path reaches any folder past the
# layers (docs/architecture.md), so it is refused.
#
#   cmake -DSOURCE_DIR=<tree> -P QxIncludeRules.cmake     checks the tree
#   include(QxIncludeRules.cmake); qx_include_faults(...)  checks some files
#
# Every folder of the tree is read except hidden ones and build trees (a
# folder holding a CMakeCache.txt).

# qx_include_faults(OUT FILE...): one line per include of FILE... that breaks
# a rule, "file:line: the include: the rule", in OUT.
function(qx_include_faults out)
    set(faults "")
    foreach(file ${ARGN})
        file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
        foreach(line ${lines})
            if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]*)[>\"]")
                continue()
            endif()
            set(spelling "\"${CMAKE_MATCH_2}\"")
            if(CMAKE_MATCH_1 STREQUAL "<")
                set(spelling "<${CMAKE_MATCH_2}>")
            endif()
            set(path "${CMAKE_MATCH_2}")
            set(rule "")
            if(path MATCHES "^/")
                set(rule "an absolute path reaches past the layers (name the header alone)")
            elseif(path MATCHES "(^|/)\\.\\.(/|$)")
                set(rule "a relative path across folders reaches past the layers (name the header alone)")
            endif()
            if(rule)
                # The line's number: the line breaks before its first occurrence.
                file(READ "${file}" text)
                string(FIND "${text}" "${line}" at)
                string(SUBSTRING "${text}" 0 ${at} before)
                string(REGEX MATCHALL "\n" breaks "${before}")
                list(LENGTH breaks number)
                math(EXPR number "${number} + 1")
                list(APPEND faults "${file}:${number}: #include ${spelling}: ${rule}")
            endif()
        endforeach()
    endforeach()
    set(${out} "${faults}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    if(NOT SOURCE_DIR)
        message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<source tree> -P ${CMAKE_CURRENT_LIST_FILE}")
    endif()
    file(GLOB folders LIST_DIRECTORIES true "${SOURCE_DIR}/*")
    set(sources "")
    foreach(folder ${folders})
        get_filename_component(name "${folder}" NAME)
        if(NOT IS_DIRECTORY "${folder}" OR name MATCHES "^\\." OR EXISTS "${folder}/CMakeCache.txt")
            continue()
        endif()
        file(GLOB_RECURSE found "${folder}/*.h" "${folder}/*.cpp")
        list(APPEND sources ${found})
    endforeach()
    qx_include_faults(faults ${sources})
    if(faults)
        string(REPLACE ";" "\n" faults "${faults}")
        message(FATAL_ERROR "include rules broken:\n${faults}")
    endif()
endif()
