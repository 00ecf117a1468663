/*
 * Checks the life of a worker thread object: created suspended, started by Resume, its Execute run
 * on its own thread, then OnTerminate run on the main thread through a LoopDispatcher. A scripted
 * subclass takes the body as a function and records what ran where. The test's thread plays the
 * main thread, so it has to keep the dispatcher running until OnTerminate has been seen. Handlers
 * are set before Resume, as the worker may finish at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/LoopDispatcher.h"
#include "platform/Thread.h"

namespace {

using gs::platform::LoopDispatcher;
using gs::platform::TThread;

// A worker whose body the test supplies; it records where things ran.
class ScriptedThread : public TThread {
public:
    // The true creates the thread suspended, which the base class insists on. An empty body is
    // allowed. The variable behind destroyed must outlive the object.
    ScriptedThread(LoopDispatcher& dispatcher, std::function<void(ScriptedThread&)> body,
                   bool* destroyed = nullptr)
        : TThread(true, dispatcher), m_body(std::move(body)), m_destroyed(destroyed) {}
    ~ScriptedThread() override {
        // Execute uses m_body, so the worker must have ended before the members go away. Waiting
        // in the base destructor would be too late, as this part of the object is gone by then.
        // For a thread never started, the wait returns at once.
        WaitFor();
        if (m_destroyed) *m_destroyed = true;
    }

    using TThread::Synchronize;

    std::atomic<bool> executed{false};
    std::thread::id executeThread;

protected:
    void Execute() override {
        // Stored before executed is set, so a thread that sees the atomic flag as true can also
        // read this plain field.
        executeThread = std::this_thread::get_id();
        executed = true;
        if (m_body) m_body(*this);
    }

private:
    std::function<void(ScriptedThread&)> m_body;
    bool* m_destroyed;
};

// Plain fields are enough: the handler writes them on the main thread, which is also where the
// tests read them.
struct Observed {
    bool terminated = false;
    std::thread::id terminateThread;
    bool executedBeforeTerminate = false;
};

// The handler keeps references to both arguments. The tests declare Observed after the thread, so
// it's destroyed first, and a test must see the termination before it returns.
void WatchTermination(ScriptedThread& thread, Observed& observed) {
    thread.OnTerminate = [&thread, &observed] {
        observed.terminated = true;
        observed.terminateThread = std::this_thread::get_id();
        observed.executedBeforeTerminate = thread.executed.load();
    };
}

TEST(Thread, ExecuteRunsOnItsOwnThreadThenOnTerminateOnTheMainThread) {
    LoopDispatcher main;
    ScriptedThread thread(main, nullptr);
    Observed observed;
    WatchTermination(thread, observed);
    thread.Resume();
    thread.Resume();  // a second start changes nothing
    main.RunUntil([&] { return observed.terminated; });
    thread.WaitFor();

    EXPECT_TRUE(thread.executed);
    EXPECT_NE(thread.executeThread, std::this_thread::get_id());
    EXPECT_EQ(observed.terminateThread, std::this_thread::get_id());
    EXPECT_TRUE(observed.executedBeforeTerminate);
    EXPECT_TRUE(thread.Finished());
}

TEST(Thread, SynchronizeRunsOnTheMainThreadAndWaitsForIt) {
    LoopDispatcher main;
    std::vector<std::string> order;  // touched only on the main thread
    std::vector<std::thread::id> callThreads;
    ScriptedThread thread(main, [&](ScriptedThread& self) {
        for (int i = 0; i < 3; ++i) {
            int seen = -1;
            self.Synchronize([&, i] {
                callThreads.push_back(std::this_thread::get_id());
                order.push_back("call " + std::to_string(i));
                // Written on the main thread and read on the worker without a lock. That works
                // because Synchronize returns only after the call has run.
                seen = i;
            });
            // Synchronize has returned, so the call has already run.
            if (seen != i) throw std::logic_error("Synchronize returned early");
        }
    });
    Observed observed;
    WatchTermination(thread, observed);
    // The capture copies the handler set by WatchTermination before the assignment replaces it.
    // The entry is added before inner() sets the flag that ends the loop.
    thread.OnTerminate = [&, inner = thread.OnTerminate] {
        order.push_back("terminate");
        inner();
    };
    thread.Resume();
    main.RunUntil([&] { return observed.terminated; });
    thread.WaitFor();

    EXPECT_EQ(order, (std::vector<std::string>{"call 0", "call 1", "call 2", "terminate"}));
    for (auto id : callThreads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(Thread, SynchronizeHandsAnExceptionBackToTheWorker) {
    LoopDispatcher main;
    std::atomic<bool> caught{false};
    ScriptedThread thread(main, [&](ScriptedThread& self) {
        try {
            self.Synchronize([] { throw std::runtime_error("from the main thread"); });
        } catch (const std::runtime_error&) {
            caught = true;
        }
    });
    Observed observed;
    WatchTermination(thread, observed);
    thread.Resume();
    main.RunUntil([&] { return observed.terminated; });
    EXPECT_TRUE(caught);
}

TEST(Thread, TerminateBeforeResumeSkipsExecuteButNotOnTerminate) {
    LoopDispatcher main;
    ScriptedThread thread(main, nullptr);
    Observed observed;
    WatchTermination(thread, observed);
    thread.Terminate();
    thread.Resume();
    main.RunUntil([&] { return observed.terminated; });
    thread.WaitFor();
    // Execute was skipped, yet the handler ran and the thread counts as finished, so a caller
    // waiting for OnTerminate isn't left hanging.
    EXPECT_FALSE(thread.executed);
    EXPECT_TRUE(thread.Terminated());
    EXPECT_TRUE(thread.Finished());
}

TEST(Thread, TerminateIsSeenByARunningExecute) {
    LoopDispatcher main;
    std::atomic<bool> running{false};
    ScriptedThread thread(main, [&](ScriptedThread& self) {
        running = true;
        while (!self.Terminated()) std::this_thread::yield();
    });
    Observed observed;
    WatchTermination(thread, observed);
    thread.Resume();
    // Without this wait, Terminate could arrive before Execute starts and skip it, which is the
    // previous test's case, and the last check would fail.
    main.RunUntil([&] { return running.load(); });
    thread.Terminate();
    main.RunUntil([&] { return observed.terminated; });
    EXPECT_TRUE(observed.executedBeforeTerminate);
}

TEST(Thread, AnExceptionEscapingExecuteStillEndsWithOnTerminate) {
    LoopDispatcher main;
    ScriptedThread thread(main, [](ScriptedThread&) { throw std::runtime_error("boom"); });
    Observed observed;
    WatchTermination(thread, observed);
    thread.Resume();
    main.RunUntil([&] { return observed.terminated; });
    thread.WaitFor();
    // True although the body threw, because executed is set before the body is called.
    EXPECT_TRUE(thread.executed);
    EXPECT_TRUE(thread.Finished());
}

TEST(Thread, FreeOnTerminateDeletesTheObjectOnTheMainThreadAfterOnTerminate) {
    LoopDispatcher main;
    bool destroyed = false;
    // Starts as true so that the final check also fails if OnTerminate never ran.
    bool destroyedBeforeTerminate = true;
    // Not deleted here: with FreeOnTerminate set, the object deletes itself. The pointer must not
    // be used after Resume, and the loop watches the local flag instead.
    auto* thread = new ScriptedThread(main, nullptr, &destroyed);
    thread->OnTerminate = [&] { destroyedBeforeTerminate = destroyed; };
    thread->FreeOnTerminate = true;
    thread->Resume();
    main.RunUntil([&] { return destroyed; });
    EXPECT_FALSE(destroyedBeforeTerminate);
}

TEST(Thread, DestroyingANeverStartedThreadRunsNothing) {
    LoopDispatcher main;
    bool terminated = false;
    {
        ScriptedThread thread(main, nullptr);
        thread.OnTerminate = [&] { terminated = true; };
    }
    // Nothing was queued either, so no late call can reach the object that is already gone.
    EXPECT_FALSE(main.ProcessPending(std::chrono::milliseconds(0)));
    EXPECT_FALSE(terminated);
}

TEST(Thread, MustBeCreatedSuspended) {
    class Immediate : public TThread {
    public:
        // Passing false asks for a thread that starts at once. The constructor has to refuse,
        // since a worker running that early could call Execute before the subclass is built.
        explicit Immediate(LoopDispatcher& d) : TThread(false, d) {}

    protected:
        void Execute() override {}
    };
    LoopDispatcher main;
    EXPECT_THROW(Immediate{main}, std::invalid_argument);
}

// Checks that a priority set before the start doesn't keep the thread from running to its end. The
// priority itself isn't measured.
TEST(Thread, LowerPriorityStillRuns) {
    LoopDispatcher main;
    ScriptedThread thread(main, nullptr);
    Observed observed;
    WatchTermination(thread, observed);
    thread.SetPriority(gs::platform::ThreadPriority::Lower);
    thread.Resume();
    main.RunUntil([&] { return observed.terminated; });
    EXPECT_TRUE(thread.executed);
}

}  // namespace
