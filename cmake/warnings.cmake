# Project warning flags, applied per target so that third-party code is untouched.
function(zarvon_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                             -Wno-sign-conversion)
    if(ZARVON_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
