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

# Each service's icon for the chrome: SVG path data on a 24-unit grid, drawn with round
# 2-unit strokes in the current colour and no fill.
set(ZARVON_SERVICE_MARKET_ICON "M5.5 8.5h13l-1 11.5h-11z M9 8.5V7a3 3 0 0 1 6 0v1.5"
    CACHE STRING "Marketplace icon")
set(ZARVON_SERVICE_ARCH_ICON
    "M12 3v2.7 M10.2 7.5a1.8 1.8 0 1 0 3.6 0a1.8 1.8 0 1 0 -3.6 0 M11.2 9.2 6 20.5 M12.8 9.2 18 20.5 M7.7 16.6c2.8 1.2 5.8 1.2 8.6 0"
    CACHE STRING "Designer tool icon")
set(ZARVON_SERVICE_CRM_ICON
    "M9 11a3.5 3.5 0 1 0 0-7a3.5 3.5 0 1 0 0 7z M2.5 20v-1a5 5 0 0 1 5-5h3a5 5 0 0 1 5 5v1 M16 4.3a3.5 3.5 0 0 1 0 6.4 M18.5 14.3a5 5 0 0 1 3 4.7v1"
    CACHE STRING "CRM icon")
set(ZARVON_SERVICE_VIEWER_ICON "M12 2.8 20 7.3v9.4L12 21.2 4 16.7V7.3z M4 7.3l8 4.5 8-4.5 M12 11.8v9.4"
    CACHE STRING "3D viewer icon")
set(ZARVON_SERVICE_ADMIN_ICON
    "M12 2.8 19.5 5.6v5.6c0 4.6-3.1 8.3-7.5 10-4.4-1.7-7.5-5.4-7.5-10V5.6z M8.8 12l2.2 2.2 4.2-4.4"
    CACHE STRING "Admin console icon")
set(ZARVON_SERVICE_ADMIN_TEST_ICON
    "M9.5 3h5 M10.5 3v5.8L5.2 18a2 2 0 0 0 1.7 3h10.2a2 2 0 0 0 1.7-3l-5.3-9.2V3 M7.8 14.5h8.4"
    CACHE STRING "Admin test console icon")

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
    # The icon is written into the page's DOM as path data only, so nothing else may pass.
    if(NOT ${var}_ICON MATCHES "^[MmLlHhVvCcSsQqTtAaZz0-9 .,-]+$")
        message(FATAL_ERROR "${var}_ICON must be non-empty SVG path data")
    endif()
    zarvon_quote(icon "${${var}_ICON}")
    string(APPEND ZARVON_JS_SERVICES
           "  Object.freeze({ key: ${key}, label: ${label}, title: ${title}, url: ${url}, testUrl: ${test_url}, icon: ${icon} }),\n")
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
