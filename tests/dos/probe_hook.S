# PROBE's INT 2Fh hook, which stays resident: it answers multiplex id D8h
# and passes every other call down the chain.
    .code16
    .text
    .globl probe_hook
probe_hook:
    cmpb $0xD8, %ah
    jne 1f
    movb $0xFF, %al
    iretw
1:
    ljmpw *%cs:probe_previous

    .data
    .balign 2
    .globl probe_previous
probe_previous:
    .word 0, 0
