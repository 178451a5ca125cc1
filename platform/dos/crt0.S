# Start-up of a COM-like executable: clears the uninitialised data, gives the
# compiled code a clean 32-bit stack pointer and ends with its result.
    .code16
    .section .startup, "ax"
    .globl start
start:
    cld
    movw $bss_start, %di
    movw $bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    movzwl %sp, %esp
    calll dos_main
    movb $0x4C, %ah
    int $0x21
