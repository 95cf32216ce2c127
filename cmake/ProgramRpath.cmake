# Installed under a prefix of its own (~/.local, /opt/...), a program finds libketra relative to
# itself; in the system's library folder (a package's /usr) the loader finds it without help.
option(KETRA_INSTALL_RPATH "Installed programs look for libketra relative to themselves, outside the system's library folders" ON)

function(ketra_find_libketra_from_install target)
  list(FIND CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES ${CMAKE_INSTALL_FULL_LIBDIR} libdir_is_system)
  if(KETRA_INSTALL_RPATH AND libdir_is_system EQUAL -1)
    file(RELATIVE_PATH bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
  endif()
endfunction()
