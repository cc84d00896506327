// The benchmarks' wait: runs a nested event loop until pred() holds, trying
// it whenever the loop wakes up or is about to sleep, so that the wait ends
// with the event that made it true rather than at the next tick of a polling
// sleep. No timer drives it; the timeout only bounds it.
#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>

namespace zumbel::bench {

template<typename Pred>
bool waitForEvent(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    if (pred())
        return true;
    QEventLoop loop;
    bool met = false;
    const auto check = [&] {
        if (!met && pred()) {
            met = true;
            loop.quit();
        }
    };
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &loop, check);
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &loop, check);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(timeout);
    loop.exec();
    // What the awaited work deleted later is gone before the next step.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return met || pred();
}

} // namespace zumbel::bench
