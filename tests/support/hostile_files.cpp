/*
 * Builds the hostile inputs declared beside it, a named pipe and a sparse file, and the two guards
 * that bound a reader of them: a thread that frees a reader stuck opening the pipe, and a lowered
 * soft limit on address space. HostileLoadExcess holds both guards as locals around Measure, so
 * they cover the whole load and are lifted as it returns. FifoRelease's thread and its destructor
 * share stop_ under one mutex, and the destructor joins the thread before the members go.
 */
#include "support/hostile_files.h"

#include "support/test_helpers.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// Set under AddressSanitizer, whether the compiler reports it by macro or by __has_feature;
// AddressSpaceCap then sets no limit at all.
#define VANTREL_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTREL_TEST_SANITIZED 1
#endif
#endif

bool MakeFifo(const QString& Path) {
    return ::mkfifo(QFile::encodeName(Path).constData(), 0600) == 0;
}

bool MakeSparseFile(const QString& Path, qint64 Bytes) {
    QFile file(Path);
    // resize extends the new file to Bytes without writing any content, so no data blocks are
    // written.
    return file.open(QIODevice::WriteOnly) && file.resize(Bytes);
}

FifoRelease::FifoRelease(const QString& Path, int AfterMs) {
    const QByteArray path = QFile::encodeName(Path);
    // lstat does not follow a symbolic link, so only a pipe at Path itself starts the thread; with
    // no thread, released() stays false.
    struct stat st {};
    // Anything else is never opened for writing.
    if (::lstat(path.constData(), &st) == 0 && S_ISFIFO(st.st_mode))
        thread_ = std::thread(&FifoRelease::Run, this, path, AfterMs);
}

FifoRelease::~FifoRelease() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    done_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void FifoRelease::Run(const QByteArray& path, int afterMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    // True when the destructor set stop_ within afterMs, as when the load ends before the 3000 ms
    // HostileLoadExcess gives; then no open is ever tried.
    if (done_.wait_for(lock, std::chrono::milliseconds(afterMs), [this] { return stop_; }))
        return;
    // Opening the write end without blocking succeeds only while a reader
    // holds the pipe open, as a reader blocked in its open does.
    while (!stop_) {
        // Tried again every 10 ms, even after a success, so a reader that opens the pipe once more
        // is let go too.
        const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            released_ = true;
        }
        done_.wait_for(lock, std::chrono::milliseconds(10), [this] { return stop_; });
    }
}

AddressSpaceCap::AddressSpaceCap(qint64 Bytes) {
#if !defined(VANTREL_TEST_SANITIZED)
    // The VmSize line is in kB: "VmSize:  200000 kB" gives 204800000 bytes.
    QFile status(QStringLiteral("/proc/self/status"));
    qint64 used = -1;
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmSize:"))
                used = line.mid(7).trimmed().split(' ').first().toLongLong() * 1024;
    // If the size or the limit cannot be read, set_ stays false and the destructor leaves the
    // limit alone.
    if (used < 0 || ::getrlimit(RLIMIT_AS, &previous_) != 0)
        return;
    rlimit cap = previous_;
    const rlim_t wanted = rlim_t(used + Bytes);
    // The limit is only ever lowered: with 300 MB in use and Bytes of 1 GiB, a soft limit already
    // at 1 GB is kept.
    if (cap.rlim_cur != RLIM_INFINITY && cap.rlim_cur <= wanted)
        return;
    cap.rlim_cur = wanted;
    // Only the soft limit changes; the hard limit is copied from previous_, so putting the old one
    // back needs no privilege.
    set_ = ::setrlimit(RLIMIT_AS, &cap) == 0;
#else
    Q_UNUSED(Bytes);
#endif
}

AddressSpaceCap::~AddressSpaceCap() {
    if (set_)
        ::setrlimit(RLIMIT_AS, &previous_);
}

QString HostileLoadExcess(const QString& Path, const std::function<void()>& Load) {
    // Destroyed in reverse order: the cap is lifted first, then the release thread is stopped and
    // joined.
    const FifoRelease release(Path, 3000);
    const AddressSpaceCap cap(1024LL * 1024 * 1024);
    const Cost cost = Measure(Load);
    qInfo("%lld ms, resident memory peak %+.1f MB", cost.ms, double(cost.peakGrowth) / 1e6);
    // Both must hold: 1500 ms with 60 MB more returns the text.
    if (cost.ms < 2000 && cost.peakGrowth < 50'000'000)
        return {};
    return QStringLiteral("%1 ms, resident memory peak %2 bytes more")
        .arg(cost.ms)
        .arg(cost.peakGrowth);
}
