#pragma once
// The controls the conversion worker reports into. The engine only ever touches
// them on the main thread (through Dispatcher::Invoke).

#include <string>

namespace gs::platform {

class ProgressBarControl {
public:
    virtual ~ProgressBarControl() = default;
    virtual int Maximum() const = 0;
    virtual void SetMaximum(int maximum) = 0;
    virtual int Position() const = 0;
    virtual void SetPosition(int position) = 0;
    virtual void Repaint() = 0;
};

class LabelControl {
public:
    virtual ~LabelControl() = default;
    virtual std::string Caption() const = 0;
    virtual void SetCaption(const std::string& caption) = 0;
};

// An append-only list of lines (the window's action list).
class LineListControl {
public:
    virtual ~LineListControl() = default;
    virtual void AppendLine(const std::string& line) = 0;
    virtual void Repaint() = 0;
};

}  // namespace gs::platform
