# What the Windows build takes from Debian besides the compiler: the
# header-only nlohmann/json, copied out of /usr/include on its own (the rest
# of that folder is Linux's and must never reach the Windows compiler), and
# GoogleTest compiled from Debian's sources for the target.
set(ORBIT_WINDOWS_INCLUDE ${CMAKE_BINARY_DIR}/_deps/include)
if(NOT EXISTS /usr/include/nlohmann/json.hpp)
  message(FATAL_ERROR "nlohmann/json not found in /usr/include (package nlohmann-json3-dev)")
endif()
file(COPY /usr/include/nlohmann DESTINATION ${ORBIT_WINDOWS_INCLUDE})
add_library(orbit_nlohmann_json INTERFACE)
target_include_directories(orbit_nlohmann_json SYSTEM INTERFACE ${ORBIT_WINDOWS_INCLUDE})
add_library(nlohmann_json::nlohmann_json ALIAS orbit_nlohmann_json)

# Programs run on machines without the compiler's DLLs: its runtime is linked in.
add_link_options(-static -static-libgcc -static-libstdc++)
# Windows 10 and later: the interrupt time, thread descriptions, the
# handle list of CreateProcess.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX
  WIN32_LEAN_AND_MEAN)

if(BUILD_TESTING)
  if(NOT EXISTS /usr/src/googletest/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest's sources not found in /usr/src/googletest (package googletest)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  # GoogleTest is not ours to hold to our warnings.
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL)
  foreach(target gtest gtest_main gmock gmock_main)
    target_compile_options(${target} PRIVATE -Wno-error)
    set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
  endforeach()
endif()
