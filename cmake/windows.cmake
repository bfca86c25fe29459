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
# Asio chooses its threads, mutexes and events by what a translation unit has seen before its
# configuration: after a libstdc++ header that brings in winpthreads' pthread.h it takes the POSIX
# ones, otherwise the Windows ones. Two units that chose differently share io_contexts of two
# layouts, and the program corrupts its memory. Its configuration therefore comes first in every
# unit, and every unit takes the Windows ones.
target_compile_options(senvar_cekirdek PUBLIC "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include boost/asio/detail/config.hpp>")
# Beast and Asio translation units exceed the default COFF section count. (C++ only: the flags
# of a target also reach windres, which does not know them.)
target_compile_options(senvar_cekirdek PUBLIC $<$<COMPILE_LANGUAGE:CXX>:-Wa,-mbig-obj>)
# The program must come out the same whatever folder it is built in: __FILE__ of our sources and
# of generated ones (asserts, error locations) is written relative. The build folder comes last
# because it lies inside the source folder and the last matching map wins. (System headers,
# Boost's included, are already named by their real /usr/include path.)
target_compile_options(senvar_cekirdek PUBLIC
  $<$<COMPILE_LANGUAGE:CXX>:-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=>
  $<$<COMPILE_LANGUAGE:CXX>:-fmacro-prefix-map=${CMAKE_BINARY_DIR}/=>)
target_link_options(senvar_cekirdek PUBLIC -static)
target_link_libraries(senvar_cekirdek PUBLIC ws2_32 mswsock iphlpapi bcrypt ntdll shell32 advapi32 user32 kernel32)

# Windows resources of the program (assets/senvar.rc): icon, version information, manifest.
enable_language(RC)
set(SENVAR_KAYNAK_KLASORU ${CMAKE_BINARY_DIR}/kaynaklar)
# The manifest carries the assembly version, four numbers, taken from project() like the rest.
set(SENVAR_SURUM_DORTLU
  "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
configure_file(${CMAKE_SOURCE_DIR}/assets/senvar.manifest ${SENVAR_KAYNAK_KLASORU}/senvar.manifest
  @ONLY)

# The tray program: GUI subsystem (no console), stripped in Release, without a link time stamp
# so that two builds of one source give the same bytes.
function(senvar_windows_programi hedef)
  set(rc ${CMAKE_SOURCE_DIR}/assets/senvar.rc)
  target_sources(${hedef} PRIVATE ${rc})
  # windres finds the generated manifest in its include folder, the icon next to the .rc.
  target_include_directories(${hedef} PRIVATE $<$<COMPILE_LANGUAGE:RC>:${SENVAR_KAYNAK_KLASORU}>)
  target_compile_definitions(${hedef} PRIVATE
    $<$<COMPILE_LANGUAGE:RC>:SENVAR_SURUM_ANA=${PROJECT_VERSION_MAJOR}>
    $<$<COMPILE_LANGUAGE:RC>:SENVAR_SURUM_ARA=${PROJECT_VERSION_MINOR}>
    $<$<COMPILE_LANGUAGE:RC>:SENVAR_SURUM_YAMA=${PROJECT_VERSION_PATCH}>)
  set_source_files_properties(${rc} TARGET_DIRECTORY ${hedef} PROPERTIES OBJECT_DEPENDS
    "${CMAKE_SOURCE_DIR}/assets/tray.ico;${SENVAR_KAYNAK_KLASORU}/senvar.manifest")
  target_link_options(${hedef} PRIVATE -mwindows -Wl,--no-insert-timestamp $<$<CONFIG:Release>:-s>)

  if(SENVAR_TESTLER)
    # Imports only from system DLLs, GUI subsystem, version resource and manifest in place.
    add_test(NAME windows-exe-kontrol
      COMMAND ${CMAKE_SOURCE_DIR}/scripts/windows-exe-kontrol $<TARGET_FILE:${hedef}>
              ${PROJECT_VERSION} ${CMAKE_OBJDUMP} ${CMAKE_OBJCOPY})
  endif()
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
  # Every unit of the program and of its tests took Asio's Windows primitives.
  add_test(NAME windows-asio-yapilari
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/asio-yapi-kontrol ${CMAKE_NM}
            $<TARGET_OBJECTS:senvar_cekirdek> $<TARGET_OBJECTS:${hedef}>
    COMMAND_EXPAND_LISTS)
endfunction()
