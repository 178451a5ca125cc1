#include "runtime/dos/temporary_file.h"

#include "platform/dos/dos.h"
#include "platform/dos/environment.h"

namespace dos {
namespace {

constexpr uint16_t kFileExists = 0x50;
constexpr int kTries = 64;

uint32_t ticks() {
    uint32_t count;
    copy_from(&count, FarPtr{0x6C, 0x40}, sizeof count);
    return count;
}

size_t length(const char* text) {
    size_t size = 0;
    while (text[size] != '\0') ++size;
    return size;
}

// "CLxxxxxx.TMP", the x's the hexadecimal digits of `value`.
void make_name(uint32_t value, char (&name)[13]) {
    static const char hex[] = "0123456789ABCDEF";
    name[0] = 'C';
    name[1] = 'L';
    // Only the low 24 bits are used, last digit first: 0x01ABCDEF gives CLABCDEF.TMP.
    for (int i = 7; i >= 2; --i, value >>= 4) name[i] = hex[value & 15];
    const char extension[] = ".TMP";
    for (size_t i = 0; i < sizeof extension; ++i) name[8 + i] = extension[i];
}

constexpr uint16_t kFileNotFound = 2, kPathNotFound = 3, kAccessDenied = 5, kWriteProtected = 19;

// Creates a new file in `dir`; on a clash with a file there, another name.
// `error`: DOS's error when it fails, kPathNotFound when the folder cannot
// even be named.
bool create_in(const char* dir, char (&path)[kPathRoom], uint16_t& handle, uint16_t& error) {
    uint32_t value = ticks() ^ static_cast<uint32_t>(current_psp()) << 8;
    for (int i = 0; i < kTries; ++i, value += 0x9E37) {
        char name[13];
        make_name(value, name);
        char relative[kPathRoom];
        error = kPathNotFound;
        if (!join_path(dir, length(dir), name, relative) || !full_path(relative, path))
            return false;
        if (create_new(path, handle, error)) return true;
        if (error != kFileExists) return false;
    }
    return false;
}

// The folder part of a full name, its last separator kept after a drive.
void folder_of(const char* path, char (&folder)[kPathRoom]) {
    size_t end = 0;
    for (size_t i = 0; path[i] != '\0'; ++i)
        if (path[i] == '\\') end = i;
    if (end > 0 && path[end - 1] == ':') ++end;
    for (size_t i = 0; i < end; ++i) folder[i] = path[i];
    folder[end] = '\0';
}

}  // namespace

TemporaryFolders::TemporaryFolders() {
    const uint16_t environment = environment_of(current_psp());
    static const char* const names[] = {"TEMP", "TMP"};
    for (const char* name : names) {
        if (!dos::variable(environment, name, folders_[count_], kPathRoom) ||
            folders_[count_][0] == '\0')
            continue;
        variables_[count_++] = name;
    }
    variables_[count_] = nullptr;
    folders_[count_++][0] = '\0';
}

bool TemporaryFolders::create_next(char (&path)[kPathRoom], uint16_t& handle) {
    while (tried_ < count_) {
        const size_t at = tried_++;
        path[0] = '\0';
        uint16_t error = 0;
        const bool made = create_in(folders_[at], path, handle, error);
        faults_[at] = error == kFileExists ? kNoName : error;
        // A folder that is there but takes no new file is read-only, whatever
        // DOS calls it (a CD-ROM drive under DOSBox: file not found).
        const char* folder = folders_[at];
        const bool root = folder[0] != '\0' && folder[1] == ':' &&
                          (folder[2] == '\0' || (folder[2] == '\\' && folder[3] == '\0'));
        const bool there = variables_[at] == nullptr || root || is_directory(folder);
        if (error == kPathNotFound || (error == kFileNotFound && !there)) faults_[at] = kMissing;
        else if (error == kFileNotFound || error == kAccessDenied || error == kWriteProtected)
            faults_[at] = kReadOnly;
        if (variables_[at] == nullptr && path[0] != '\0') folder_of(path, folders_[at]);
        if (made) return true;
    }
    return false;
}

const char* TemporaryFolders::why(size_t i) const {
    switch (faults_[i]) {
    case kMissing: return "missing";
    case kReadOnly: return "read-only";
    case kFull: return "full";
    case kNoName: return "no free name";
    }
    static char other[] = "DOS error 65535";
    uint16_t code = faults_[i];
    char digits[5];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + code % 10);
        code = static_cast<uint16_t>(code / 10);
    } while (code != 0);
    size_t at = sizeof "DOS error " - 1;
    while (count > 0) other[at++] = digits[--count];
    other[at] = '\0';
    return other;
}

}  // namespace dos
