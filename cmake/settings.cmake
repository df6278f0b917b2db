# Build-time settings. Each value is one cache variable; the generated header
# (build_config.h) and the chrome's generated configuration script are the only
# places that carry them into the program.

set(ZARVON_PLATFORM_DOMAIN "zarvon.uz" CACHE STRING "Platform domain that tabs may visit")
set(ZARVON_MANIFEST_URL "https://update.zarvon.uz/windows/version.json"
    CACHE STRING "Update manifest address")
set(ZARVON_ACCESS_TOKEN "Qd4Lm8Rt2Wx6Zb0Hn3Jk7Vs1Fy9Pc5Ge8Ua2Oi6T"
    CACHE STRING "Platform access token sent in the tab user agent")
set(ZARVON_DEFAULT_ADMIN_PASSWORD "40517" CACHE STRING "Admin password when no settings file gives one")
set(ZARVON_VERSION "26.5.14" CACHE STRING "Program version")
set(ZARVON_UPDATER_VERSION "26.05.14.001" CACHE STRING "Version compared with the update manifest")
set(ZARVON_DEVELOPER_NAME "Zarvon jamoasi" CACHE STRING "Developer named in the chrome's about block")
set(ZARVON_ENGINE_DOWNLOAD_URL "https://webkitgtk.org/"
    CACHE STRING "Where the web engine can be downloaded (missing-engine dialog)")
set(ZARVON_ENGINE_INFO_PAGE "packages.debian.org/bookworm/libwebkitgtk-6.0-4"
    CACHE STRING "Page about the web engine package, written without a scheme (missing-engine dialog)")

# The service catalogue, in catalogue order: key;label;card title;address;test address.
# An empty test address means the service has none.
set(ZARVON_SERVICE_MARKET
    "market;Bozor;Bozor;https://market.zarvon.uz/;https://test-market.zarvon.uz/"
    CACHE STRING "Marketplace")
set(ZARVON_SERVICE_ARCH
    "arch;Arxitektura;Arxitektura;https://arch.zarvon.uz/;https://test-arch.zarvon.uz/"
    CACHE STRING "Designer tool")
set(ZARVON_SERVICE_CRM
    "crm;Quruvchi CRM;Quruvchi CRM;https://crm.zarvon.uz/;https://test-crm.zarvon.uz/"
    CACHE STRING "CRM for builders")
set(ZARVON_SERVICE_VIEWER
    "viewer;3D Maket;3D Maket;https://3d.zarvon.uz/;https://test-3d.zarvon.uz/test/test/"
    CACHE STRING "3D viewer")
set(ZARVON_SERVICE_ADMIN
    "admin;Admin;Admin boshqaruv paneli;https://admin.zarvon.uz/;"
    CACHE STRING "Admin console")
set(ZARVON_SERVICE_ADMIN_TEST
    "admin-test;Admin Test;Admin Test;https://admin-test.zarvon.uz/;"
    CACHE STRING "Admin test console")

if(NOT ZARVON_DEFAULT_ADMIN_PASSWORD MATCHES "^[0-9][0-9][0-9][0-9][0-9]$")
    message(FATAL_ERROR "ZARVON_DEFAULT_ADMIN_PASSWORD must be five decimal digits")
endif()

set(ZARVON_SERVICE_VARIABLES
    ZARVON_SERVICE_MARKET ZARVON_SERVICE_ARCH ZARVON_SERVICE_CRM
    ZARVON_SERVICE_VIEWER ZARVON_SERVICE_ADMIN ZARVON_SERVICE_ADMIN_TEST)

# Escapes a value for a C++ or JavaScript double-quoted literal.
function(zarvon_quote out value)
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

set(ZARVON_CPP_SERVICES "")
set(ZARVON_JS_SERVICES "")
foreach(var IN LISTS ZARVON_SERVICE_VARIABLES)
    list(LENGTH ${var} n)
    if(NOT n EQUAL 5)
        message(FATAL_ERROR "${var} must hold five fields: key;label;title;url;test url")
    endif()
    set(fields "")
    foreach(i RANGE 4)
        list(GET ${var} ${i} f)
        zarvon_quote(q "${f}")
        list(APPEND fields "${q}")
    endforeach()
    list(GET fields 0 key)
    list(GET fields 1 label)
    list(GET fields 2 title)
    list(GET fields 3 url)
    list(GET fields 4 test_url)
    string(APPEND ZARVON_CPP_SERVICES "    Service{${key}, ${label}, ${title}, ${url}, ${test_url}},\n")
    string(APPEND ZARVON_JS_SERVICES
           "  Object.freeze({ key: ${key}, label: ${label}, title: ${title}, url: ${url}, testUrl: ${test_url} }),\n")
endforeach()

foreach(var ZARVON_PLATFORM_DOMAIN ZARVON_MANIFEST_URL ZARVON_ACCESS_TOKEN
            ZARVON_DEFAULT_ADMIN_PASSWORD ZARVON_VERSION ZARVON_UPDATER_VERSION
            ZARVON_DEVELOPER_NAME ZARVON_ENGINE_DOWNLOAD_URL ZARVON_ENGINE_INFO_PAGE)
    zarvon_quote(${var}_Q "${${var}}")
endforeach()

set(ZARVON_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/build_config.h.in"
               "${ZARVON_GENERATED_DIR}/zarvon/build_config.h" @ONLY)
configure_file("${CMAKE_CURRENT_LIST_DIR}/chrome_config.js.in"
               "${ZARVON_GENERATED_DIR}/chrome_config.js" @ONLY)
