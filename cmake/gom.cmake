# Builds files of assets/ into the program as byte arrays.
#
#   senvar_gom(<target> <file> <name> [SURUMLU])
#
# adds a generated source to <target> that defines `std::string_view <name>()`, giving the file's
# bytes unchanged. With SURUMLU, "@PROJECT_VERSION@" in the file is first replaced by the version of
# project() (configure_file with @ONLY; no other text is touched unless it reads "@NAME@"). The
# source is made again whenever the file changes.

if(CMAKE_SCRIPT_MODE_FILE)
  # Script mode: GIRDI, CIKTI and AD come from the command line.
  file(READ "${GIRDI}" hex HEX)
  string(LENGTH "${hex}" uzunluk)
  math(EXPR boyut "${uzunluk} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," baytlar "${hex}")
  # Short lines keep compilers and diffs of the generated file comfortable.
  string(REGEX REPLACE "(('[^']*',){32})" "\\1\n" baytlar "${baytlar}")
  file(WRITE "${CIKTI}.tmp"
    "// Generated from ${GIRDI}; do not edit.\n"
    "#include <string_view>\n\n"
    "namespace {\n"
    "constexpr char veri[] = {\n${baytlar}'\\0'};\n"
    "}  // namespace\n\n"
    "std::string_view ${AD}() { return {veri, ${boyut}}; }\n")
  file(COPY_FILE "${CIKTI}.tmp" "${CIKTI}" ONLY_IF_DIFFERENT)
  file(REMOVE "${CIKTI}.tmp")
  return()
endif()

set(SENVAR_GOM_BETIGI ${CMAKE_CURRENT_LIST_FILE})

function(senvar_gom hedef dosya ad)
  set(girdi ${CMAKE_CURRENT_SOURCE_DIR}/${dosya})
  if("SURUMLU" IN_LIST ARGN)
    # At configure time: CMake configures again by itself when the file changes.
    get_filename_component(dosyaAdi ${dosya} NAME)
    set(surumlu ${CMAKE_CURRENT_BINARY_DIR}/gomulu/${dosyaAdi})
    configure_file(${girdi} ${surumlu} @ONLY)
    set(girdi ${surumlu})
  endif()
  set(cikti ${CMAKE_CURRENT_BINARY_DIR}/gomulu/${ad}.cpp)
  add_custom_command(
    OUTPUT ${cikti}
    COMMAND ${CMAKE_COMMAND} -DGIRDI=${girdi} -DCIKTI=${cikti} -DAD=${ad} -P ${SENVAR_GOM_BETIGI}
    DEPENDS ${girdi} ${SENVAR_GOM_BETIGI}
    COMMENT "Embedding ${dosya}"
    VERBATIM)
  target_sources(${hedef} PRIVATE ${cikti})
endfunction()
