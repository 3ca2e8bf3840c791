# Shared compile settings and the helpers every module uses.

add_library(mireval_options INTERFACE)
add_library(mireval::options ALIAS mireval_options)
target_compile_features(mireval_options INTERFACE cxx_std_23)
target_compile_options(mireval_options INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
# lib/ is what both programs stand on; the desktop program's own tree (src/) is reached only by its
# own targets, so nothing of the cloud can include it.
target_include_directories(mireval_options INTERFACE ${PROJECT_SOURCE_DIR}/lib)
target_link_libraries(mireval_options INTERFACE Threads::Threads)

add_library(mireval_client_options INTERFACE)
add_library(mireval::client_options ALIAS mireval_client_options)
target_include_directories(mireval_client_options INTERFACE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(mireval_client_options INTERFACE mireval::options)

# A module is one static library named mireval_<name> with the alias mireval::<name>. A module of lib/
# sees lib/ only; a module of the desktop program (src/) sees both.
function(mireval_add_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(mireval_${name} STATIC ${ARG_SOURCES})
  add_library(mireval::${name} ALIAS mireval_${name})
  string(FIND "${CMAKE_CURRENT_SOURCE_DIR}/" "${PROJECT_SOURCE_DIR}/src/" src_at)
  if(src_at EQUAL 0)
    target_link_libraries(mireval_${name} PUBLIC mireval::client_options ${ARG_DEPS})
  else()
    target_link_libraries(mireval_${name} PUBLIC mireval::options ${ARG_DEPS})
  endif()
endfunction()

# Beast and Asio take 12-35 s per translation unit; every file that includes them shares one
# precompiled header so CI's clean build stays short. Call this for targets whose sources include
# <boost/beast...>; keep such sources few and their headers free of Beast types.
add_library(mireval_beast_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/beast_pch.cpp)
target_link_libraries(mireval_beast_pch PUBLIC mireval::options Boost::headers OpenSSL::SSL OpenSSL::Crypto)
target_precompile_headers(mireval_beast_pch PRIVATE ${PROJECT_SOURCE_DIR}/cmake/beast_pch.hpp)

function(mireval_use_beast target)
  target_link_libraries(${target} PRIVATE Boost::headers OpenSSL::SSL OpenSSL::Crypto)
  if(WIN32)
    # Asio's sockets on Windows.
    target_link_libraries(${target} PUBLIC ws2_32 mswsock)
  endif()
  target_precompile_headers(${target} REUSE_FROM mireval_beast_pch)
endfunction()

# One GoogleTest binary per module; every test case becomes its own CTest test. Every binary gets the
# hermetic environment (a private HOME, no MIREVAL_* variables from the caller's shell).
include(GoogleTest)
function(mireval_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT TARGET mireval_hermetic_environment)
    add_library(mireval_hermetic_environment OBJECT ${PROJECT_SOURCE_DIR}/tests/support/hermetic_environment.cpp)
    target_link_libraries(mireval_hermetic_environment PRIVATE mireval::options GTest::gtest)
    if(WIN32)
      target_compile_options(mireval_hermetic_environment PRIVATE
                             -include ${PROJECT_SOURCE_DIR}/tests/windows/posix_shims.hpp)
    endif()
  endif()
  add_executable(${name} ${ARG_SOURCES} $<TARGET_OBJECTS:mireval_hermetic_environment>)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300)
endfunction()
