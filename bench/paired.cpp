// Runs commands in interleaved rounds (A B C, A B C, ...) so that drift in
// the machine's load falls on all of them alike, and prints for each its
// median wall time, the median of its per-round ratio to the first command,
// its peak resident memory, its median page faults, and, from one more run
// under ptrace, the mappings it held and the mapping calls it made.
//
//   paired RUNS WARMUP 'label: [-C DIR] program arg...' ...
//
// -C DIR runs the command in DIR, as `make -C` does.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX puts it in no header

namespace {

struct Command {
    std::string label;
    std::string dir;
    std::vector<std::string> argv;
    std::vector<double> ms;
    std::vector<double> ratio;
    std::vector<double> faults;
    long peak_kb = 0;
    long mappings = 0;
    long mapping_calls = 0;
};

Command parse(const std::string& text) {
    Command c;
    const size_t colon = text.find(": ");
    c.label = text.substr(0, colon);
    std::istringstream words(text.substr(colon + 2));
    for (std::string w; words >> w;) c.argv.push_back(w);
    if (c.argv.size() > 2 && c.argv[0] == "-C") {
        c.dir = c.argv[1];
        c.argv.erase(c.argv.begin(), c.argv.begin() + 2);
    }
    return c;
}

std::vector<char*> argv_of(const Command& c) {
    std::vector<char*> argv;
    for (const auto& a : c.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

[[noreturn]] void cannot_run(const Command& c) {
    std::fprintf(stderr, "cannot run %s\n", c.argv[0].c_str());
    std::exit(2);
}

void check_status(const Command& c, int status) {
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s ended with status %d\n", c.label.c_str(), status);
        std::exit(2);
    }
}

// One run with output to /dev/null; wall time in ms, peak RSS in KB, page
// faults (minor and major).
double run(const Command& c, long& peak_kb, long& faults) {
    std::vector<char*> argv = argv_of(c);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (!c.dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, c.dir.c_str());
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) cannot_run(c);
    int status;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    check_status(c, status);
    peak_kb = usage.ru_maxrss;
    faults = usage.ru_minflt + usage.ru_majflt;
    return ms;
}

long maps_lines(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    long lines = 0;
    for (std::string line; std::getline(maps, line);) ++lines;
    return lines;
}

bool is_mapping_call(unsigned long long nr) {
    return nr == SYS_mmap || nr == SYS_munmap || nr == SYS_mprotect || nr == SYS_mremap;
}

// One more run, traced: the mappings each program image held just before it
// was replaced or ended, added up over the images (an exec starts a second
// one), and the calls that made, changed or removed mappings.
void count_mappings(Command& c) {
    std::vector<char*> argv = argv_of(c);
    const pid_t pid = fork();
    if (pid < 0) cannot_run(c);
    if (pid == 0) {
        const int out = open("/dev/null", O_WRONLY);
        dup2(out, 1);
        if (!c.dir.empty() && chdir(c.dir.c_str()) != 0) _exit(127);
        // Where tracing is not allowed, the figures are left out.
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
        raise(SIGSTOP);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) {
        c.mappings = c.mapping_calls = -1;
        return;
    }
    ptrace(PTRACE_SETOPTIONS, pid, nullptr,
           PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
    bool started = false;  // the traced child's own exec done: count from then on
    long before_exec = 0;
    int signal = 0;
    while (true) {
        ptrace(PTRACE_SYSCALL, pid, nullptr, signal);
        signal = 0;
        if (waitpid(pid, &status, 0) < 0 || WIFEXITED(status) || WIFSIGNALED(status)) break;
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXEC << 8))) {
            if (started) c.mappings += before_exec;
            started = true;
            continue;
        }
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            signal = WSTOPSIG(status) == SIGSTOP ? 0 : WSTOPSIG(status);
            continue;
        }
        __ptrace_syscall_info info{};
        ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info);
        if (!started || info.op != PTRACE_SYSCALL_INFO_ENTRY) continue;
        const unsigned long long nr = info.entry.nr;
        if (is_mapping_call(nr)) ++c.mapping_calls;
        if (nr == SYS_execve || nr == SYS_execveat) before_exec = maps_lines(pid);
        if (nr == SYS_exit_group || nr == SYS_exit) c.mappings += maps_lines(pid);
    }
    check_status(c, status);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: paired RUNS WARMUP 'label: [-C DIR] program arg...' ...\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    const int warmup = std::atoi(argv[2]);
    std::vector<Command> commands;
    for (int i = 3; i < argc; ++i) commands.push_back(parse(argv[i]));

    for (int round = 0; round < warmup + runs; ++round) {
        std::vector<double> times;
        std::vector<long> faults;
        for (auto& c : commands) {
            long kb = 0, f = 0;
            times.push_back(run(c, kb, f));
            faults.push_back(f);
            c.peak_kb = std::max(c.peak_kb, kb);
        }
        if (round < warmup) continue;
        for (size_t i = 0; i < commands.size(); ++i) {
            commands[i].ms.push_back(times[i]);
            commands[i].ratio.push_back(times[i] / times[0]);
            commands[i].faults.push_back(static_cast<double>(faults[i]));
        }
    }
    for (auto& c : commands) count_mappings(c);
    std::printf(
        "| %-34s | median ms | ratio to first | peak RSS KB | page faults | mappings | mapping "
        "calls |\n",
        "command");
    std::printf(
        "|%s|-----------|----------------|-------------|-------------|----------|---------------|"
        "\n",
        std::string(36, '-').c_str());
    for (const auto& c : commands) {
        const std::string mappings = c.mappings < 0 ? "n/a" : std::to_string(c.mappings);
        const std::string calls = c.mapping_calls < 0 ? "n/a" : std::to_string(c.mapping_calls);
        std::printf("| %-34s | %9.3f | %14.3f | %11ld | %11.0f | %8s | %13s |\n", c.label.c_str(),
                    median(c.ms), median(c.ratio), c.peak_kb, median(c.faults), mappings.c_str(),
                    calls.c_str());
    }
    return 0;
}
