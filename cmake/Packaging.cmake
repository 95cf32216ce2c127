# What `cmake --install` adds beside the programs and the library (manual pages, the desktop
# entry, the larger icon, the packages' documents), and the Debian packages that `cpack -G DEB`
# or ./package.sh builds from the same install tree, one per install component:
#   lib     libketra2          libketra.so.2 and its full-version file
#   dev     libketra-dev       headers, pkg-config and CMake files, the libketra.so link, man 3,
#                              the guide, the protocol and the examples
#   python  python3-ketra      the Python module `ketra`
#   tools   ketra-tools        ketra-send, ketra-monitor and their manual pages: no Qt
#   bin     ketra-msg-server   ketra-server, its manual page, menu entry and icons; needs ketra-tools
set(KETRA_PACKAGE_COMPONENTS lib dev python tools bin)

# The library's package name, stated once in packaging/package-names.sh.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/package-names.sh KETRA_LIBRARY_PACKAGE_LINE
     REGEX "^ketra_library_package=")
string(REGEX REPLACE "^ketra_library_package=([a-z0-9.+-]+)$" "\\1" KETRA_LIBRARY_PACKAGE "${KETRA_LIBRARY_PACKAGE_LINE}")
if(NOT KETRA_LIBRARY_PACKAGE MATCHES "^[a-z0-9.+-]+$")
  message(FATAL_ERROR "packaging/package-names.sh names no library package: '${KETRA_LIBRARY_PACKAGE_LINE}'")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/package-names.sh)

# The programs' manual pages (section 1): the tools' in ketra-tools, the server's with it.
ketra_add_man_pages(ketra-man-pages 1 tools ${PROJECT_SOURCE_DIR}/docs/man/ketra-send.1
                    ${PROJECT_SOURCE_DIR}/docs/man/ketra-monitor.1)
if(KETRA_BUILD_GUI)
  ketra_add_man_pages(ketra-server-man-page 1 bin ${PROJECT_SOURCE_DIR}/docs/man/ketra-server.1)
endif()

# What building on the library needs beside the headers: the guides, the protocol, the examples.
install(FILES ${PROJECT_SOURCE_DIR}/docs/sdk.md ${PROJECT_SOURCE_DIR}/docs/porting.md ${PROJECT_SOURCE_DIR}/docs/protocol.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libketra-dev COMPONENT dev)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libketra-dev COMPONENT dev)

# The menu entry and the larger rendering of the icon (the 32x32 one comes with the program).
if(KETRA_BUILD_GUI)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/ketra-server.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT bin)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/128x128/ketra-server.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps COMPONENT bin)
endif()

# Debian wants every package's changelog compressed in that package's documentation folder.
# All four come from one source, so they share one changelog.
set(KETRA_CHANGELOG_ARCHIVE ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${KETRA_CHANGELOG_ARCHIVE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
  COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${KETRA_CHANGELOG_ARCHIVE}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
  COMMENT "Compressing the package changelog"
  VERBATIM)
add_custom_target(ketra-package-changelog ALL DEPENDS ${KETRA_CHANGELOG_ARCHIVE})

# The Debian packages: names, descriptions (lines of at most 72 characters, as Debian wants; one
# string, since a list would drop its ';') and what each depends on beyond what dpkg-shlibdeps
# (package dpkg-dev) finds in its programs and libraries. A package's own parts depend on each
# other at exactly the same version.
set(KETRA_PACKAGE_MAINTAINER "Ketra Msg Server maintainers <maintainers@ketra-msg-server.example>"
    CACHE STRING "The Maintainer field of the Debian packages")
set(KETRA_PACKAGE_NAME ketra-msg-server)
set(KETRA_SAME_LIBRARY "${KETRA_LIBRARY_PACKAGE} (= ${PROJECT_VERSION})")

set(CPACK_DEBIAN_LIB_PACKAGE_NAME ${KETRA_LIBRARY_PACKAGE})
set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIB_DESCRIPTION "window messages between the programs of one user - library
libketra lets a program create windows with numeric handles and send or
post window messages to any window of the same user, in any process,
over Unix sockets in a private per-user folder.
.
This package holds the shared library libketra.so.2.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libketra-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS ${KETRA_SAME_LIBRARY})
set(CPACK_DEBIAN_DEV_DESCRIPTION "window messages between the programs of one user - development files
libketra lets a program create windows with numeric handles and send or
post window messages to any window of the same user, in any process,
over Unix sockets in a private per-user folder.
.
This package holds what building on libketra needs: the C headers, a
header-only C++ wrapper, the pkg-config and CMake package files, the
manual pages of the C API, the guide to the library, the description
of its protocol and example programs in C, C++ and Python.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-ketra)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3, ${KETRA_SAME_LIBRARY}")
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "window messages between the programs of one user - Python 3 module
libketra lets a program create windows with numeric handles and send or
post window messages to any window of the same user, in any process,
over Unix sockets in a private per-user folder.
.
This package holds the Python module ketra: send, post, broadcast and
list, and windows whose messages go to a Python function.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ketra-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS ${KETRA_SAME_LIBRARY})
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "window messages between the programs of one user - command-line tools
libketra lets a program create windows with numeric handles and send or
post window messages to any window of the same user, in any process,
over Unix sockets in a private per-user folder.
.
This package holds ketra-send, which sends, posts, broadcasts and
lists and measures rates and latencies, and ketra-monitor, which shows
the messages windows handle. Neither needs a graphical environment.")

set(CPACK_DEBIAN_BIN_PACKAGE_NAME ${KETRA_PACKAGE_NAME})
set(CPACK_DEBIAN_BIN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_BIN_PACKAGE_DEPENDS "${KETRA_SAME_LIBRARY}, ketra-tools (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_BIN_DESCRIPTION "desktop message server that counts messages from other programs
A small window starts a worker thread that owns a hidden window and
shows its handle. Any program of the same user can send or post window
messages to that handle over Unix sockets in a private per-user folder;
messages 0x0800 with WParam 1 or 2 are counted on two channels and the
counts are shown live. The command-line tools that talk to it,
ketra-send and ketra-monitor, come with ketra-tools.")

foreach(component IN LISTS KETRA_PACKAGE_COMPONENTS)
  string(TOUPPER ${component} COMPONENT)
  install(FILES ${KETRA_CHANGELOG_ARCHIVE}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_${COMPONENT}_PACKAGE_NAME}
          COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${KETRA_PACKAGE_COMPONENTS})
set(CPACK_PACKAGE_NAME ${KETRA_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Ketra Msg Server developers")
set(CPACK_PACKAGE_CONTACT ${KETRA_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE ${KETRA_PACKAGE_NAME})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs load libketra.so.2 from the build tree's library folder; no Debian package has it
# yet, so the packages name the library's package themselves (above).
get_target_property(KETRA_LIBRARY_BUILD_DIR ketra BINARY_DIR)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${KETRA_LIBRARY_BUILD_DIR})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The library's package gets a shlibs file, so that programs built on it depend on it; the ldconfig trigger
# replaces the ldconfig calls CPack writes into its scripts.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/ldconfig-trigger.cmake)
# Each package's summary is the first line of its description. CPack puts the project's summary
# in front of it unless that is CPack's own default, so it is set to that default.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
include(CPack)

if(BUILD_TESTING)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/packaging ${PROJECT_BINARY_DIR}/tests/packaging)
endif()
