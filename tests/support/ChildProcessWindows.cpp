#include <windows.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>

#include "ChildProcess.h"
#include "platform/Utf8Path.h"
#include "platform/WindowsText.h"

namespace testsupport {

namespace {

// What TerminateProcess leaves as the exit code, to tell our kill from an exit.
constexpr UINT kKilledCode = 0xDEAD0009;

// Ctrl-Break reaches only the processes of our console, so a test started
// without one (under ctest, on pipes) makes one for its children to share,
// keeping its own standard handles.
void EnsureConsole() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (GetConsoleCP() != 0) return;
        const DWORD ids[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
        HANDLE handles[3];
        for (int i = 0; i < 3; ++i) handles[i] = GetStdHandle(ids[i]);
        FreeConsole();
        if (!AllocConsole()) return;
        for (int i = 0; i < 3; ++i) SetStdHandle(ids[i], handles[i]);
    });
}

void CloseIfOpen(HANDLE& handle) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    handle = nullptr;
}

// Our end of one of the child's output streams: an overlapped named pipe, so
// one thread can wait on both streams at once (anonymous pipes cannot).
struct Stream {
    HANDLE pipe = nullptr;
    HANDLE event = nullptr;
    OVERLAPPED overlapped{};
    bool pending = false;
    char buffer[4096];

    ~Stream() {
        Close();
        CloseIfOpen(event);
    }
    bool Open() const { return pipe != nullptr; }

    void Close() {
        if (pending) {
            CancelIoEx(pipe, &overlapped);
            DWORD ignored = 0;
            GetOverlappedResult(pipe, &overlapped, &ignored,
                                TRUE);  // the buffer is in use until then
            pending = false;
        }
        CloseIfOpen(pipe);
    }

    // Creates the pipe; the child's end (inheritable) goes to `childEnd`.
    bool Create(HANDLE& childEnd) {
        static std::atomic<unsigned> serial{0};
        const std::wstring name = L"\\\\.\\pipe\\gramshift-test-" +
                                  std::to_wstring(GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(serial++);
        pipe = CreateNamedPipeW(
            name.c_str(),
            PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
            PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 65536, 0, nullptr);
        if (pipe == INVALID_HANDLE_VALUE) {
            pipe = nullptr;
            return false;
        }
        event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        childEnd = CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr);
        return event != nullptr && childEnd != INVALID_HANDLE_VALUE;
    }

    // Starts a read unless one is under way; false when the stream ended.
    bool StartRead(std::string& sink) {
        while (Open() && !pending) {
            overlapped = OVERLAPPED{};
            overlapped.hEvent = event;
            ResetEvent(event);
            if (ReadFile(pipe, buffer, sizeof buffer, nullptr, &overlapped) ||
                GetLastError() == ERROR_IO_PENDING) {
                pending = true;
                // A read that completed at once is collected here, and the next started.
                if (WaitForSingleObject(event, 0) == WAIT_OBJECT_0) Collect(sink);
            } else {
                Close();
            }
        }
        return Open();
    }

    // Takes what the finished read brought.
    void Collect(std::string& sink) {
        DWORD got = 0;
        const BOOL ok = GetOverlappedResult(pipe, &overlapped, &got, FALSE);
        pending = false;
        if (ok && got > 0) {
            sink.append(buffer, got);
        } else if (!ok) {
            Close();  // the child's end closed (ERROR_BROKEN_PIPE) or failed
        }
    }
};

}  // namespace

struct ChildProcess::Impl {
    PROCESS_INFORMATION process{};
    Stream out;
    Stream err;
    std::atomic<bool> killed{false};

    ~Impl() {
        if (process.hProcess != nullptr) {
            TerminateProcess(process.hProcess, kKilledCode);
            WaitForSingleObject(process.hProcess, INFINITE);
        }
        CloseIfOpen(process.hProcess);
        CloseIfOpen(process.hThread);
    }
};

ChildProcess::ChildProcess(const std::vector<std::string>& argv)
    : m_impl(std::make_unique<Impl>()) {
    m_result.exitCode = 127;
    if (argv.empty()) return;
    EnsureConsole();
    // The child's ends are inheritable from their making to their closing; a
    // child started meanwhile from another thread would hold them open.
    static std::mutex starting;
    const std::lock_guard lock(starting);
    HANDLE childOut = nullptr;
    HANDLE childErr = nullptr;
    HANDLE childIn = nullptr;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const bool piped = m_impl->out.Create(childOut) && m_impl->err.Create(childErr);
    if (!piped)
        m_result.err =
            "could not start: no output pipe (error " + std::to_string(GetLastError()) + ")";
    childIn = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                          OPEN_EXISTING, 0, nullptr);
    if (piped && childIn == INVALID_HANDLE_VALUE)
        m_result.err =
            "could not start: no NUL for input (error " + std::to_string(GetLastError()) + ")";
    if (piped && childIn != INVALID_HANDLE_VALUE) {
        std::wstring commandLine;
        for (const std::string& arg : argv) {
            if (!commandLine.empty()) commandLine += L' ';
            commandLine += gs::platform::WideFromUtf8(gs::platform::QuoteWindowsArgument(arg));
        }
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = childIn;
        startup.hStdOutput = childOut;
        startup.hStdError = childErr;
        const std::wstring program = gs::platform::WideFromUtf8(argv[0]);
        // Its own process group: the target of Stop's Ctrl-Break. Wine now and
        // then fails a start with ERROR_INTERNAL_ERROR that the next attempt
        // does not meet; any other failure is reported at once.
        DWORD error = ERROR_SUCCESS;
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (attempt > 0) Sleep(100);
            if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                               CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup,
                               &m_impl->process)) {
                error = ERROR_SUCCESS;
                break;
            }
            error = GetLastError();
            if (error != ERROR_INTERNAL_ERROR) break;
        }
        if (error == ERROR_SUCCESS) {
            m_result.exitCode = -1;
        } else {
            m_result.err = "could not start " + argv[0] + " (error " + std::to_string(error) + ")";
            m_impl->process = PROCESS_INFORMATION{};
        }
    }
    CloseIfOpen(childIn);
    CloseIfOpen(childOut);
    CloseIfOpen(childErr);
    if (m_impl->process.hProcess == nullptr) {
        m_impl->out.Close();
        m_impl->err.Close();
    }
}

ChildProcess::~ChildProcess() = default;

bool ChildProcess::StreamOpen(bool errorStream) const {
    return (errorStream ? m_impl->err : m_impl->out).Open();
}

bool ChildProcess::ReadSome() {
    Stream* streams[2] = {&m_impl->out, &m_impl->err};
    std::string* sinks[2] = {&m_result.out, &m_result.err};
    const size_t before = m_result.out.size() + m_result.err.size();
    HANDLE events[2];
    Stream* waiting[2];
    DWORD n = 0;
    for (int i = 0; i < 2; ++i) {
        if (streams[i]->StartRead(*sinks[i])) {
            events[n] = streams[i]->event;
            waiting[n++] = streams[i];
        }
    }
    // A read that completed at once already brought something: no waiting.
    if (m_result.out.size() + m_result.err.size() != before) return true;
    if (n == 0) return false;
    const DWORD which = WaitForMultipleObjects(n, events, FALSE, INFINITE);
    if (which >= WAIT_OBJECT_0 + n) return false;
    Stream* done = waiting[which - WAIT_OBJECT_0];
    done->Collect(done == &m_impl->out ? m_result.out : m_result.err);
    return true;
}

void ChildProcess::CloseOutput() {
    m_impl->out.Close();
}

bool ChildProcess::WaitUntilItHandlesStop(std::chrono::milliseconds /*limit*/) {
    return true;
}

bool ChildProcess::Stop() {
    // Ctrl-C cannot be aimed at one process group; Ctrl-Break can, and the
    // programs treat both alike.
    return m_impl->process.hProcess != nullptr &&
           GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, m_impl->process.dwProcessId);
}

void ChildProcess::Kill() {
    if (m_impl->process.hProcess == nullptr) return;
    m_impl->killed = true;
    TerminateProcess(m_impl->process.hProcess, kKilledCode);
}

void ChildProcess::WaitForExit() {
    if (m_impl->process.hProcess == nullptr) return;
    WaitForSingleObject(m_impl->process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(m_impl->process.hProcess, &code);
    CloseIfOpen(m_impl->process.hProcess);
    CloseIfOpen(m_impl->process.hThread);
    if (m_impl->killed && code == kKilledCode) {
        m_result.endedBy = EndedBy::Killed;
    } else if ((code & 0xC0000000u) == 0xC0000000u) {
        // An NTSTATUS error code: an exception nothing handled, such as an
        // access violation or a Ctrl-Break the program did not take.
        m_result.endedBy = EndedBy::Signal;
        m_result.signal = code;
    } else {
        m_result.endedBy = EndedBy::Exit;
        m_result.exitCode = static_cast<int>(code);
    }
}

// CreateProcessW without an environment passes the process's own block,
// which SetEnvironmentVariableW changes (the C runtime's copy would not do).
ScopedEnvironment::ScopedEnvironment(const std::string& name, const std::string& value)
    : m_name(name) {
    SetEnvironmentVariableW(gs::platform::WideFromUtf8(name).c_str(),
                            gs::platform::WideFromUtf8(value).c_str());
}

ScopedEnvironment::~ScopedEnvironment() {
    SetEnvironmentVariableW(gs::platform::WideFromUtf8(m_name).c_str(), nullptr);
}

std::string SelfPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD got = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (got < path.size()) {
            path.resize(got);
            break;
        }
        path.resize(path.size() * 2);
    }
    return gs::platform::Utf8FromPath(std::filesystem::path(path));
}

}  // namespace testsupport
