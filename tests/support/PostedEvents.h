#pragma once

#include <QObject>
#include <QtTest>

// True once every event posted to this thread before the call has been handled: a call
// queued now comes after them. What a window starts "at once" from an event it was sent
// (a zero timer, a queued call) has then either happened or was never started, and a
// check that it did not happen no longer depends on how long the test waited.
[[nodiscard]] inline bool postedEventsHandled(int timeoutMs = 10000) {
    QObject marker;
    bool reached = false;
    QMetaObject::invokeMethod(
        &marker, [&reached] { reached = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&reached] { return reached; }, timeoutMs);
}
