#include "QtControls.h"

#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTextCursor>

#include <algorithm>

namespace gs::app {

std::string Grouped(int64_t value) {
    return QLocale().toString(static_cast<qlonglong>(value)).toStdString();
}

QtProgressBar::QtProgressBar(QProgressBar& bar) : m_bar(bar), m_maximum(bar.maximum()) {}

void QtProgressBar::SetMaximum(int maximum) {
    m_maximum = maximum;
    m_bar.setMaximum(std::max(maximum, 1));
}

int QtProgressBar::Position() const {
    return m_bar.value();
}

void QtProgressBar::SetPosition(int position) {
    m_bar.setValue(position);
}

void QtLabel::SetCaption(const std::string& caption) {
    m_strCaption = caption;
    std::string shown = caption;
    if (!m_strHiddenPrefix.empty() && shown.starts_with(m_strHiddenPrefix))
        shown.erase(0, m_strHiddenPrefix.size());
    m_label.setText(QString::fromStdString(shown));
}

void QtLineList::AppendLine(const std::string& line) {
    m_edit.appendPlainText(QString::fromStdString(line));
    // The newest line is the one that matters ("Canceling changes."), so the
    // list follows it even when it is not shown yet or was scrolled up.
    m_edit.moveCursor(QTextCursor::End);
    m_edit.ensureCursorVisible();
    // At some widths the cursor's line shows with the list a step short of its end.
    QScrollBar* bar = m_edit.verticalScrollBar();
    bar->setValue(bar->maximum());
}

}  // namespace gs::app
