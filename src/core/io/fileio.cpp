#include "io/fileio.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace veltrane {

namespace {

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

std::string SystemError(std::string_view action, const std::string &path, int error) {
    return std::string(action) + " " + Quoted(path) + ": " + std::strerror(error);
}

// The path a write under `path` ends up in: the end of its chain of symbolic links (also when
// that end does not exist yet), or `path` itself when it is no link or a link cannot be read.
std::string FollowLinks(const std::string &path) {
    std::string current = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        const auto size = static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255);
        std::string link(size + 1, '\0');
        const ssize_t length = ::readlink(current.c_str(), link.data(), link.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= link.size())
            return path;
        link.resize(static_cast<std::size_t>(length));
        if (link.front() != '/') {
            const std::size_t slash = current.rfind('/');
            if (slash != std::string::npos)
                link = current.substr(0, slash + 1) + link;
        }
        current = std::move(link);
    }
    throw std::runtime_error(SystemError("Cannot create", path, ELOOP));
}

} // namespace

AtomicFileWriter::AtomicFileWriter(const std::string &path) : path_(path) {
    // Saving over a symbolic link replaces the file it points to, as writing into the link
    // would; the rename below would otherwise put a plain file where the link was.
    target_ = FollowLinks(path);
    const std::size_t slash = target_.rfind('/');
    folder_ = slash == std::string::npos ? std::string(".")
              : slash == 0               ? std::string("/")
                                         : target_.substr(0, slash);
    const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    if (name.empty())
        throw std::runtime_error(SystemError("Cannot write", path, EISDIR));

    // A new file gets the usual permissions (0666 less the umask, applied by open); one that
    // is replaced keeps its own.
    struct stat existing {};
    const bool replacing = ::stat(target_.c_str(), &existing) == 0;

    // The temporary name carries the start of the file's name, no more: a name near the file
    // system's limit of 255 bytes must not fail only because its temporary twin is longer.
    const std::string stem = name.substr(0, std::min<std::size_t>(name.size(), 128));
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; fd_ < 0; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%012llx.tmp",
                      static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
        temp_ = folder_ + "/." + stem + suffix;
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && (errno != EEXIST || attempt >= 100))
            throw std::runtime_error(SystemError("Cannot create", path, errno));
    }
    if (replacing && S_ISREG(existing.st_mode))
        (void)::fchmod(fd_, existing.st_mode & 07777); // best effort: the content matters more
}

AtomicFileWriter::~AtomicFileWriter() {
    Discard();
}

void AtomicFileWriter::Discard() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temp_.empty())
        ::unlink(temp_.c_str());
    temp_.clear();
}

void AtomicFileWriter::Fail(int error) {
    Discard();
    throw std::runtime_error(SystemError("Cannot write", path_, error));
}

void AtomicFileWriter::Write(std::string_view bytes) {
    if (fd_ < 0)
        Fail(EBADF); // a failed or finished writer takes nothing more
    const char *data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd_, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

void AtomicFileWriter::Commit() {
    if (fd_ < 0)
        Fail(EBADF);
    if (::fsync(fd_) != 0)
        Fail(errno);
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0)
        Fail(errno);
    if (::rename(temp_.c_str(), target_.c_str()) != 0)
        Fail(errno);
    temp_.clear(); // renamed: nothing left to remove

    // Make the rename itself durable; a failure here leaves a complete file either way.
    const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
}

void WriteFileAtomically(const std::string &path, std::string_view bytes) {
    AtomicFileWriter writer(path);
    writer.Write(bytes);
    writer.Commit();
}

std::string ReadWholeFile(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error(SystemError("Cannot read", path, errno));
    const auto fail = [&](int error) {
        ::close(fd);
        throw std::runtime_error(SystemError("Cannot read", path, error));
    };
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        fail(errno);
    if (S_ISDIR(info.st_mode))
        fail(EISDIR);
    std::string bytes;
    if (S_ISREG(info.st_mode))
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        if (got == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

} // namespace veltrane
