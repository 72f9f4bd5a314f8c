// Captures what the process writes to standard error (fd 2) while it lives.
#pragma once

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace Veltrane::Testing {

class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        char path[] = "/tmp/veltrane-stderr-XXXXXX";
        fd_ = mkstemp(path);
        if (fd_ >= 0) unlink(path);
        saved_ = dup(2);
        if (fd_ >= 0) dup2(fd_, 2);
    }
    ~StderrCapture() { Restore(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Stops capturing and returns everything written so far.
    std::string Finish() {
        Restore();
        std::string text;
        if (fd_ < 0) return text;
        lseek(fd_, 0, SEEK_SET);
        char buffer[4096];
        ssize_t n;
        while ((n = read(fd_, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
        close(fd_);
        fd_ = -1;
        return text;
    }

private:
    void Restore() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, 2);
            close(saved_);
            saved_ = -1;
        }
    }

    int fd_ = -1;
    int saved_ = -1;
};

}  // namespace Veltrane::Testing
