#pragma once

// Runs the built tavorin tool as a user would: its own process, a working
// folder, and what it writes to standard output and standard error.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__linux__)
#  include <pty.h>
#endif

#include <cerrno>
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
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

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
// `scratch` and is read back whole.
inline ToolRun RunTool(const std::string& tool, std::vector<std::string> arguments, const std::string& folder,
                       const std::string& scratch) {
  const std::string outFile = scratch + "/tool.stdout";
  const std::string errFile = scratch + "/tool.stderr";
  std::vector<char*> argv = detail::Argv(tool, arguments);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || chdir(folder.c_str()) != 0) _exit(127);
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
