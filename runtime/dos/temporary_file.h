#pragma once
// The file an executable library member is copied to, since EXEC runs only
// files: in %TEMP%, %TMP% or the current folder, the first that takes it;
// named by the run-time and made with DOS's create-new call, so that no
// file already there is ever overwritten.

#include <stddef.h>
#include <stdint.h>

#include "platform/dos/search.h"

namespace dos {

class TemporaryFolders {
public:
    // Takes TEMP and TMP from the environment, when set.
    TemporaryFolders();

    // Creates a new file in the next folder that takes one: a folder that is
    // missing or refuses a new file gives way to the one after it. `path`
    // gets the file's full name, drive and folders, which finds it again
    // whatever folder or drive the started program leaves current. False
    // when no folder is left.
    bool create_next(char (&path)[kPathRoom], uint16_t& handle);

    // The folders tried so far, in order: the variable that named each
    // (null for the current folder) and the folder, as set or, for the
    // current folder, by its full name (empty when DOS gave none).
    size_t tried() const { return tried_; }
    const char* variable(size_t i) const { return variables_[i]; }
    const char* folder(size_t i) const { return folders_[i]; }
    // Why folder `i` took no copy: "missing", "read-only", "full", ...
    const char* why(size_t i) const;
    // The last folder made the file but could not hold the whole copy.
    void last_is_full() { faults_[tried_ - 1] = kFull; }

private:
    static constexpr size_t kMost = 3;
    const char* variables_[kMost];
    char folders_[kMost][kPathRoom];
    // DOS's error creating the file in each folder, or one of these.
    static constexpr uint16_t kFull = 0xFFFF, kNoName = 0xFFFE, kMissing = 0xFFFD,
                              kReadOnly = 0xFFFC;
    uint16_t faults_[kMost]{};
    size_t count_ = 0;
    size_t tried_ = 0;
};

}  // namespace dos
