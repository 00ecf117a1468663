#pragma once
// The conversion on a worker thread: it runs one Converter and hands what the
// conversion says over to the window's controls on the main thread.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "Converter.h"
#include "database/QelDatabase.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Thread.h"

class ConvertThread : public gs::platform::TThread, private gs::ConversionObserver {
public:
    // The worker shares the database object with its creator, so it stays alive
    // however the window moves on. `dispatcher` is the main thread.
    ConvertThread(bool createSuspended, std::shared_ptr<CaQelDatabase> database, int32_t totalRows,
                  gs::Unit unit, gs::platform::Dispatcher& dispatcher);
    ~ConvertThread() override;

    // Controls the worker reports into; any may be null. Not owned; they must
    // outlive the thread. Touched only on the main thread.
    gs::platform::ProgressBarControl* ProgressBar = nullptr;
    gs::platform::LabelControl* TimeLeftLabel = nullptr;
    gs::platform::LabelControl* CounterLabel = nullptr;
    gs::platform::LineListControl* ActionMemo = nullptr;
    // Where engine-error messages go (a modal box in the window); may be null.
    gs::platform::Dialogs* MessageBoxes = nullptr;

    // The least time between two progress hand-overs to the main thread. The
    // last row of each pass is always handed over. Zero hands over every row.
    std::chrono::milliseconds ProgressInterval{50};
    // Runs on the worker inside the transaction just before COMMIT; a reason
    // it gives fails the conversion, rolled back (see gs::BeforeCommitCheck).
    gs::BeforeCommitCheck BeforeCommit;

    // Read after OnTerminate has run.
    ConversionOutcome Outcome() const { return m_converter.Outcome(); }
    const std::string& FailureReason() const { return m_converter.FailureReason(); }
    FailureKind Failure() const { return m_converter.Failure(); }
    // True from the moment the worker has taken a stop request (Terminate) as
    // its decision to roll back: from then on nothing is committed. A stop
    // that comes while the commit is already writing is never taken.
    bool StopAccepted() const { return m_converter.StopAccepted(); }
    gs::Unit StoredUnit() const { return m_converter.StoredUnit(); }
    int32_t RowsDone() const { return m_converter.RowsDone(); }

    // "Estimated time left: " and the estimate, as shown beside the progress bar.
    static std::string TimeLeftText(int32_t position, int32_t maximum, double startTime,
                                    double now);

protected:
    // Runs the conversion; see gs::Converter::Run.
    void Execute() override;

private:
    class StopOnTerminate;

    // The converter's words, each handed to the main thread and waited for.
    void Progress(const gs::ConversionProgress& progress) override;
    void StatusLine(const std::string& text) override;
    void EngineError(const std::string& text) override;
    bool StopRequested() const override { return Terminated(); }

    void ApplyProgress();

    std::shared_ptr<CaQelDatabase> m_pDatabase;
    int32_t m_nTotalRows;
    gs::Converter m_converter;
    // The last progress handed over, for the main thread to apply.
    gs::ConversionProgress m_progress;
    std::string m_strCounterText;
};
