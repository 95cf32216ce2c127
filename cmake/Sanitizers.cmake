# The sanitizer builds. ketra_sanitizers carries the switches, and every target of the build
# links it (as it links ketra_warnings), so that libraries, programs and tests are instrumented
# alike; without KETRA_SANITIZE it is empty. ketra_check_sanitized_targets, at the end of the
# top CMakeLists.txt, refuses a target that forgot it.
add_library(ketra_sanitizers INTERFACE)
if(KETRA_SANITIZE)
  target_compile_options(ketra_sanitizers INTERFACE
    -fsanitize=${KETRA_SANITIZE} -fno-omit-frame-pointer -g)
  target_link_options(ketra_sanitizers INTERFACE -fsanitize=${KETRA_SANITIZE})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # The instrumentation makes GCC 12 see uninitialised reads inside libstdc++ (std::function in
    # <regex>) that are not there; the normal build keeps the warning.
    target_compile_options(ketra_sanitizers INTERFACE -Wno-maybe-uninitialized)
  endif()
  if(KETRA_SANITIZE MATCHES "undefined")
    target_compile_options(ketra_sanitizers INTERFACE -fno-sanitize-recover=undefined)
  endif()
endif()

# The fuzzing build (KETRA_BUILD_FUZZ, clang; see fuzz/CMakeLists.txt): the code the fuzzers
# drive links ketra_fuzzed, which instruments it for coverage and the fuzzers' sanitizers, so
# that the fuzzer sees and checks the real owner-side code. Empty in every other build.
set(KETRA_FUZZ_SANITIZERS address,undefined)
add_library(ketra_fuzzed INTERFACE)
if(KETRA_BUILD_FUZZ)
  target_compile_options(ketra_fuzzed INTERFACE -fsanitize=fuzzer-no-link,${KETRA_FUZZ_SANITIZERS}
    -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g)
endif()

# Fails the configuration if a target that compiles code in `dir` or below does not link
# ketra_sanitizers itself: one uninstrumented library would hide its races and overflows.
function(ketra_check_sanitized_targets dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      get_target_property(links ${target} LINK_LIBRARIES)
      # An installed static library links it as $<BUILD_INTERFACE:...>, so that its package
      # does not name it.
      if(NOT "ketra_sanitizers" IN_LIST links AND NOT "$<BUILD_INTERFACE:ketra_sanitizers>" IN_LIST links)
        message(FATAL_ERROR "${target} (${dir}) does not link ketra_sanitizers")
      endif()
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    ketra_check_sanitized_targets(${subdir})
  endforeach()
endfunction()
