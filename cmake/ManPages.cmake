# Manual pages: roff sources stamped with the version (configure_file, @VAR@ only) into
# <build>/man/man<SECTION>/, where the tests read them, and compressed as Debian wants them.
# TARGET builds the archives; they are installed with COMPONENT.
function(ketra_add_man_pages target section component)
  set(archives "")
  foreach(source IN LISTS ARGN)
    get_filename_component(page ${source} NAME)
    set(stamped ${PROJECT_BINARY_DIR}/man/man${section}/${page})
    configure_file(${source} ${stamped} @ONLY)
    # -n leaves out the name and time, so the same page always makes the same bytes.
    add_custom_command(OUTPUT ${stamped}.gz
      COMMAND gzip -9 -n -c ${stamped} > ${stamped}.gz
      DEPENDS ${stamped}
      COMMENT "Compressing the manual page ${page}"
      VERBATIM)
    list(APPEND archives ${stamped}.gz)
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${archives})
  install(FILES ${archives} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endfunction()
