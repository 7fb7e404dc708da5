/*
 * Records when the person last pressed a mouse button, key or touch in an active Corvane window,
 * by filtering every event in the application. isInteracting() answers from that time and the
 * injected clock, which also lets callers supply their own time.
 */
#include "app/LinkUserInteractionMonitor.hpp"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace corvane {

LinkUserInteractionMonitor::LinkUserInteractionMonitor(std::chrono::milliseconds recentWindow, Clock clock,
                                                       QObject* parent)
    : QObject(parent), recentWindow_(recentWindow), clock_(std::move(clock)) {
    // An application-wide filter sees the events of every object, not only those of windows.
    qApp->installEventFilter(this);
}

LinkUserInteractionMonitor::~LinkUserInteractionMonitor() {
    // At shutdown qApp may already be null, and then there is no filter left to remove.
    if (qApp) qApp->removeEventFilter(this);
}

bool LinkUserInteractionMonitor::isInteracting() const {
    // Example: with a 5 s window and a click at time t, the answer is true at t+4 s and false at
    // t+6 s. It is false at once whenever no application window is active.
    return QApplication::activeWindow() != nullptr && lastInput_ && clock_() - *lastInput_ <= recentWindow_;
}

bool LinkUserInteractionMonitor::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress:
        case QEvent::TouchBegin:
            // Input reaches a widget of an active Corvane window; other receivers (the
            // window handles) see the same input once more.
            if (auto* widget = qobject_cast<QWidget*>(watched);
                widget && widget->isActiveWindow() && !widget->window()->property(questionWindowProperty).toBool())
                lastInput_ = clock_();
            // Only the event's time is recorded; the event itself always continues to its
            // receiver.
            break;
        default: break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace corvane
