# INT 6 (invalid opcode): a program built for a later processor would
# otherwise loop on the faulting instruction for ever. The handler takes its
# own data segment and stack and lets compiled code end the process.
    .code16
    .text
    .globl invalid_opcode_handler
invalid_opcode_handler:
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %ax, %ss
    movl $trap_stack_top, %esp
    calll on_invalid_opcode

    .bss
    .balign 4
trap_stack:
    .skip 512
trap_stack_top:
