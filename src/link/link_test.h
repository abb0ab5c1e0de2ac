#pragma once

#include "link/controller_link.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <functional>

// What the link test does to the communications log; the log window supplies it.
struct LinkTestLog {
    std::function<void(bool on)> setKeepAllLines;
    std::function<void(bool on)> setRxOnly;
    std::function<void(bool on)> setIgnoreTrackStatus;
    std::function<void()> show;
    std::function<void()> clear;
};

// The controller link test: floods the controller with a long, fixed sequence
// of commands, reading replies between them, so that the traffic can be
// watched in the log. Nothing read is examined.
class LinkTest {
public:
    static constexpr int kShortRepeats = 100;
    static constexpr int kLongRepeats = 10000;

    LinkTest(ControllerLink& link, LinkTestLog log);

    // The whole run with the given repeat count.
    void Run(int repeatCount);

    // Handles pending GUI events once; tests count the calls.
    std::function<void()> ProcessEvents;

private:
    void Send(const QByteArray& text);
    void SendAndRead(const QByteArray& text);
    void TestPause();
    void TestSync();

    ControllerLink& link_;
    LinkTestLog log_;
    QRandomGenerator random_;
    QByteArray line_;
    bool silenced_ = false;
};
