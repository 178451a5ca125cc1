# The header and far entry of a module. DX:AX: the far address of the
# caller's ModuleCall. The entry moves onto the module's own segment and
# stack, and gives the program's result back in AX.
    .code16
    .section .module_header, "a"
    .ascii "DMOD"
    .word module_entry
    .word module_image_bytes
    .word module_paragraphs

    .text
    .globl module_entry
module_entry:
    pushw %ds
    pushw %es
    pushl %ebx
    pushl %esi
    pushl %edi
    pushl %ebp
    movw %cs, %bx
    movw %ss, %cx
    movl %esp, %esi
    movw %bx, %ss
    movl $module_stack_top, %esp
    movw %bx, %ds
    movw %bx, %es
    pushl %ecx
    pushl %esi
    movzwl %dx, %edx
    pushl %edx
    movzwl %ax, %eax
    pushl %eax
    calll module_start
    addl $8, %esp
    popl %esi
    popl %ecx
    movw %cx, %ss
    movl %esi, %esp
    popl %ebp
    popl %edi
    popl %esi
    popl %ebx
    popw %es
    popw %ds
    lretw
