# The header and far entry of a module. DX:AX: the far address of the
# caller's ModuleCall. The entry moves onto the module's own segment and
# stack, and gives the program's result back in AX.
#include "platform/dos/far_entry.inc"
    .code16
    .section .module_header, "a"
    .ascii "DMOD"
    .word module_entry
    .word module_image_bytes
    .word module_paragraphs

    .text
    .globl module_entry
module_entry:
    FAR_ENTRY $module_stack_top, module_start
