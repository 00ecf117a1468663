#pragma once
// The hourglass on the window while it is busy, put back however the work ends.

#include <QWidget>

namespace gs::app {

// One window's own cursor.
class WindowHourglass {
public:
    explicit WindowHourglass(QWidget& window) : m_window(window) {
        m_window.setCursor(Qt::WaitCursor);
    }
    ~WindowHourglass() { m_window.unsetCursor(); }
    WindowHourglass(const WindowHourglass&) = delete;
    WindowHourglass& operator=(const WindowHourglass&) = delete;

private:
    QWidget& m_window;
};

}  // namespace gs::app
