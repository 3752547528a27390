#include "output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "interrupt.h"

namespace cli {

namespace {

std::runtime_error StdoutError() {
    return std::runtime_error(std::string("Cannot write to standard output: ") +
                              std::strerror(errno));
}

std::runtime_error WriteError(const std::string &path, int error) {
    return std::runtime_error("Cannot write \"" + path + "\": " + std::strerror(error));
}

// A FIFO, a device or a socket that already exists cannot be replaced by a file without
// taking it from whoever reads it: such a target is written into, as a shell's redirection
// would. Symbolic links are followed, as for a regular file.
bool WritesInPlace(const std::string &path, struct stat &info) {
    return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

int ConnectSocket(const std::string &path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        throw WriteError(path, ENAMETOOLONG);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw WriteError(path, errno);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        throw WriteError(path, error);
    }
    return fd;
}

// Opening a FIFO waits for its reader; a signal meanwhile ends the wait and the command.
int OpenInPlace(const std::string &path, const struct stat &info) {
    if (S_ISSOCK(info.st_mode))
        return ConnectSocket(path);
    for (;;) {
        if (Interrupted)
            throw InterruptedRun();
        // No O_TRUNC: a FIFO or device has nothing to cut, and O_NOCTTY keeps a terminal from
        // becoming the program's controlling terminal.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0)
            return fd;
        if (errno != EINTR)
            throw WriteError(path, errno);
    }
}

} // namespace

Sink::~Sink() {
    if (stream_ >= 0)
        ::close(stream_);
}

void Sink::Open() {
    opened_ = true;
    struct stat info {};
    if (WritesInPlace(*path_, info))
        stream_ = OpenInPlace(*path_, info);
    else
        file_.emplace(*path_);
}

void Sink::Write(std::string_view bytes) {
    if (!path_) {
        held_.append(bytes);
        return;
    }
    if (!opened_)
        Open(); // once the head is composed, so a refusal never touches the target
    if (file_) {
        file_->Write(bytes);
        return;
    }
    const char *data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        // A reader that stops reading blocks the write; a signal ends it (EINTR) and the
        // command, with what the reader already has.
        if (Interrupted)
            throw InterruptedRun();
        const ssize_t written = ::write(stream_, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw WriteError(*path_, errno);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

void Sink::Finish() {
    if (!path_) {
        if (std::fwrite(held_.data(), 1, held_.size(), stdout) != held_.size() ||
            std::fflush(stdout) != 0)
            throw StdoutError();
        return;
    }
    if (!opened_)
        Open();
    if (file_) {
        file_->Commit();
        return;
    }
    const int fd = stream_;
    stream_ = -1;
    if (::close(fd) != 0 && errno != EINTR)
        throw WriteError(*path_, errno);
}

void WriteOutput(const std::optional<std::string> &path, std::string_view bytes) {
    Sink sink(path);
    sink.Write(bytes);
    sink.Finish();
}

void PrintWarnings(const std::vector<veltrane::Warning> &warnings) {
    for (const veltrane::Warning &warning : warnings)
        std::fprintf(stderr, "veltrane-cli: warning: %s\n", warning.Message.c_str());
}

} // namespace cli
