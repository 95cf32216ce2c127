# Warnings for our own targets only: third-party headers come in as SYSTEM includes.
add_library(ketra_warnings INTERFACE)
target_compile_options(ketra_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual
  # GCC 12 reports false -Wrestrict overlaps inside std::string concatenation (GCC bug 105329).
  -Wno-restrict
  -Werror)
