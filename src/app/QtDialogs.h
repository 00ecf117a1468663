#pragma once
// Message boxes and the open-file dialog with Qt. Main thread only.

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <string>

#include "Dialogs.h"

class QFileDialog;

namespace gs::app {

class QtDialogs : public app::Dialogs {
public:
    // `plainCaption` is the caption of every plain box: the application's title.
    explicit QtDialogs(std::string plainCaption) : m_strPlainCaption(std::move(plainCaption)) {}

    void ShowMessage(const std::string& text) override;
    void ShowMessageBox(const std::string& text, const std::string& caption,
                        app::IconKind icon) override;
    // The default button is No: both questions guard a change to the user's file.
    bool ShowMessageWithAction(const std::string& text, const std::string& caption,
                               app::IconKind icon, const std::string& action) override;
    bool Confirm(const std::string& text, const std::string& caption, app::IconKind icon) override;
    std::string ChooseFile(const std::string& filter) override;
    std::string ChooseFileIn(const std::string& filter, const std::string& folder) override;

    // The window the boxes belong to (centred on it, modal to it).
    void SetParent(QWidget* parent) { m_parent = parent; }

private:
    std::string m_strPlainCaption;
    QPointer<QWidget> m_parent;
};

// "Description|*.ext;*.ext2|..." as Qt's name filters, "Description (*.ext *.ext2)".
QStringList QtNameFilters(const std::string& filter);

// The open-file dialog as ChooseFile shows it; patterns match in any letter case.
std::unique_ptr<QFileDialog> CreateOpenFileDialog(const std::string& filter, QWidget* parent);

}  // namespace gs::app
