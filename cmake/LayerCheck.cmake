# kuvona_layer_check runs cmake/check_layers.cmake whenever a source file of a layer changes. The
# lowest library depends on it, so every target waits for it and a wrong include fails the build
# before anything is compiled.
set(layer_folders common platform state settings query saved app service)
list(TRANSFORM layer_folders REPLACE "(.+)" "${PROJECT_SOURCE_DIR}/\\1/*.h" OUTPUT_VARIABLE layer_headers)
list(TRANSFORM layer_folders REPLACE "(.+)" "${PROJECT_SOURCE_DIR}/\\1/*.cpp" OUTPUT_VARIABLE layer_sources)
file(GLOB_RECURSE layer_files CONFIGURE_DEPENDS ${layer_headers} ${layer_sources})
add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/layer_check.stamp
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${PROJECT_BINARY_DIR}/layer_check.stamp
    DEPENDS ${layer_files} ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    COMMENT "Checking that each folder includes only the folders below it")
add_custom_target(kuvona_layer_check DEPENDS ${PROJECT_BINARY_DIR}/layer_check.stamp)
