// PARMREAD: reads the configuration file for a tag and gives back the name
// of the tag's initial program.
//
// Items, by reference: status (1 byte, out), program (64, out), tag (32, in),
// configuration file name (65, in). Status and return value: 0 a program was
// found and fills the program field, blank-padded; 1 the file names no usable
// program for the tag; 2 the file cannot be found or read. The program field
// is written only with status 0.

#include <stddef.h>
#include <stdint.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/program_api.h"
#include "tools/config.h"
#include "tools/items.h"

namespace {

enum ParmStatus : uint8_t { found = 0, no_program = 1, no_config = 2 };

class MappedFile {
public:
    explicit MappedFile(int fd) {
        struct stat info;
        if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return;
        readable_ = true;
        size_ = static_cast<size_t>(info.st_size);
        if (size_ == 0) return;
        void* address = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (address == MAP_FAILED) {
            readable_ = false;
            size_ = 0;
            return;
        }
        data_ = static_cast<const char*>(address);
    }
    ~MappedFile() {
        if (data_ != nullptr) munmap(const_cast<char*>(data_), size_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool readable() const { return readable_; }
    const char* data() const { return data_; }
    size_t size() const { return size_; }

private:
    bool readable_ = false;
    const char* data_ = nullptr;
    size_t size_ = 0;
};

ParmStatus read_initial_program(char* program, const char* tag, const char* config_name) {
    int fd = -1;
    if (!coblib_open(config_name, tools::config_name_width, &fd)) return no_config;
    const MappedFile file(fd);
    close(fd);
    if (!file.readable()) return no_config;
    const tools::ConfigLookup lookup =
        tools::find_initial_program(file.data(), file.size(), tag, tools::tag_width);
    if (lookup.outcome != tools::ConfigOutcome::program_found) return no_program;
    tools::put_name(program, tools::program_width, lookup.name, lookup.name_size);
    return found;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int PARMREAD(uint8_t* status, char* program,
                                                               const char* tag,
                                                               const char* config_name) {
    *status = read_initial_program(program, tag, config_name);
    return *status;
}
