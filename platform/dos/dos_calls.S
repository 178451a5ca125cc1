# Interrupt calls with every register given, and far calls into other
# segments. The register block is reached through SS, which stays the
# compiled code's data segment while DS and ES hold the caller's choice.
    .code16
    .text

    .macro INTERRUPT_CALL name, number
    .globl \name
\name:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 20(%esp), %ebp
    pushw %ds
    pushw %es
    movw 14(%ebp), %es
    movw 12(%ebp), %ds
    movw 0(%ebp), %ax
    movw 2(%ebp), %bx
    movw 4(%ebp), %cx
    movw 6(%ebp), %dx
    movw 8(%ebp), %si
    movw 10(%ebp), %di
    int $\number
    movw %ax, 0(%ebp)
    movw %bx, 2(%ebp)
    movw %cx, 4(%ebp)
    movw %dx, 6(%ebp)
    movw %si, 8(%ebp)
    movw %di, 10(%ebp)
    movw %ds, 12(%ebp)
    movw %es, 14(%ebp)
    setc 16(%ebp)
    popw %es
    popw %ds
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl
    .endm

    INTERRUPT_CALL dos_int21, 0x21
    INTERRUPT_CALL dos_int2f, 0x2F

# dos_call_far(entry offset, entry segment, argument offset, argument segment)
    .globl dos_call_far
dos_call_far:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movw 24(%esp), %ax
    pushw %ax
    movw 22(%esp), %ax
    pushw %ax
    movw 32(%esp), %ax
    movw 36(%esp), %dx
    movw %sp, %bp
    lcallw *(%bp)
    addw $4, %sp
    movzwl %ax, %eax
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl
