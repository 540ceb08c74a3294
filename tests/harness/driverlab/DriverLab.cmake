# The driver lab (see README.md beside this file): built for x86-64 and i386
# with the host's C compilers, whatever the build's own compiler (the Windows
# builds' programs reach it through Wine's odbc32 and the host's unixODBC).
#
#   ${CMAKE_BINARY_DIR}/driverlab/x86_64/driverlab.so       Unicode, over psqlodbcw.so
#   ${CMAKE_BINARY_DIR}/driverlab/x86_64/driverlab-ansi.so  ANSI, over psqlodbca.so
#   ${CMAKE_BINARY_DIR}/driverlab/i386/...                  the same for 32-bit programs
#
# The target driverlab builds them; the Sage fixtures depend on it.
include_guard(GLOBAL)

set(QUILLMERE_DRIVERLAB_DIR ${CMAKE_BINARY_DIR}/driverlab)
set(lab_src ${CMAKE_CURRENT_LIST_DIR})
set(lab_sources ${lab_src}/driverlab.c ${lab_src}/sqlcheck.c)
set(lab_depends ${lab_sources} ${lab_src}/sqlcheck.h ${lab_src}/forward.inc)
set(lab_flags -shared -fPIC -O2 -g -Wall -Wextra -std=gnu11)
if(QUILLMERE_WERROR)
    list(APPEND lab_flags -Werror)
endif()

find_program(QUILLMERE_LAB_CC_X86_64 NAMES x86_64-linux-gnu-gcc gcc cc)
find_program(QUILLMERE_LAB_CC_I386 NAMES i686-linux-gnu-gcc)

set(lab_outputs)
foreach(arch x86_64 i386)
    if(arch STREQUAL x86_64)
        set(cc ${QUILLMERE_LAB_CC_X86_64})
        set(arch_flags)
    else()
        set(cc ${QUILLMERE_LAB_CC_I386})
        # unixODBC's headers are the host's; only the width of long differs.
        set(arch_flags -DSIZEOF_LONG_INT=4 -idirafter /usr/include)
    endif()
    if(NOT cc)
        message(STATUS "driver lab: no C compiler for ${arch} (scripts/install-deps installs it)")
        continue()
    endif()
    set(out ${QUILLMERE_DRIVERLAB_DIR}/${arch})
    foreach(variant unicode ansi)
        if(variant STREQUAL unicode)
            set(name driverlab.so)
            set(real /usr/lib/${arch}-linux-gnu/odbc/psqlodbcw.so)
            set(variant_flags)
        else()
            set(name driverlab-ansi.so)
            set(real /usr/lib/${arch}-linux-gnu/odbc/psqlodbca.so)
            set(variant_flags -DLAB_ANSI)
        endif()
        add_custom_command(OUTPUT ${out}/${name}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
            COMMAND ${cc} ${lab_flags} ${arch_flags} ${variant_flags}
                    "-DLAB_REAL_DRIVER=\"${real}\"" -o ${out}/${name} ${lab_sources} -ldl -lpthread
            DEPENDS ${lab_depends}
            COMMENT "Building the driver lab ${arch}/${name}"
            VERBATIM)
        list(APPEND lab_outputs ${out}/${name})
    endforeach()
endforeach()
add_custom_target(driverlab ALL DEPENDS ${lab_outputs})
