/*
 * Starts programs as child processes in a chosen folder and collects their output and exit status,
 * with temporary folders to hold their inputs. Both `run` overloads, and `pack` through one of
 * them, end in `run_with`, which builds the argument and environment lists, forks, lets `drain`
 * read both pipes until they close, filters stderr and only then reaps the child. Runs share one
 * cache folder and one list of tolerated stderr lines, both made on first use. A failed pipe or
 * fork throws, while a failed chdir or exec shows only as an exit status.
 */
#include "tests/e2e/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <linux/capability.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace e2e {

namespace fs = std::filesystem;

Folder::Folder() {
    std::string pattern = (fs::temp_directory_path() / "launcher-e2e-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `pattern` holds the real folder name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

Folder::~Folder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void Folder::write(const std::string& name, const std::string& content, bool executable) const {
    // The temporary stream is closed at the end of this statement, so the file exists with its
    // content before its mode is changed.
    std::ofstream(at(name), std::ios::binary) << content;
    if (executable) fs::permissions(at(name), fs::perms::owner_all, fs::perm_options::add);
}

void Folder::copy(const std::string& from, const std::string& name) const {
    fs::copy_file(from, at(name), fs::copy_options::overwrite_existing);
}

void Folder::make_dir(const std::string& name) const { fs::create_directories(at(name)); }

namespace {

// The pointers lead into `texts`, which must outlive them and stay unchanged. The closing null is
// the end mark that exec expects.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

// A run that hangs is ended, with everything it started, after this long.
int deadline_seconds() {
    const char* value = getenv("E2E_TIMEOUT");
    // Unset, zero, negative or non-numeric values fall back to 60: "5" gives 5, "abc" gives 60.
    return value != nullptr && atoi(value) > 0 ? atoi(value) : 60;
}

// E2E_WRAPPER, e.g. "valgrind -q", runs the built binaries under it.
std::vector<std::string> wrapped(const std::string& binary) {
    std::vector<std::string> words;
    const char* wrapper = getenv("E2E_WRAPPER");
    // Programs outside the build folder run bare. The wrapper is split at whitespace without
    // regard to quotes, so "valgrind -q" yields three words with the binary last.
    if (wrapper != nullptr && binary.rfind(BUILD_DIR "/", 0) == 0) {
        std::istringstream split(wrapper);
        for (std::string word; split >> word;) words.push_back(word);
    }
    words.push_back(binary);
    return words;
}

// Reads both pipes in turn, since a child blocked on one full pipe would never finish the other.
// It returns once both have reached end of file.
void drain(pid_t child, int out_fd, int err_fd, Outcome& outcome) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&outcome.out, &outcome.err};
    int open_count = 2;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(deadline_seconds());
    while (open_count > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The negative pid addresses the whole group, so descendants holding the pipes open die
        // too. The poll below then waits without a limit for the pipes to close.
        if (left.count() <= 0) kill(-child, SIGKILL);
        if (poll(fds, 2, left.count() <= 0 ? -1 : static_cast<int>(left.count())) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                // poll skips negative descriptors, so the finished pipe no longer wakes the loop.
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
}

bool names_variable(const std::vector<std::string>& env, const std::string& name) {
    for (const std::string& entry : env) {
        // The "=" makes the whole name count: "HOMEPATH=x" does not name HOME.
        if (entry.rfind(name + "=", 0) == 0) return true;
    }
    return false;
}

}  // namespace

const std::string& cache_home() {
    static const Folder folder;
    return folder.path();
}

bool runs_keep_to_file_modes() {
    if (geteuid() != 0) return true;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("CapEff:", 0) != 0) continue;
        const unsigned long long effective = std::stoull(line.substr(7), nullptr, 16);
        // The mask is hexadecimal with one bit per capability. CAP_SETPCAP is the one needed to
        // drop others from the bounding set, as `run_with` does in the child.
        return (effective >> CAP_SETPCAP) & 1;
    }
    return false;
}

namespace {

// The beginnings of the lines a platform's libraries write at every COBOL
// run (tests/support/tolerated-stderr.txt), read once.
const std::vector<std::string>& tolerated() {
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> kept;
        std::istringstream list(read_file(TOLERATED_STDERR));
        for (std::string line; std::getline(list, line);) {
            // An empty entry would match at the start of every line and discard all of stderr.
            if (!line.empty() && line[0] != '#') kept.push_back(line);
        }
        return kept;
    }();
    return lines;
}

std::string without_tolerated(const std::string& err) {
    std::string kept;
    for (size_t at = 0; at < err.size();) {
        size_t end = err.find('\n', at);
        // `end` lies just past the newline, or at the end of the text for an unfinished last line,
        // so kept lines are copied unaltered.
        end = end == std::string::npos ? err.size() : end + 1;
        bool drop = false;
        for (const std::string& begin : tolerated())
            drop = drop || err.compare(at, begin.size(), begin) == 0;
        if (!drop) kept.append(err, at, end - at);
        at = end;
    }
    return kept;
}

Outcome run_with(const std::string& binary, const std::vector<std::string>& args,
                 const std::vector<std::string>& env, const std::string& cwd,
                 const Interrupt* interrupt) {
    std::vector<std::string> argv = wrapped(binary);
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envp = env;
    // The member cache of these runs, never the user's own.
    if (!names_variable(env, "XDG_CACHE_HOME") && !names_variable(env, "HOME") &&
        !names_variable(env, "COBLIB_CACHE")) {
        envp.push_back("XDG_CACHE_HOME=" + cache_home());
    }
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = getenv(name)) envp.push_back(std::string(name) + "=" + value);
    }
    // Taken only after both lists are complete, because a growing vector moves its strings.
    std::vector<char*> argv_p = pointers(argv);
    std::vector<char*> envp_p = pointers(envp);

    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        // A group of its own, so that a hung run is ended with all it started.
        setpgid(0, 0);
        // Root reads any file whatever its mode; without these two the run
        // keeps to the mode bits as a user's run does.
        prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
        // The bounding set limits what root regains at exec, so the drop takes hold in the new
        // program.
        prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        // _exit skips the static destructors, which would otherwise delete the parent's cache
        // folder from the child.
        if (chdir(cwd.c_str()) != 0) _exit(126);
        execvpe(argv_p[0], argv_p.data(), envp_p.data());
        _exit(127);
    }
    // Set on both sides of the fork, so the group exists whichever process runs first.
    setpgid(child, child);
    // With the parent's write ends left open, `drain` would never see end of file.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (interrupt != nullptr) {
        std::this_thread::sleep_for(interrupt->after);
        // The child is not yet reaped, so its pid still belongs to it even if it has already
        // ended.
        kill(child, interrupt->signal);
    }
    Outcome outcome{"", "", -1};
    drain(child, out_pipe[0], err_pipe[0], outcome);
    outcome.err = without_tolerated(outcome.err);
    int wait_status = 0;
    while (waitpid(child, &wait_status, 0) < 0) {
    }
    // A run killed at the deadline by SIGKILL (9) reports 137.
    outcome.status =
        WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    return outcome;
}

}  // namespace

Outcome run(const std::string& binary, const std::vector<std::string>& args,
            const std::vector<std::string>& env, const std::string& cwd) {
    return run_with(binary, args, env, cwd, nullptr);
}

Outcome run(const std::string& binary, const std::vector<std::string>& args,
            const std::vector<std::string>& env, const std::string& cwd,
            const Interrupt& interrupt) {
    return run_with(binary, args, env, cwd, &interrupt);
}

void pack(const std::string& library, const std::vector<std::string>& members) {
    Folder staging;
    std::vector<std::string> args{"rc", library};
    for (const std::string& member : members) {
        const std::string name = fs::path(member).filename().string();
        staging.copy(member, name);
        args.push_back(name);
    }
    // ar runs inside `staging`, so bare member names suffice, but a relative `library` would land
    // there and vanish with the folder.
    const Outcome packed = run(AR_PROGRAM, args, {}, staging.path());
    if (packed.status != 0) throw std::runtime_error("ar failed: " + packed.err);
}

// A file that can't be opened yields an empty string, not an error.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace e2e
