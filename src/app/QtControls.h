#pragma once
// What the window's progress widgets need beyond Qt's own. Main thread only.

#include <cstdint>
#include <string>

class QLabel;
class QPlainTextEdit;
class QProgressBar;

namespace gs::app {

// A count with the user's locale's digit grouping ("99,088", "99.088").
std::string Grouped(int64_t value);

class QtProgressBar {
public:
    explicit QtProgressBar(QProgressBar& bar);
    int Maximum() const { return m_maximum; }
    void SetMaximum(int maximum);
    int Position() const;
    void SetPosition(int position);

private:
    QProgressBar& m_bar;
    // Qt shows a range of 0..0 as a busy animation, so an empty total keeps
    // the bar at 0..1 and the logical maximum lives here.
    int m_maximum;
};

class QtLabel {
public:
    // `hiddenPrefix`: a leading text the window already shows beside the
    // label; it is dropped from what the label displays.
    explicit QtLabel(QLabel& label, std::string hiddenPrefix = {})
        : m_label(label), m_strHiddenPrefix(std::move(hiddenPrefix)) {}
    std::string Caption() const { return m_strCaption; }
    void SetCaption(const std::string& caption);

private:
    QLabel& m_label;
    std::string m_strHiddenPrefix;
    std::string m_strCaption;
};

class QtLineList {
public:
    explicit QtLineList(QPlainTextEdit& edit) : m_edit(edit) {}
    void AppendLine(const std::string& line);

private:
    QPlainTextEdit& m_edit;
};

}  // namespace gs::app
