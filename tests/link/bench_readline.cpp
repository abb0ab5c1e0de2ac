// ReadLine must not slow down with what is buffered: the cost of taking one
// line is measured with 100, 1,000 and 10,000 lines waiting.
#include "link/controller_link.h"
#include "support/fd_pair.h"

#include <QtTest>

#include <sys/socket.h>
#include <unistd.h>

class BenchReadLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readLine_data();
    void readLine();
};

void BenchReadLine::readLine_data() {
    QTest::addColumn<int>("lines");
    QTest::newRow("100 lines") << 100;
    QTest::newRow("1000 lines") << 1000;
    QTest::newRow("10000 lines") << 10000;
}

void BenchReadLine::readLine() {
    QFETCH(int, lines);
    int fds[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    const int size = 4 << 20;
    ::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    ::setsockopt(fds[0], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);

    QByteArray text;
    for (int i = 0; i < lines; ++i)
        text += "TS:AB " + QByteArray::number(1000 + i) + "\n";
    QVERIFY(WriteAll(fds[1], text));

    ControllerLink link;
    link.UseTCP = true;
    link.LinkSocket = fds[0];
    // A call that finds a whole line buffered only cuts it; the OS is read
    // only when none is.
    QCOMPARE(link.ReadLine(), QByteArray("TS:AB 1000"));
    int taken = 1;
    QElapsedTimer timer;
    timer.start();
    QBENCHMARK_ONCE {
        while (!link.ReadLine().isEmpty())
            ++taken;
    }
    const qint64 ns = timer.nsecsElapsed();
    QCOMPARE(taken, lines);
    qInfo("%d lines buffered: %.1f ns per line", lines, double(ns) / double(lines - 1));
    ::close(fds[1]);
}

QTEST_GUILESS_MAIN(BenchReadLine)
#include "bench_readline.moc"
