#pragma once

#include <QByteArray>
#include <QList>

// The commands of a run, built from the steps as the operator's manual lists
// them, one entry per command.
inline QList<QByteArray> expectedCommands(int repeats) {
    const auto n = [](int value) { return QByteArray::number(value); };
    QList<QByteArray> c{"M1\n"};
    c += QList<QByteArray>(repeats, "!");
    c << "?LPB\n";
    for (int a = 1; a <= 127; ++a)
        c << "E" + n(a) + "\n";
    c << "?LPB\n";
    c += QList<QByteArray>(repeats, "Q");
    c << "?LPB\n";
    for (int a = 1; a <= 34; ++a) {
        c << "E" + n(a) + "\n"
          << "S1\n";
        if (a <= 23)
            c << "Q";
    }
    c << "?LPB\n";
    for (int i = 1; i <= repeats; ++i)
        c << "PA" + n(i % 2) + "\n"
          << "?TS\n"
          << "PB" + n(i % 2) + "\n"
          << "?TS\n";
    c << "?LPB\n";
    c << "E3\n"
      << "Q";
    for (int f = 0; f <= 28; ++f)
        c << "F" + n(f) + "=1\n"
          << "Q"
          << "F" + n(f) + "=0\n"
          << "Q";
    c << "M0\n"
      << "?LPB\n";
    return c;
}

// The commands between synchronisation points; the "?LPB" closes each phase.
inline QList<QList<QByteArray>> phases(const QList<QByteArray>& commands) {
    QList<QList<QByteArray>> out{{}};
    for (const QByteArray& c : commands) {
        out.last() << c;
        if (c == "?LPB\n")
            out << QList<QByteArray>{};
    }
    if (out.last().isEmpty())
        out.removeLast();
    return out;
}
