# One switch for the sanitizer builds, applied to every target so that libraries and tests agree.
if(KETRA_SANITIZE)
  add_compile_options(-fsanitize=${KETRA_SANITIZE} -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${KETRA_SANITIZE})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # The instrumentation makes GCC 12 see uninitialised reads inside libstdc++ (std::function in
    # <regex>) that are not there; the normal build keeps the warning.
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
  if(KETRA_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()
