# The Windows build's libraries: static, cross-built from Debian's sources by
# tools/windows/deps.sh into KESTREL_WIN_PREFIX. They take the names the Linux
# build's pkg-config targets have, so the folders below need no second spelling.
if(NOT KESTREL_WIN_PREFIX)
  message(FATAL_ERROR "KESTREL_WIN_PREFIX: the folder tools/windows/deps.sh built")
endif()
set(_p ${KESTREL_WIN_PREFIX})

function(kestrel_static_library name)
  cmake_parse_arguments(ARG "" "" "LIBS;DEFINES" ${ARGN})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_p}/include
    INTERFACE_LINK_LIBRARIES "${ARG_LIBS}" INTERFACE_COMPILE_DEFINITIONS "${ARG_DEFINES}")
endfunction()

kestrel_static_library(PkgConfig::SQLITE3 LIBS ${_p}/lib/libsqlite3.a)
kestrel_static_library(PkgConfig::PCRE2 LIBS ${_p}/lib/libpcre2-8.a DEFINES PCRE2_STATIC)
kestrel_static_library(PkgConfig::CURL DEFINES CURL_STATICLIB
  LIBS ${_p}/lib/libcurl.a ${_p}/lib/libz.a ws2_32 crypt32 bcrypt secur32 normaliz advapi32 iphlpapi)
kestrel_static_library(PkgConfig::XLSXWRITER LIBS ${_p}/lib/libxlsxwriter.a ${_p}/lib/libz.a)
# Windows has neither: the code pages come from generated tables, certificates from CryptoAPI.
kestrel_static_library(PkgConfig::ICU)
kestrel_static_library(PkgConfig::LIBCRYPTO LIBS crypt32)

list(APPEND CMAKE_PREFIX_PATH ${_p} ${_p}/qt)
find_package(nlohmann_json REQUIRED PATHS ${_p} NO_DEFAULT_PATH)

