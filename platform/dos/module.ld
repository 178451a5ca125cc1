/* A DOS module: a flat image at offset 0 of its own segment, a ModuleHeader
   first. The loader zeroes everything past the image. */
ENTRY(module_entry)
STACK_SIZE = DEFINED(STACK_SIZE) ? STACK_SIZE : 0x1000;

SECTIONS {
    .text 0 : {
        KEEP(*(.module_header))
        *(.text .text.*)
        *(.rodata .rodata.*)
        *(.data .data.*)
        . = ALIGN(2);
    }
    module_image_bytes = .;
    .bss (NOLOAD) : {
        *(.bss .bss.*) *(COMMON)
        . = ALIGN(16);
    }
    module_stack_top = . + STACK_SIZE;
    module_paragraphs = (module_stack_top + 15) / 16;
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) }
}
ASSERT(module_stack_top <= 0xFFF0, "code, data and stack exceed 64 KB")
