#pragma once
// Runs a built binary in a folder of its own and captures what it did.

#include <chrono>
#include <string>
#include <vector>

namespace e2e {

struct Outcome {
    std::string out;
    std::string err;
    // The exit status, or 128 + the signal that ended the process.
    int status;
};

// A fresh temporary folder, removed with everything in it at the end.
class Folder {
public:
    Folder();
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const std::string& path() const { return path_; }
    std::string at(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::string& content, bool executable = false) const;
    void copy(const std::string& from, const std::string& name) const;
    void make_dir(const std::string& name) const;

private:
    std::string path_;
};

// Whether a run is refused a file its mode forbids: true for a user, and
// for root when it can drop the capabilities that override file modes.
bool runs_keep_to_file_modes();

// The folder that stands for the user's cache folder in every run that is
// handed neither XDG_CACHE_HOME, HOME nor COBLIB_CACHE, for this process.
const std::string& cache_home();

// Runs `binary` with `args` in `cwd`; the environment holds `env`, the
// sanitizers' options of this process, and XDG_CACHE_HOME as above.
Outcome run(const std::string& binary, const std::vector<std::string>& args,
            const std::vector<std::string>& env, const std::string& cwd);

// A signal sent to a run this long after it was started.
struct Interrupt {
    int signal;
    std::chrono::microseconds after;
};

// The same, with `interrupt` sent to the run while it goes on.
Outcome run(const std::string& binary, const std::vector<std::string>& args,
            const std::vector<std::string>& env, const std::string& cwd,
            const Interrupt& interrupt);

// Packs `members` (paths) into the `ar` library `library`, under their own names.
void pack(const std::string& library, const std::vector<std::string>& members);

std::string read_file(const std::string& path);

}  // namespace e2e
