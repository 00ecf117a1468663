#pragma once
// Runs a real ConvertThread against a database file with recording controls,
// the way a front end does, and checks that every control is touched on the
// main thread only.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "conversion/ConvertThread.h"
#include "platform/LoopDispatcher.h"

namespace testsupport {

struct ThreadCheck {
    gs::platform::LoopDispatcher* dispatcher = nullptr;
    std::atomic<int> offMainThread{0};
    void Touch() {
        if (!dispatcher->IsMainThread()) ++offMainThread;
    }
};

class RecordingBar : public gs::platform::ProgressBarControl {
public:
    explicit RecordingBar(ThreadCheck& check) : m_check(check) {}
    int Maximum() const override { return maximum; }
    void SetMaximum(int value) override {
        m_check.Touch();
        maximum = value;
    }
    int Position() const override { return position; }
    void SetPosition(int value) override {
        m_check.Touch();
        position = value;
        positionExceededMaximum |= value > maximum;
        if (onPosition) onPosition(value);
    }
    void Repaint() override { m_check.Touch(); }

    int maximum = 100;
    int position = 0;
    bool positionExceededMaximum = false;
    std::function<void(int)> onPosition;

private:
    ThreadCheck& m_check;
};

class RecordingLabel : public gs::platform::LabelControl {
public:
    explicit RecordingLabel(ThreadCheck& check) : m_check(check) {}
    std::string Caption() const override { return caption; }
    void SetCaption(const std::string& text) override {
        m_check.Touch();
        caption = text;
    }
    std::string caption;

private:
    ThreadCheck& m_check;
};

class RecordingLines : public gs::platform::LineListControl {
public:
    explicit RecordingLines(ThreadCheck& check) : m_check(check) {}
    void AppendLine(const std::string& line) override {
        m_check.Touch();
        lines.push_back(line);
        if (counter) countersAtLines.push_back(counter->caption);
        if (onLine) onLine(line);
    }
    void Repaint() override { m_check.Touch(); }
    std::vector<std::string> lines;
    // When set, what this label showed as each line appeared.
    const RecordingLabel* counter = nullptr;
    std::vector<std::string> countersAtLines;
    std::function<void(const std::string&)> onLine;

private:
    ThreadCheck& m_check;
};

class RecordingDialogs : public gs::platform::Dialogs {
public:
    explicit RecordingDialogs(ThreadCheck& check) : m_check(check) {}
    void ShowMessage(const std::string& text) override {
        m_check.Touch();
        messages.push_back(text);
    }
    void ShowMessageBox(const std::string& text, const std::string&,
                        gs::platform::IconKind) override {
        ShowMessage(text);
    }
    bool Confirm(const std::string&, const std::string&, gs::platform::IconKind) override {
        m_check.Touch();
        return true;
    }
    std::string ChooseFile(const std::string&) override { return {}; }
    std::vector<std::string> messages;

private:
    ThreadCheck& m_check;
};

struct RunResult {
    ConversionOutcome outcome = ConversionOutcome::NotRun;
    std::string failureReason;
    int32_t rowsDone = 0;
    std::vector<std::string> lines;
    std::vector<std::string> countersAtLines;  // the row counter as each line appeared
    std::vector<std::string> messages;
    std::string counter;
    std::string timeLeft;
    int offMainThread = 0;
    FailureKind failure = FailureKind::Engine;
    // The worker's connection still held a transaction after the worker ended:
    // its lock would keep every other program out until the object goes.
    bool leftInTransaction = false;
};

struct RunOptions {
    gs::Unit unit = gs::Unit::Kilograms;
    int32_t totalRows = -1;  // -1: count them as the window does
    int32_t abortAfterRows =
        -1;  // raise Terminate once this many rows are done (0: at the first line)
    bool terminateBeforeStart = false;
    std::string abortAtLine{};  // raise Terminate as this action line is shown
    // Zero hands every row over; the window uses 50 ms.
    std::chrono::milliseconds progressInterval{0};
    // How long the database object waits for another connection's lock.
    std::chrono::milliseconds lockWait = gs::kDefaultLockWait;
    // Called on the main thread with every action line, as it is shown.
    std::function<void(const std::string&)> onLine{};
    // Refuses the passes' one-statement form, so every pass runs row by row.
    bool rowByRow = false;
    // Runs inside the transaction just before COMMIT.
    gs::BeforeCommitCheck beforeCommit{};
};

// Converts the database at `path` on a worker thread and returns what the
// front end would have seen.
RunResult RunConversion(const std::string& path, const RunOptions& options);

}  // namespace testsupport
