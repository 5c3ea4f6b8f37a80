# The build's options and the compiler flags that follow from them.
#
#   KELVARO_WERROR              warnings are errors (off; .ci/run turns it on)
#   KELVARO_SANITIZE            AddressSanitizer and UndefinedBehaviorSanitizer,
#                               stopping at the first report (off)
#   KELVARO_STATIC_INTERPRETER  link kelvaro-command statically (off; never
#                               with a sanitizer)
#   KELVARO_SHARED_CXX_RUNTIME  kelvaro-command loads the shared C++ and GCC
#                               run-times too (off)
include(CheckCXXSourceCompiles)

option(KELVARO_WERROR "Treat compiler warnings as errors" OFF)
option(KELVARO_SANITIZE
       "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion
                      -Wno-sign-conversion)
  if(KELVARO_WERROR)
    add_compile_options(-Werror)
  endif()
endif()

if(KELVARO_SANITIZE)
  # No report may be recovered from: a test that trips a check fails.
  set(kelvaro_sanitizer_flags -fsanitize=address,undefined
      -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${kelvaro_sanitizer_flags})
  add_link_options(${kelvaro_sanitizer_flags})
  if(KELVARO_WERROR AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(WARNING "g++ gives false warnings (maybe-uninitialized, "
                    "stringop-overflow) in code instrumented by the "
                    "sanitizers, and KELVARO_WERROR makes them errors: "
                    "build with clang, or without KELVARO_WERROR.")
  endif()
endif()

# kelvaro-command is linked against the shared C library, as every
# program of a distribution is (position-independent, hardened as the
# distribution's flags ask), with the C++ and GCC run-times linked in
# (src/programs/kelvaro_command/CMakeLists.txt). Fully static by choice
# only: it starts twice for every archive (bench/per_archive.sh measures
# the difference).
# For a distribution whose rules want every library shared: the
# interpreter then loads the C++ run-time at each start, about 1.6 ms more.
option(KELVARO_SHARED_CXX_RUNTIME
       "Link kelvaro-command against the shared C++ and GCC run-times"
       OFF)
if(KELVARO_SHARED_CXX_RUNTIME AND KELVARO_STATIC_INTERPRETER)
  message(FATAL_ERROR "KELVARO_SHARED_CXX_RUNTIME and "
                      "KELVARO_STATIC_INTERPRETER exclude each other")
endif()
option(KELVARO_STATIC_INTERPRETER
       "Link kelvaro-command statically, so that its start costs no loading of shared libraries"
       OFF)
if(KELVARO_STATIC_INTERPRETER)
  # The sanitizers' run-time libraries are shared only.
  if(KELVARO_SANITIZE OR CMAKE_CXX_FLAGS MATCHES -fsanitize)
    message(FATAL_ERROR "KELVARO_STATIC_INTERPRETER cannot be used with a "
                        "sanitizer, whose run-time libraries are shared only")
  endif()
  # Hosts without the static C library (libc6-dev ships it on Debian) cannot
  # link the interpreter statically; a small program like it shows whether
  # the C and C++ libraries are both there.
  set(CMAKE_REQUIRED_LINK_OPTIONS -static)
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles([[
#include <iostream>
#include <string>
int main(int argc, char** argv) {
  std::string word(argv[0]);
  std::cout << word.size() + static_cast<std::size_t>(argc) << std::endl;
}
]] KELVARO_CAN_LINK_STATIC)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  unset(CMAKE_REQUIRED_QUIET)
  if(NOT KELVARO_CAN_LINK_STATIC)
    message(FATAL_ERROR "KELVARO_STATIC_INTERPRETER: a static C++ program "
                        "does not link here (Debian: libc6-dev, "
                        "libstdc++-12-dev)")
  endif()
  message(STATUS "kelvaro-command: linked statically")
else()
  message(STATUS "kelvaro-command: linked against shared libraries")
endif()
