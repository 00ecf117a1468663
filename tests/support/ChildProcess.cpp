/*
 * Holds the platform-neutral half of the child process wrapper: finding lines in the collected
 * output and putting the final result together. ReadSome adds new bytes to m_result, and the
 * readers here search that text and call it again when they need more. ReadLine and the waiting
 * calls keep separate positions, so a line one of them has passed is still there for the other,
 * and Finish returns the whole text.
 */
#include "ChildProcess.h"

namespace testsupport {

std::string Describe(const ProcessResult& r) {
    std::string how;
    switch (r.endedBy) {
        case EndedBy::Exit:
            how = "exit " + std::to_string(r.exitCode);
            break;
        case EndedBy::Killed:
            how = "killed";
            break;
        case EndedBy::Signal:
            how = "signal " + std::to_string(r.signal);
            break;
    }
    return how + "\nstdout:\n" + r.out + "\nstderr:\n" + r.err;
}

bool ChildProcess::ReadLine(std::string& line) {
    for (;;) {
        const size_t end = m_result.out.find('\n', m_outTaken);
        if (end != std::string::npos) {
            line = m_result.out.substr(m_outTaken, end - m_outTaken);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            m_outTaken = end + 1;
            return true;
        }
        // ReadSome may have brought only standard error or half a line, so the search runs again
        // until a line is complete or the output has ended.
        if (!StreamOpen(false) || !ReadSome()) break;
    }
    if (m_outTaken == m_result.out.size()) return false;
    line = m_result.out.substr(m_outTaken);
    m_outTaken = m_result.out.size();
    return true;
}

bool ChildProcess::WaitFor(const std::string& text, bool errorStream) {
    const std::string& stream = errorStream ? m_result.err : m_result.out;
    // A reference, so the position outlasts the call: the next wait starts after the line that
    // matched.
    size_t& scanned = errorStream ? m_errScanned : m_outScanned;
    for (;;) {
        size_t end;
        while ((end = stream.find('\n', scanned)) != std::string::npos) {
            const std::string line = stream.substr(scanned, end - scanned);
            scanned = end + 1;
            if (line.find(text) != std::string::npos) return true;
        }
        if (!StreamOpen(errorStream) || !ReadSome()) return false;
    }
}

bool ChildProcess::WaitForLine(const std::string& text) {
    return WaitFor(text, false);
}

bool ChildProcess::WaitForErrorLine(const std::string& text) {
    return WaitFor(text, true);
}

namespace {

// A program's text reads the same on every system: Windows ends its lines
// with "\r\n", which tests that look for whole lines would not find.
void UnixLineEnds(std::string& text) {
    // Compacts in place, as kept never passes i: "a\r\nb" becomes "a\nb", while a lone '\r' stays.
    size_t kept = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            text[kept++] = text[i];
    text.resize(kept);
}

}  // namespace

ProcessResult ChildProcess::Finish() {
    // Reading comes before waiting, because a child blocked on a full pipe would never exit.
    while (ReadSome()) {
    }
    WaitForExit();
    // Line ends are changed in a copy, since dropping bytes from m_result would shift the text
    // under the saved positions.
    ProcessResult result = m_result;
    UnixLineEnds(result.out);
    UnixLineEnds(result.err);
    return result;
}

ProcessResult RunToEnd(const std::vector<std::string>& argv) {
    return ChildProcess(argv).Finish();
}

}  // namespace testsupport
