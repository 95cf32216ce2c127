# The library's version, read from its one statement: KETRA_VERSION_MAJOR, _MINOR and _PATCH in
# <ketra/numbers.h>, which the library also compiles into ketra_version(). Sets KETRA_LIBRARY_VERSION
# ("2.0.0") for project(), so that the library file, the packages and the CMake and pkg-config
# files carry the same number; a header whose lines cannot be read stops the configuration.
function(ketra_read_library_version header)
  set(parts "")
  foreach(part MAJOR MINOR PATCH)
    file(STRINGS ${header} line REGEX "^#define KETRA_VERSION_${part} [0-9]+$")
    if(NOT line MATCHES "^#define KETRA_VERSION_${part} ([0-9]+)$")
      message(FATAL_ERROR "${header} has no plain '#define KETRA_VERSION_${part} N' line")
    endif()
    list(APPEND parts ${CMAKE_MATCH_1})
  endforeach()
  list(JOIN parts . version)
  set(KETRA_LIBRARY_VERSION ${version} PARENT_SCOPE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
endfunction()
