# Run by CPack after it has built the Debian packages (CPACK_POST_BUILD_SCRIPTS). CPack gives a
# package with a shared library in /usr/lib postinst and postrm scripts that call ldconfig;
# Debian wants the ldconfig trigger instead (lintian: lacks-ldconfig-trigger,
# maintscript-calls-ldconfig). This rebuilds libketra2's package with the trigger and without
# those two scripts; its files and the rest of its control data stay as they are.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name ${deb} NAME)
  if(NOT name MATCHES "^libketra2_")
    continue()
  endif()
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb --raw-extract ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE ${tree}/DEBIAN/postinst ${tree}/DEBIAN/postrm)
  file(WRITE ${tree}/DEBIAN/triggers "activate-noawait ldconfig\n")
  file(CHMOD ${tree}/DEBIAN/triggers PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  execute_process(COMMAND dpkg-deb --root-owner-group --build ${tree} ${deb}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
  message(STATUS "libketra2: postinst and postrm calling ldconfig replaced by the ldconfig trigger")
endforeach()
