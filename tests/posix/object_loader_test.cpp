// Loading by path with no descriptor kept: the loader's own memory of a
// name is never taken for another file.

#include "runtime/posix/loading/object_loader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "runtime/posix/loading/checked_file.h"

namespace coblib {
namespace {

namespace fs = std::filesystem;

constexpr int flags = RTLD_LAZY | RTLD_LOCAL;

FileIdentity identity_at(const std::string& path) {
    struct stat info;
    EXPECT_EQ(stat(path.c_str(), &info), 0);
    return identity_of(info);
}

// What the test knows of the handles it holds: the one it loaded first.
void* first_handle = nullptr;
FileIdentity first_identity;
bool known(void* handle, FileIdentity& identity) {
    if (handle != first_handle) return false;
    identity = first_identity;
    return true;
}

class ObjectLoader : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "loader-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }
    std::string at(const std::string& name) const { return (root_ / name).string(); }

    fs::path root_;
};

TEST_F(ObjectLoader, AFileRenamedOverOneStillLoadedIsLoadedItself) {
    const std::string path = at("PROGRAM.GNT");
    fs::copy_file(INITAPP_GNT, path);
    first_identity = identity_at(path);
    const char* why = "";
    first_handle =
        load_checked(path.c_str(), first_identity, flags, known, FifoGuard::on_change, why);
    ASSERT_NE(first_handle, nullptr) << why;
    // Loaded again while it is held: the same object, the same file.
    void* again =
        load_checked(path.c_str(), first_identity, flags, known, FifoGuard::on_change, why);
    EXPECT_EQ(again, first_handle);
    dlclose(again);

    fs::copy_file(PARMREAD_GNT, at("new"));
    fs::rename(at("new"), path);
    void* renamed =
        load_checked(path.c_str(), identity_at(path), flags, known, FifoGuard::on_change, why);
    ASSERT_NE(renamed, nullptr) << why;
    EXPECT_NE(renamed, first_handle);
    EXPECT_NE(dlsym(renamed, "PARMREAD"), nullptr);
    EXPECT_NE(dlsym(first_handle, "INITAPP"), nullptr);

    // A file other than the one checked is refused.
    fs::copy_file(INITAPP_GNT, at("OTHER.GNT"));
    EXPECT_EQ(load_checked(at("OTHER.GNT").c_str(), first_identity, flags, known,
                           FifoGuard::on_change, why),
              nullptr);
    EXPECT_STREQ(why, changed_while_read);
}

int anonymous_copy_of(const char* file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int fd = memfd_create("copy", MFD_CLOEXEC);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    return fd;
}

// Each copy is closed once loaded; the next copy, given the same number,
// is still loaded as itself, however many are held.
TEST_F(ObjectLoader, AnonymousCopiesUnderTheSameNumberAreEachTheirOwn) {
    void* handles[100];
    int names[100];
    const char* why = "";
    for (int i = 0; i < 100; ++i) {
        handles[i] = load_anonymous(anonymous_copy_of(i % 2 == 0 ? INITAPP_GNT : PARMREAD_GNT),
                                    flags, names[i], why);
        ASSERT_NE(handles[i], nullptr) << i << ": " << why;
        for (int j = 0; j < i; ++j) ASSERT_NE(handles[i], handles[j]) << i << " and " << j;
    }
    for (int i = 0; i < 100; ++i) {
        EXPECT_NE(dlsym(handles[i], i % 2 == 0 ? "INITAPP" : "PARMREAD"), nullptr) << i;
        dlclose(handles[i]);
        release_anonymous_name(names[i]);
    }
    EXPECT_EQ(fcntl(names[0] / 64, F_GETFD), -1) << "a descriptor was kept";
}

}  // namespace
}  // namespace coblib
