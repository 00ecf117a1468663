#pragma once
// The hourglass while the window is busy, put back however the work ends.

#include <QGuiApplication>
#include <QWidget>

namespace app {

// The whole application's cursor (the screen's).
class ScreenHourglass {
public:
    ScreenHourglass() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~ScreenHourglass() { QGuiApplication::restoreOverrideCursor(); }
    ScreenHourglass(const ScreenHourglass&) = delete;
    ScreenHourglass& operator=(const ScreenHourglass&) = delete;
};

// One window's own cursor.
class WindowHourglass {
public:
    explicit WindowHourglass(QWidget& window) : m_window(window) { m_window.setCursor(Qt::WaitCursor); }
    ~WindowHourglass() { m_window.unsetCursor(); }
    WindowHourglass(const WindowHourglass&) = delete;
    WindowHourglass& operator=(const WindowHourglass&) = delete;

private:
    QWidget& m_window;
};

}  // namespace app
