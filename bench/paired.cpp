// Runs commands in interleaved rounds (A B C, A B C, ...) so that drift in
// the machine's load falls on all of them alike, and prints for each its
// median wall time, its peak resident memory, and the median of its per-round
// ratio to the first command.
//
//   paired RUNS WARMUP 'label: program arg...' ...

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Command {
    std::string label;
    std::vector<std::string> argv;
    std::vector<double> ms;
    std::vector<double> ratio;
    long peak_kb = 0;
};

Command parse(const std::string& text) {
    Command c;
    const size_t colon = text.find(": ");
    c.label = text.substr(0, colon);
    std::istringstream words(text.substr(colon + 2));
    for (std::string w; words >> w;) c.argv.push_back(w);
    return c;
}

// One run with output to /dev/null; wall time in ms, peak RSS in KB.
double run(const Command& c, long& peak_kb) {
    std::vector<char*> argv;
    for (const auto& a : c.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot run %s\n", argv[0]);
        std::exit(2);
    }
    int status;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s ended with status %d\n", c.label.c_str(), status);
        std::exit(2);
    }
    peak_kb = usage.ru_maxrss;
    return ms;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: paired RUNS WARMUP 'label: program arg...' ...\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    const int warmup = std::atoi(argv[2]);
    std::vector<Command> commands;
    for (int i = 3; i < argc; ++i) commands.push_back(parse(argv[i]));

    for (int round = 0; round < warmup + runs; ++round) {
        std::vector<double> times;
        for (auto& c : commands) {
            long kb = 0;
            times.push_back(run(c, kb));
            c.peak_kb = std::max(c.peak_kb, kb);
        }
        if (round < warmup) continue;
        for (size_t i = 0; i < commands.size(); ++i) {
            commands[i].ms.push_back(times[i]);
            commands[i].ratio.push_back(times[i] / times[0]);
        }
    }
    std::printf("| %-34s | median ms | ratio to first | peak RSS KB |\n", "command");
    std::printf("|%s|-----------|----------------|-------------|\n", std::string(36, '-').c_str());
    for (const auto& c : commands)
        std::printf("| %-34s | %9.3f | %14.3f | %11ld |\n", c.label.c_str(), median(c.ms),
                    median(c.ratio), c.peak_kb);
    return 0;
}
