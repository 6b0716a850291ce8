# The Windows zip: the programs and a short read-me, unpacked anywhere and run from there.
set(KUVONA_WINDOWS_ZIP ${PROJECT_BINARY_DIR}/kuvona-${PROJECT_VERSION}-windows-x64.zip)
set(KUVONA_WINDOWS_STAGE ${PROJECT_BINARY_DIR}/zip/kuvona-${PROJECT_VERSION})
add_custom_command(
    OUTPUT ${KUVONA_WINDOWS_ZIP}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${PROJECT_BINARY_DIR}/zip
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KUVONA_WINDOWS_STAGE}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:kuvona-store> ${KUVONA_WINDOWS_STAGE}/
    COMMAND ${CMAKE_STRIP} ${KUVONA_WINDOWS_STAGE}/$<TARGET_FILE_NAME:kuvona-store>
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/windows/README-windows.txt
            ${KUVONA_WINDOWS_STAGE}/
    COMMAND ${CMAKE_COMMAND} -E rm -f ${KUVONA_WINDOWS_ZIP}
    COMMAND ${CMAKE_COMMAND} -E chdir ${PROJECT_BINARY_DIR}/zip
            ${CMAKE_COMMAND} -E tar cf ${KUVONA_WINDOWS_ZIP} --format=zip kuvona-${PROJECT_VERSION}
    DEPENDS kuvona-store ${PROJECT_SOURCE_DIR}/packaging/windows/README-windows.txt
    COMMENT "Packing kuvona-${PROJECT_VERSION}-windows-x64.zip"
    VERBATIM)
add_custom_target(kuvona_windows_zip DEPENDS ${KUVONA_WINDOWS_ZIP})
