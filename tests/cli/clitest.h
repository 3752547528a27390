// Shared pieces of the command-line tests, as guitest.h is for the window's: the program is
// started from the outside as a terminal starts it, in a temporary folder of its own per test,
// with its standard output and error caught in files there.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

inline const std::string kDataDir = VELTRANE_TEST_DATA;
inline const std::string kCli = VELTRANE_CLI;

inline std::string ReadBytes(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void WriteBytes(const std::filesystem::path &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

struct Outcome {
    int Status = -1;
    int Signal = 0; // the signal that ended the program, if one did
    std::string Out, Err;
};

// A test with a temporary folder (dir_, removed afterwards) that runs the program.
class CliHarness : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "veltrane-cli-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Runs the program with `args`; standard output and error are caught in dir_'s "stdout"
    // and "stderr", and standard input is empty.
    Outcome Cli(const std::vector<std::string> &args) { return Finish(Start(args)); }

    // Starts the program without waiting for it; 0 when it cannot start.
    pid_t Start(const std::vector<std::string> &args) {
        const std::string outPath = (dir_ / "stdout").string();
        const std::string errPath = (dir_ / "stderr").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        // The signals the tests send act as they would from a terminal, also when the tests
        // themselves run with some of them ignored or blocked (nohup, a background job).
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t signals;
        sigemptyset(&signals);
        posix_spawnattr_setsigmask(&attributes, &signals);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            sigaddset(&signals, signal);
        posix_spawnattr_setsigdefault(&attributes, &signals);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        std::vector<char *> argv{const_cast<char *>(kCli.c_str())};
        for (const std::string &arg : args)
            argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int spawned =
            posix_spawn(&pid, kCli.c_str(), &actions, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << kCli;
            return 0;
        }
        return pid;
    }

    // Waits for the program started by Start.
    Outcome Finish(pid_t pid) {
        Outcome outcome;
        if (pid == 0)
            return outcome;
        int status = 0;
        waitpid(pid, &status, 0);
        outcome.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        outcome.Out = ReadBytes(dir_ / "stdout");
        outcome.Err = ReadBytes(dir_ / "stderr");
        return outcome;
    }

    std::filesystem::path dir_;
};
