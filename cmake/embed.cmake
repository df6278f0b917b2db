# Compiles files into the program as read-only byte arrays. Each asset NAME becomes
# the symbols zarvon_asset_NAME and zarvon_asset_NAME_end (see src/app/assets.h).
function(zarvon_embed target)
    set(asm "${CMAKE_CURRENT_BINARY_DIR}/${target}_assets.S")
    set(content "")
    set(deps "")
    list(LENGTH ARGN n)
    math(EXPR last "${n} - 1")
    foreach(i RANGE 0 ${last} 2)
        math(EXPR j "${i} + 1")
        list(GET ARGN ${i} name)
        list(GET ARGN ${j} file)
        string(APPEND content
               "    .section .rodata.zarvon_asset_${name},\"a\",@progbits\n"
               "    .global zarvon_asset_${name}\n"
               "    .global zarvon_asset_${name}_end\n"
               "    .balign 16\n"
               "zarvon_asset_${name}:\n"
               "    .incbin \"${file}\"\n"
               "zarvon_asset_${name}_end:\n"
               "    .byte 0\n")
        list(APPEND deps "${file}")
    endforeach()
    string(APPEND content "    .section .note.GNU-stack,\"\",@progbits\n")
    file(GENERATE OUTPUT "${asm}" CONTENT "${content}")
    set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${deps}" GENERATED TRUE)
    add_library(${target} OBJECT "${asm}")
endfunction()
