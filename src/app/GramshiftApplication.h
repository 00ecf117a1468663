#pragma once
// The application object, with the last-resort box for anything thrown into
// the event loop: the user sees it, and the program goes on.

#include <QApplication>

#include <exception>

namespace gs::app {

class GramshiftApplication : public QApplication {
public:
    GramshiftApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

private:
    void UseRealFontFamily();
};

// Shows an exception that escaped everything else; null for a thrown non-exception.
void ShowEscapedException(const std::exception* failure);

}  // namespace gs::app
