// The real conversion, driven the way the window and the command line drive it.

#include <chrono>
#include <memory>
#include <string>

#include "Methods.h"
#include "conversion/ConvertThread.h"
#include "conversion/Preparation.h"
#include "platform/LoopDispatcher.h"

namespace gs::bench {

namespace {

// Controls that keep what a window would show, as cheaply as a window could.
class Bar : public platform::ProgressBarControl {
public:
    int Maximum() const override { return m_maximum; }
    void SetMaximum(int maximum) override { m_maximum = maximum; }
    int Position() const override { return m_position; }
    void SetPosition(int position) override { m_position = position; }
    void Repaint() override { ++repaints; }
    int64_t repaints = 0;

private:
    int m_maximum = 100;
    int m_position = 0;
};

class Label : public platform::LabelControl {
public:
    std::string Caption() const override { return m_caption; }
    void SetCaption(const std::string& caption) override { m_caption = caption; }

private:
    std::string m_caption;
};

class Lines : public platform::LineListControl {
public:
    void AppendLine(const std::string& line) override {
        last = line;
        ++count;
    }
    void Repaint() override {}
    std::string last;
    int64_t count = 0;
};

class Messages : public platform::Dialogs {
public:
    void ShowMessage(const std::string& text) override { last = text; }
    void ShowMessageBox(const std::string& text, const std::string&, platform::IconKind) override {
        last = text;
    }
    bool Confirm(const std::string&, const std::string&, platform::IconKind) override {
        return true;
    }
    std::string ChooseFile(const std::string&) override { return {}; }
    std::string last;
};

}  // namespace

Timing ConvertWithThread(const std::string& path, int32_t unitCode) {
    Timing timing;
    auto database = std::make_shared<CQelDatabase_SQLite>(gs::kDatabaseObjectName);
    if (!database->Open(path.c_str())) {
        SetError(timing, "cannot open " + path);
        return timing;
    }
    const int32_t total = gs::CountRows(database->GetHandle(), nullptr).total;

    // This thread is the window: every hand-over of the worker runs here.
    platform::LoopDispatcher window;
    Bar bar;
    Label counter;
    Label timeLeft;
    Lines lines;
    Messages messages;
    auto worker = std::make_unique<ConvertThread>(true, database, total, unitCode, window);
    worker->ProgressBar = &bar;
    worker->CounterLabel = &counter;
    worker->TimeLeftLabel = &timeLeft;
    worker->ActionMemo = &lines;
    worker->MessageBoxes = &messages;
    bool ended = false;
    worker->OnTerminate = [&ended] { ended = true; };

    const Stopwatch stopwatch;
    worker->Resume();
    window.RunUntil([&ended] { return ended; }, std::chrono::milliseconds(5));
    stopwatch.Stop(timing);
    worker->WaitFor();

    timing.rows = worker->RowsDone();
    timing.sqlitePeak = SqlitePeakBytes();
    if (worker->Outcome() != ConversionOutcome::Completed) {
        SetError(timing, "conversion did not complete: " + worker->FailureReason() + " " +
                             messages.last + " / " + lines.last);
        return timing;
    }
    if (timing.rows != total) {
        SetError(timing, "visited " + std::to_string(timing.rows) + " of " + std::to_string(total) +
                             " rows");
        return timing;
    }
    timing.ok = true;
    return timing;
}

}  // namespace gs::bench
