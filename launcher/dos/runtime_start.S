# The launcher's last step when no run-time is resident: it keeps only its
# PSP and this part of its image, at the image's start (exe.ld), runs the
# run-time found at runtime_path (which runs the launcher again under itself)
# and ends with its exit code, so that the started program gets the memory
# the rest of this copy of the launcher held. With no run-time (an empty
# path) or when EXEC fails: the "not installed" line and status 4.
#   start_runtime_and_end(paragraphs to keep)
    .code16
    .section .resident, "ax"
    .globl start_runtime_and_end
start_runtime_and_end:
    movl 4(%esp), %ebx
    movl $launch_stack_top, %esp
    cmpb $0, runtime_path
    je 1f
    movb $0x4A, %ah
    int $0x21
    movw %cs, exec_block + 4
    movw %cs, exec_block + 8
    movw %cs, exec_block + 12
    movw $exec_block, %bx
    movw $runtime_path, %dx
    movw $0x4B00, %ax
    int $0x21
    movw %cs, %dx
    movw %dx, %ss
    movl $launch_stack_top, %esp
    movw %dx, %ds
    movw %dx, %es
    jc 1f
    movb $0x4D, %ah
    int $0x21
    movb $0x4C, %ah
    int $0x21
1:
    movw $0x4000, %ax
    movw $2, %bx
    movw $not_installed_size, %cx
    movw $not_installed, %dx
    int $0x21
    movw $0x4C04, %ax
    int $0x21

not_installed:
    .ascii "Cobol run time library not installed\r\n"
    not_installed_size = . - not_installed

# The current environment, the launcher's own command tail and FCBs.
    .balign 2
exec_block:
    .word 0, 0x80, 0, 0x5C, 0, 0x6C, 0
    .globl runtime_path
runtime_path:
    .skip 128
    .balign 4
    .skip 256
launch_stack_top:
