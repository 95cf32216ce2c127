# What `cmake --install` adds beside the two programs (manual pages, the desktop entry, the
# larger icon, the package's documents), and the Debian package that `cpack -G DEB` or
# ./package.sh builds from the same install tree.

# Manual pages: roff sources in docs/man, stamped with the version, compressed as Debian wants.
set(KETRA_MAN_SOURCES ${PROJECT_SOURCE_DIR}/docs/man/ketra-send.1)
if(KETRA_BUILD_GUI)
  list(APPEND KETRA_MAN_SOURCES ${PROJECT_SOURCE_DIR}/docs/man/ketra-server.1)
endif()
set(KETRA_MAN_PAGES "")  # the stamped pages, uncompressed; the tests read these
set(KETRA_MAN_ARCHIVES "")
foreach(source IN LISTS KETRA_MAN_SOURCES)
  get_filename_component(page ${source} NAME)
  set(stamped ${PROJECT_BINARY_DIR}/man/man1/${page})
  configure_file(${source} ${stamped} @ONLY)
  # -n leaves out the name and time, so the same page always makes the same bytes.
  add_custom_command(OUTPUT ${stamped}.gz
    COMMAND gzip -9 -n -c ${stamped} > ${stamped}.gz
    DEPENDS ${stamped}
    COMMENT "Compressing the manual page ${page}"
    VERBATIM)
  list(APPEND KETRA_MAN_PAGES ${stamped})
  list(APPEND KETRA_MAN_ARCHIVES ${stamped}.gz)
endforeach()
add_custom_target(ketra-man-pages ALL DEPENDS ${KETRA_MAN_ARCHIVES})
install(FILES ${KETRA_MAN_ARCHIVES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The menu entry and the larger rendering of the icon (the 32x32 one comes with the program).
if(KETRA_BUILD_GUI)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/ketra-server.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/128x128/ketra-server.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)
endif()

# Debian wants its packages' changelogs compressed in the package's documentation folder.
set(KETRA_PACKAGE_NAME ketra-msg-server)
set(KETRA_CHANGELOG_ARCHIVE ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${KETRA_CHANGELOG_ARCHIVE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
  COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${KETRA_CHANGELOG_ARCHIVE}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
  COMMENT "Compressing the package changelog"
  VERBATIM)
add_custom_target(ketra-package-changelog ALL DEPENDS ${KETRA_CHANGELOG_ARCHIVE})
install(FILES ${KETRA_CHANGELOG_ARCHIVE}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${KETRA_PACKAGE_NAME})

# The Debian package. Its dependencies come from dpkg-shlibdeps (package dpkg-dev), so they are
# exactly the Debian packages that hold the libraries the two programs load.
set(KETRA_PACKAGE_MAINTAINER "Ketra Msg Server maintainers <maintainers@ketra-msg-server.example>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${KETRA_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Ketra Msg Server developers")
set(CPACK_PACKAGE_CONTACT ${KETRA_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop message server that counts messages from other programs")
# One string in lines of at most 72 characters, as Debian wants (a list would drop the ';').
set(CPACK_PACKAGE_DESCRIPTION "\
A small window starts a worker thread that owns a hidden window and
shows its handle. Any program of the same user can send or post window
messages to that handle over Unix sockets in a private per-user folder;
messages 0x0800 with WParam 1 or 2 are counted on two channels and the
counts are shown live. The command-line client ketra-send sends, posts,
broadcasts and lists, and measures rates and latencies.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

if(BUILD_TESTING)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/packaging ${PROJECT_BINARY_DIR}/tests/packaging)
endif()
