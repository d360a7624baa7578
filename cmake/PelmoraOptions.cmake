# SPDX-License-Identifier: GPL-3.0-or-later
# One INTERFACE target carries the language standard, warnings and sanitizer flags.
add_library(pelmora_options INTERFACE)
target_compile_features(pelmora_options INTERFACE cxx_std_20)
target_compile_options(pelmora_options INTERFACE -Wall -Wextra -Wpedantic)
if(PELMORA_WERROR)
  # GCC 12 reports std::variant members of moved-from temporaries as maybe-uninitialized at -O2;
  # that warning stays visible but does not fail the build.
  target_compile_options(pelmora_options INTERFACE -Werror
    $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
endif()

if(PELMORA_SANITIZE STREQUAL "address")
  set(_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
elseif(PELMORA_SANITIZE STREQUAL "thread")
  set(_san -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT PELMORA_SANITIZE STREQUAL "")
  message(FATAL_ERROR "PELMORA_SANITIZE must be empty, 'address' or 'thread'")
endif()
if(PELMORA_FUZZ)
  # Coverage instrumentation for everything the fuzz targets link.
  # clang's function sanitizer trips over calls through GLib's untyped callbacks.
  set(_san -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function
           -fno-omit-frame-pointer)
endif()
if(_san)
  target_compile_options(pelmora_options INTERFACE ${_san})
  target_link_options(pelmora_options INTERFACE ${_san})
endif()

# Gives a bundle binary a run path relative to itself so the bundle can be moved.
function(pelmora_bundle_rpath target rpath)
  set_target_properties(${target} PROPERTIES
    BUILD_RPATH "${rpath}" INSTALL_RPATH "${rpath}" BUILD_WITH_INSTALL_RPATH OFF
    SKIP_BUILD_RPATH OFF)
endfunction()
