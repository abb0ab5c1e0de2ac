#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <sys/resource.h>
#include <thread>

// Files that a careless reader would block on or read for ever, made in a
// test's own folder, and guards that turn such a reader's hang into a failure.

// A named pipe at Path; false when it cannot be made.
bool MakeFifo(const QString& Path);
// A file of Bytes bytes that takes no disk space.
bool MakeSparseFile(const QString& Path, qint64 Bytes);

// While held, a reader that blocks in opening the pipe at Path is let go after
// AfterMs: the write end is opened and closed, so the reader sees an empty
// file, and the test's own time and content checks fail instead of hanging.
// Does nothing when Path is no pipe.
class FifoRelease {
public:
    FifoRelease(const QString& Path, int AfterMs);
    ~FifoRelease();
    FifoRelease(const FifoRelease&) = delete;
    FifoRelease& operator=(const FifoRelease&) = delete;
    // Whether a blocked reader had to be let go.
    bool released() const { return released_; }

private:
    void Run(const QByteArray& path, int afterMs);
    std::mutex mutex_;
    std::condition_variable done_;
    bool stop_ = false;
    std::atomic<bool> released_ = false;
    std::thread thread_;
};

// While held, the process cannot take more than Bytes of address space beyond
// what it holds now: a reader that reads without end fails its allocation
// (std::bad_alloc, a failed test) before it takes the machine's memory. Does
// nothing under the sanitizers, which reserve their address space up front.
class AddressSpaceCap {
public:
    explicit AddressSpaceCap(qint64 Bytes);
    ~AddressSpaceCap();
    AddressSpaceCap(const AddressSpaceCap&) = delete;
    AddressSpaceCap& operator=(const AddressSpaceCap&) = delete;

private:
    rlimit previous_{};
    bool set_ = false;
};

// Runs Load, which reads the file at Path, behind both guards above: an empty
// text when it ended within 2 s and raised resident memory by less than 50 MB,
// else what it cost.
QString HostileLoadExcess(const QString& Path, const std::function<void()>& Load);
