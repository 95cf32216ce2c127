# Warnings for our own targets only: third-party headers come in as SYSTEM includes.
# The set is always strict; whether a warning stops the build is KETRA_WERROR's choice: on in CI
# and in the presets developers build with, off for packages and plain end-user builds, where a
# newer compiler's new warning must not break an otherwise good build.
option(KETRA_WERROR "Treat compiler warnings as errors" OFF)

add_library(ketra_warnings INTERFACE)
target_compile_options(ketra_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 reports false -Wrestrict overlaps inside std::string concatenation (GCC bug 105329).
  target_compile_options(ketra_warnings INTERFACE -Wno-restrict)
endif()
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # The set names a few GCC-only switches; clang must not turn them into errors.
  target_compile_options(ketra_warnings INTERFACE -Wno-unknown-warning-option)
endif()
if(KETRA_WERROR)
  target_compile_options(ketra_warnings INTERFACE -Werror)
endif()
