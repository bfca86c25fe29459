# The allowed origin that the defaults, and so a first run's settings file, carry.
#
#   senvar_izinli_koken(SOURCE ORIGIN)  hands ORIGIN to SOURCE (app/config/varsayilan_koken.cpp)
#                                       as SENVAR_IZINLI_KOKEN, after checking its form
#   cmake -DKOKEN=ORIGIN -P cmake/koken.cmake   the check alone; fails on an origin it refuses
#
# The CORS gate compares a request's Origin with the setting as text, so the origin must be
# written as a browser sends it: "http" or "https", "://", the host in lower case (a name, an IPv4
# address or a bracketed IPv6 address), and a port only when it is not the scheme's own, without
# leading zeros; no path, not even "/".

function(senvar_koken_dogrula koken)
  set(host "([a-z0-9]([a-z0-9-]*[a-z0-9])?)(\\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)*|\\[[0-9a-f:.]+\\]")
  if(NOT koken MATCHES "^(https?)://(${host})(:([1-9][0-9]*))?$")
    message(FATAL_ERROR "SENVAR_IZINLI_KOKEN \"${koken}\" is not an origin as a browser writes it "
      "(for example https://uygulama.example or http://127.0.0.1:8080)")
  endif()
  set(sema "${CMAKE_MATCH_1}")
  set(port "${CMAKE_MATCH_8}")
  if(NOT port STREQUAL "")
    if(port GREATER 65535
       OR (sema STREQUAL "https" AND port EQUAL 443) OR (sema STREQUAL "http" AND port EQUAL 80))
      message(FATAL_ERROR "SENVAR_IZINLI_KOKEN \"${koken}\": the port must be 1 to 65535 and "
        "not the scheme's own, which a browser leaves out")
    endif()
  endif()
endfunction()

function(senvar_izinli_koken kaynak koken)
  senvar_koken_dogrula("${koken}")
  set_property(SOURCE "${kaynak}" APPEND PROPERTY COMPILE_DEFINITIONS "SENVAR_IZINLI_KOKEN=\"${koken}\"")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  senvar_koken_dogrula("${KOKEN}")
endif()
