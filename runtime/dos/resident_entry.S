# The resident run-time's doors: its INT 2Fh handler, which answers the
# launcher's query with the far service entry, and that entry, which moves
# onto the run-time's own data segment and service stack for the call.
#include "platform/dos/far_entry.inc"
    .code16

# The handler and what it reads sit at the image's start (exe.ld): when a
# program hooked INT 2Fh after the run-time and stays resident, that part
# stays too, with `serving` clear, and passes every call down the chain.
# The multiplex id and signature are kMultiplexId and kSignature (service_call.h).
    .section .resident, "ax"
    .globl multiplex_handler
multiplex_handler:
    cmpb $0, %cs:serving
    je 1f
    cmpw $0xD700, %ax
    jne 1f
    movb $0xFF, %al
    movw $0x434C, %cx
    pushw %cs
    popw %es
    movw $service_entry, %bx
    iretw
1:
    ljmpw *%cs:previous_multiplex

    .balign 2
    .globl previous_multiplex, serving
previous_multiplex:
    .word 0, 0
serving:
    .byte 0

    .text
# DX:AX: the far address of the caller's request. A request that would
# start below service_floor could overrun the service stack: the caller
# is ended instead, on a stack of its own.
    .globl service_entry
service_entry:
    pushl %eax
    movl %cs:service_top, %eax
    cmpl %cs:service_floor, %eax
    popl %eax
    jb 1f
    FAR_ENTRY %cs:service_top, serve_request
1:
    movw %cs, %bx
    movw %bx, %ss
    movl $overflow_stack_top, %esp
    movw %bx, %ds
    movw %bx, %es
    calll service_overflow

    .bss
    .balign 4
overflow_stack:
    .skip 256
overflow_stack_top:
    .text

# call_module(entry offset, entry segment, argument offset, argument segment):
# a far call to a module, which may call the service entry again; that inner
# call's stack starts below the far return address pushed here.
    .globl call_module
call_module:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushl service_top
    movw 28(%esp), %ax
    pushw %ax
    movw 26(%esp), %ax
    pushw %ax
    movw 36(%esp), %ax
    movw 40(%esp), %dx
    leal -8(%esp), %ebx
    movl %ebx, service_top
    movw %sp, %bp
    lcallw *(%bp)
    addw $4, %sp
    popl service_top
    movzwl %ax, %eax
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl

# Ctrl-C (INT 23h) and critical errors (INT 24h) would end the run-time
# without its vectors put back. While its own PSP is current, Ctrl-C is
# ignored and a critical error fails the call; for the programs it runs
# both go on to the handlers they had before.
    .globl break_handler
break_handler:
    call own_process_current
    jne 1f
    iretw
1:
    ljmpw *%cs:previous_break

    .globl critical_error_handler
critical_error_handler:
    call own_process_current
    jne 1f
    movb $3, %al
    iretw
1:
    ljmpw *%cs:previous_critical_error

# ZF set when the current PSP is the run-time's own; only flags change.
own_process_current:
    pushw %ax
    pushw %bx
    movb $0x62, %ah
    int $0x21
    cmpw %cs:own_psp, %bx
    popw %bx
    popw %ax
    ret
