#pragma once

// Runs the built tavorin tool as a user would: its own process, a working
// folder, and what it writes to standard output and standard error.

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <fcntl.h>
#  include <sys/wait.h>
#  include <unistd.h>
#endif

#if defined(__linux__)
#  include <pty.h>
#endif

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavorin {
namespace test {

struct ToolRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

#if defined(_WIN32)

namespace detail {

inline std::wstring Wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

// One argument quoted so that the C runtime's command-line splitting gives it back.
inline void AppendQuoted(std::wstring& line, const std::wstring& argument) {
  if (!line.empty()) line += L' ';
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, L'\\');
  line += L'"';
}

class Handle {
public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr) CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }

private:
  HANDLE handle_;
};

inline std::string WithoutCarriageReturns(const std::string& text) {
  std::string lines;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines += text[i];
  return lines;
}

inline HANDLE InheritableFile(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(Wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace detail

// Runs `tool arguments...` in `folder`; its output goes to files in
// `scratch` and is read back whole.
inline ToolRun RunTool(const std::string& tool, std::vector<std::string> arguments, const std::string& folder,
                       const std::string& scratch, const std::string& input = "") {
  const std::string outFile = scratch + "/tool.stdout";
  const std::string errFile = scratch + "/tool.stderr";
  ToolRun run;
  {
    const detail::Handle out(detail::InheritableFile(outFile, GENERIC_WRITE, CREATE_ALWAYS));
    const detail::Handle err(detail::InheritableFile(errFile, GENERIC_WRITE, CREATE_ALWAYS));
    const detail::Handle in(detail::InheritableFile(input.empty() ? "NUL" : input, GENERIC_READ, OPEN_EXISTING));
    if (out.get() == INVALID_HANDLE_VALUE || err.get() == INVALID_HANDLE_VALUE || in.get() == INVALID_HANDLE_VALUE)
      throw std::runtime_error("cannot create the tool's output files");

    std::wstring line;
    detail::AppendQuoted(line, detail::Wide(tool));
    for (const std::string& argument : arguments) detail::AppendQuoted(line, detail::Wide(argument));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.get();
    startup.hStdOutput = out.get();
    startup.hStdError = err.get();
    PROCESS_INFORMATION process{};
    // Under Wine a process start now and then fails for a moment when the
    // machine is loaded; a few tries tell that apart from a real failure.
    bool started = false;
    DWORD error = 0;
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
      if (attempt) Sleep(200);
      started = CreateProcessW(detail::Wide(tool).c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                               detail::Wide(folder).c_str(), &startup, &process) != 0;
      if (!started) error = GetLastError();
    }
    if (!started)
      throw std::runtime_error("CreateProcess failed for " + tool + " (error " + std::to_string(error) + ")");
    const detail::Handle processHandle(process.hProcess);
    const detail::Handle threadHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    run.exitCode = static_cast<int>(code);
  }
  // The tool's streams are in text mode and end lines with CR LF.
  run.out = detail::WithoutCarriageReturns(ReadWholeFile(outFile));
  run.err = detail::WithoutCarriageReturns(ReadWholeFile(errFile));
  return run;
}

#else

namespace detail {

inline std::vector<char*> Argv(const std::string& tool, std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(tool.c_str()));
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return argv;
}

inline int ExitCodeOf(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace detail

// Runs `tool arguments...` in `folder`; its output goes to files in
// `scratch` and is read back whole. Standard input is the file `input`, or
// the empty device.
inline ToolRun RunTool(const std::string& tool, std::vector<std::string> arguments, const std::string& folder,
                       const std::string& scratch, const std::string& input = "") {
  const std::string outFile = scratch + "/tool.stdout";
  const std::string errFile = scratch + "/tool.stderr";
  const std::string inFile = input.empty() ? std::string("/dev/null") : input;
  std::vector<char*> argv = detail::Argv(tool, arguments);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = open(inFile.c_str(), O_RDONLY);
    if (out < 0 || err < 0 || in < 0 || chdir(folder.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execv(tool.c_str(), argv.data());
    _exit(127);
  }
  ToolRun run;
  run.exitCode = detail::ExitCodeOf(child);
  run.out = ReadWholeFile(outFile);
  run.err = ReadWholeFile(errFile);
  return run;
}

#endif

#if defined(__linux__)
// The same, with standard error on a pseudo-terminal (what a user at a
// terminal sees there); standard output still goes to a file.
inline ToolRun RunToolWithTerminalStderr(const std::string& tool, std::vector<std::string> arguments,
                                         const std::string& folder, const std::string& scratch) {
  const std::string outFile = scratch + "/tool.stdout";
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
  std::vector<char*> argv = detail::Argv(tool, arguments);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    close(master);
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || chdir(folder.c_str()) != 0) _exit(127);
    dup2(out, 1);
    dup2(slave, 2);
    execv(tool.c_str(), argv.data());
    _exit(127);
  }
  close(slave);
  ToolRun run;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got > 0) {
      run.err.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the child has closed its side
    }
  }
  close(master);
  run.exitCode = detail::ExitCodeOf(child);
  run.out = ReadWholeFile(outFile);
  return run;
}
#endif

}  // namespace test
}  // namespace tavorin
