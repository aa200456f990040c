// The shop application's archive, linked into the till as raw bytes. The
// build lists the zip as this file's dependency, so a changed page is never
// left out of the program.
#include "shell/page_zip.h"

#ifndef KESTROVA_PAGE_ZIP
#error "KESTROVA_PAGE_ZIP must name the page archive to embed"
#endif

__asm__(
    ".section .rodata.kestrova_page,\"a\",@progbits\n"
    ".balign 16\n"
    ".global kestrova_page_zip_begin\n"
    "kestrova_page_zip_begin:\n"
    ".incbin \"" KESTROVA_PAGE_ZIP "\"\n"
    ".global kestrova_page_zip_end\n"
    "kestrova_page_zip_end:\n"
    ".byte 0\n"
    ".previous\n");

extern "C" const unsigned char kestrova_page_zip_begin[];
extern "C" const unsigned char kestrova_page_zip_end[];

namespace kestrova {

const unsigned char* PageZipData() { return kestrova_page_zip_begin; }
size_t PageZipSize() { return static_cast<size_t>(kestrova_page_zip_end - kestrova_page_zip_begin); }

}  // namespace kestrova
