/* A COM-like MZ executable: no relocations, CS = DS = SS = the PSP, the image
   at offset 100h as in a .COM file. Minimum and maximum allocation are equal,
   so DOS leaves the rest of memory free for EXEC and module blocks. The image
   opens with the program's 4-byte signature (filler when it has none), at
   file offset 20h and at PSP:100h once loaded; then come the start-up code
   and what must stay in memory when the program keeps a resident part. */
ENTRY(start)
STACK_SIZE = DEFINED(STACK_SIZE) ? STACK_SIZE : 0x2000;

SECTIONS {
    .header 0 : AT(0) {
        SHORT(0x5A4D)
        SHORT(file_size % 512)
        SHORT((file_size + 511) / 512)
        SHORT(0)
        SHORT(2)
        SHORT(alloc_paragraphs)
        SHORT(alloc_paragraphs)
        SHORT(0xFFF0)
        SHORT(stack_top)
        SHORT(0)
        SHORT(start)
        SHORT(0xFFF0)
        SHORT(0x1C)
        SHORT(0)
        LONG(0)
    }
    .text 0x100 : AT(0x20) {
        KEEP(*(.signature))
        . = 4;
        KEEP(*(.startup))
        KEEP(*(.resident))
        resident_end = .;
        *(.text .text.*)
        *(.rodata .rodata.*)
        *(.data .data.*)
        . = ALIGN(2);
    }
    image_end = .;
    .bss (NOLOAD) : {
        bss_start = .;
        *(.bss .bss.*) *(COMMON)
        . = ALIGN(16);
        bss_end = .;
    }
    stack_top = bss_end + STACK_SIZE;
    file_size = 0x20 + image_end - 0x100;
    alloc_paragraphs = (stack_top - image_end + 15) / 16;
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) }
}
ASSERT(stack_top <= 0xFFF0, "code, data and stack exceed 64 KB")
