# Windows build settings, included by CMakeLists.txt after the core library is defined.
# The executable is static: its only imports are system DLLs.

# Boost reaches the mingw compiler through a folder that holds only a link to Boost's headers,
# so that no other header of /usr/include (glibc's) can be found by it.
set(SENVAR_BOOST_BASLIKLARI /usr/include/boost CACHE PATH "Boost header folder for the Windows build")
set(SENVAR_BOOST_KLASORU ${CMAKE_BINARY_DIR}/boost-include)
file(MAKE_DIRECTORY ${SENVAR_BOOST_KLASORU})
file(CREATE_LINK ${SENVAR_BOOST_BASLIKLARI} ${SENVAR_BOOST_KLASORU}/boost SYMBOLIC)

target_include_directories(senvar_cekirdek SYSTEM PUBLIC ${SENVAR_BOOST_KLASORU})
target_compile_definitions(senvar_cekirdek PUBLIC
  _WIN32_WINNT=0x0A00 WINVER=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE
  # error_code::message() in UTF-8 rather than the ANSI code page, like every other text here.
  BOOST_SYSTEM_USE_UTF8)
# Beast and Asio translation units exceed the default COFF section count.
target_compile_options(senvar_cekirdek PUBLIC -Wa,-mbig-obj)
target_link_options(senvar_cekirdek PUBLIC -static)
target_link_libraries(senvar_cekirdek PUBLIC ws2_32 mswsock bcrypt ntdll shell32 advapi32 user32 kernel32)

# The tray program: GUI subsystem (no console), stripped in Release.
function(senvar_windows_programi hedef)
  target_link_options(${hedef} PRIVATE -mwindows $<$<CONFIG:Release>:-s>)
endfunction()

# The Windows test binary: console subsystem, GoogleTest built here from the googletest sources,
# one ctest entry for the whole binary (run under Wine through CMAKE_CROSSCOMPILING_EMULATOR).
function(senvar_windows_testleri hedef)
  if(NOT TARGET gtest)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(SENVAR_GOOGLETEST_KAYNAGI /usr/src/googletest CACHE PATH "GoogleTest sources for the Windows build")
    add_subdirectory(${SENVAR_GOOGLETEST_KAYNAGI} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  endif()
  target_link_libraries(${hedef} PRIVATE senvar_cekirdek gtest gtest_main)
  add_test(NAME ${hedef} COMMAND ${hedef} --gtest_color=no)
  set_tests_properties(${hedef} PROPERTIES TIMEOUT 900)
endfunction()
