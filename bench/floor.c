/* The design's floor: what any launch through the lookup must do, and no
 * more. It loads the run-time COBLIB.DLE, loads INITAPP.GNT and PARMREAD.GNT
 * by path from copies made once beside it (as the member cache holds them),
 * unloads them, and
 * then loads the program module and calls it (a COBOL module with its own
 * dependencies first and libcob initialised), or executes the program:
 *   floor module NAME.GNT ENTRY   floor cobol NAME.GNT ENTRY ARG...
 *   floor exec NAME.GNT ARG...
 * No configuration is read and no name searched; nothing of the tools runs. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

static void fail(const char* what) {
    fprintf(stderr, "floor: %s\n", what);
    exit(2);
}

/* An ar member by its exact name ("INITAPP.GNT/"), copied once into the file
 * .floor-NAME and loaded from there by path. */
static void* load_member(const char* archive, size_t size, const char* name) {
    const size_t name_size = strlen(name);
    char path[64];
    snprintf(path, sizeof path, "./.floor-%s", name);
    for (size_t at = 8; access(path, R_OK) != 0 && at + 60 <= size;) {
        const char* header = archive + at;
        const size_t member = strtoul(header + 48, NULL, 10);
        if (memcmp(header, name, name_size) == 0 && header[name_size] == '/') {
            const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0500);
            if (fd < 0 || write(fd, header + 60, member) != (ssize_t)member) fail("copy");
            close(fd);
        }
        at += 60 + member + (member & 1);
    }
    void* handle = dlopen(path, RTLD_LAZY | RTLD_LOCAL);
    if (handle == NULL) fail(dlerror());
    return handle;
}

int main(int argc, char** argv) {
    if (argc < 3) fail("usage: floor module NAME.GNT ENTRY | floor exec NAME.GNT ARG...");
    if (dlopen("./COBLIB.DLE", RTLD_LAZY | RTLD_GLOBAL) == NULL) fail(dlerror());
    const int lbr = open("RURERORO.LBR", O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (lbr < 0 || fstat(lbr, &info) != 0) fail("RURERORO.LBR");
    const char* archive = mmap(NULL, info.st_size, PROT_READ, MAP_PRIVATE, lbr, 0);
    if (archive == MAP_FAILED) fail("mmap");
    close(lbr);
    void* initapp = load_member(archive, info.st_size, "INITAPP.GNT");
    void* parmread = load_member(archive, info.st_size, "PARMREAD.GNT");
    dlclose(initapp);
    dlclose(parmread);
    munmap((void*)archive, info.st_size);
    if (strcmp(argv[1], "exec") == 0) {
        execv(argv[2], argv + 2);
        fail("exec");
    }
    if (argc < 4) fail("no entry");
    const int cobol = strcmp(argv[1], "cobol") == 0;
    void* module = dlopen(argv[2], RTLD_LAZY | RTLD_LOCAL | (cobol ? RTLD_DEEPBIND : 0));
    if (module == NULL) fail(dlerror());
    int (*entry)(void) = (int (*)(void))dlsym(module, argv[3]);
    if (entry == NULL) fail(dlerror());
    if (cobol) {
        void (*init)(int, char**) = (void (*)(int, char**))dlsym(module, "cob_init");
        void (*stop_run)(int) = (void (*)(int))dlsym(module, "cob_stop_run");
        if (init == NULL || stop_run == NULL) fail("not on libcob");
        init(argc - 3, argv + 3);
        stop_run(entry());
    }
    return entry();
}
