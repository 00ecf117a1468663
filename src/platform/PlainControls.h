#pragma once
// Controls that only keep what they are given, for running the worker without
// a screen (benchmarks, fuzzing). The worker treats them as it treats the window's.

#include <string>
#include <vector>

#include "Controls.h"
#include "Dialogs.h"

namespace gs::platform {

class PlainProgressBar : public ProgressBarControl {
public:
    int Maximum() const override { return m_maximum; }
    void SetMaximum(int maximum) override { m_maximum = maximum; }
    int Position() const override { return m_position; }
    void SetPosition(int position) override { m_position = position; }
    void Repaint() override {}

private:
    int m_maximum = 100;
    int m_position = 0;
};

class PlainLabel : public LabelControl {
public:
    std::string Caption() const override { return m_caption; }
    void SetCaption(const std::string& caption) override { m_caption = caption; }

private:
    std::string m_caption;
};

class PlainLines : public LineListControl {
public:
    void AppendLine(const std::string& line) override { lines.push_back(line); }
    void Repaint() override {}
    std::vector<std::string> lines;
};

// Keeps every message and answers every question with Yes.
class AcceptingDialogs : public Dialogs {
public:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void ShowMessageBox(const std::string& text, const std::string&, IconKind) override {
        messages.push_back(text);
    }
    bool Confirm(const std::string&, const std::string&, IconKind) override { return true; }
    std::string ChooseFile(const std::string&) override { return {}; }
    std::vector<std::string> messages;
};

}  // namespace gs::platform
