# Fails when a folder includes a folder above it, or common/ includes Qt.
#
#   cmake -DSOURCE_DIR=<root> -P cmake/check_layers.cmake
#
# The folders stack from the bottom up; folders on one level (joined by |) do not include each
# other. Everything else in the tree (tests/, bench/, fuzz/) sits above them all and may include
# any of them, but nothing here may include it.

set(levels "common" "platform" "state" "settings|query" "saved" "app|service")
set(above_all "tests" "bench" "fuzz")

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "check_layers: SOURCE_DIR is not set")
endif()

set(level 0)
set(folders "")
foreach(entry IN LISTS levels)
    string(REPLACE "|" ";" siblings "${entry}")
    foreach(folder IN LISTS siblings)
        set(level_of_${folder} ${level})
        list(APPEND folders ${folder})
    endforeach()
    math(EXPR level "${level} + 1")
endforeach()
foreach(folder IN LISTS above_all)
    set(level_of_${folder} 1000)
endforeach()

set(faults "")
foreach(folder IN LISTS folders)
    file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
    foreach(file IN LISTS files)
        file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include")
        foreach(line IN LISTS lines)
            if(folder STREQUAL "common" AND line MATCHES "#[ \t]*include[ \t]*<Q")
                list(APPEND faults "${file}: ${line}  (common/ is built without Qt)")
            elseif(line MATCHES "#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"]")
                set(target "${CMAKE_MATCH_1}")
                if(target MATCHES "\\.\\./")
                    list(APPEND faults "${file}: ${line}  (include by the folder, not by a relative path)")
                elseif(target MATCHES "^([A-Za-z0-9_]+)/")
                    set(other "${CMAKE_MATCH_1}")
                    if(DEFINED level_of_${other} AND NOT other STREQUAL folder
                       AND NOT level_of_${other} LESS level_of_${folder})
                        list(APPEND faults "${file}: ${line}  (${folder}/ may not include ${other}/)")
                    endif()
                endif()
            endif()
        endforeach()
    endforeach()
endforeach()

if(faults)
    list(JOIN faults "\n  " report)
    list(JOIN levels " < " order)
    message(FATAL_ERROR "Includes against the order of the folders "
                        "(${order}; see CONTRIBUTING.md, Architecture):\n  ${report}")
endif()
