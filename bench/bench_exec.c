/* An executable program; run directly, it is the bare exec the launcher is measured against. */
#include <stdio.h>

int main(int argc, char** argv) {
    printf("BENCHEXE");
    for (int i = 1; i < argc; ++i) printf(" %s", argv[i]);
    printf("\n");
    return 0;
}
