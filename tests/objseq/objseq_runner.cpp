/*
 * Starts a program (by default the objseq under test) with posix_spawn and waits for it. The child
 * gets /dev/null as stdin, a file as stdout, and either a file or a pseudo-terminal as stderr; the
 * exit code and both streams come back in a RunResult. Environment builds the child's environment
 * from the test's own, and Pointers turns the string vectors into the null-terminated arrays
 * posix_spawn takes. Lines and ExpectedInfo build texts that tests compare output against.
 */
#include "objseq_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

// The test process's environment, which Environment uses as the base for each child.
extern char** environ;

namespace quortest {

std::string ObjseqPath() { return OBJSEQ_PATH; }
std::string ExamplesDir() { return QUOR_EXAMPLES_DIR; }
std::string GoldenDir() { return QUOR_OBJSEQ_GOLDEN_DIR; }

namespace {

std::vector<std::string> Environment(const RunOptions& options) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string key = entry.substr(0, entry.find('='));
    // Drops every variable that options.env names, whether it is to be set or unset, so an
    // override never leaves a second entry.
    if (!options.env.count(key)) env.push_back(entry);
  }
  for (const auto& [key, value] : options.env)
    if (value) env.push_back(key + "=" + *value);
  return env;
}

// The pointers point into strings, so strings must outlive the result and must not be resized
// while it is used.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Reads the pty master until the child has closed its end (EIO on Linux).
std::string DrainTerminal(int master) {
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 or any error other than EINTR, EIO included, ends the reading.
    break;
  }
  return text;
}

}  // namespace

RunResult RunObjseq(const std::vector<std::string>& args, const RunOptions& options,
                    const std::string& program) {
  RunResult result;
  TempDir capture;
  // stdout and stderr go to files in a temporary folder, so output of any size is captured without
  // a reading thread.
  const std::string out_path = capture / "stdout", err_path = capture / "stderr";
  std::vector<std::string> argv_strings = {program.empty() ? ObjseqPath() : program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<std::string> env_strings = Environment(options);
  std::vector<char*> argv = Pointers(argv_strings), envp = Pointers(env_strings);

  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = static_cast<unsigned short>(options.terminal_columns);
  // Without a terminal, master and slave stay -1, and that selects the stderr file below.
  if (options.stderr_terminal && openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    ADD_FAILURE() << "openpty failed";
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  if (slave >= 0) {
    posix_spawn_file_actions_adddup2(&actions, slave, 2);
    // The child keeps only the slave, as its stderr. The master stays with the parent.
    posix_spawn_file_actions_addclose(&actions, master);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
  }
  // posix_spawn_file_actions_addchdir_np is a glibc extension.
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());

  pid_t pid = 0;
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its own slave at once. While it held one, reads on the master would never
  // see the end of the output.
  if (slave >= 0) close(slave);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(spawned);
    if (master >= 0) close(master);
    return result;
  }
  if (master >= 0) {
    // Drained before waitpid, because a child that fills the terminal's buffer would block while
    // the parent waited for it.
    result.err = DrainTerminal(master);
    close(master);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // An end by signal gives -1, which tests cannot mistake for an exit status.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadFile(out_path);
  // With a terminal, err already holds what the terminal received.
  if (master < 0) result.err = ReadFile(err_path);
  return result;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string ExpectedInfo(const Generation& g, const std::string& plugin_path) {
  // R12 plug-ins register with type 16 and API version 12000; every other generation registers
  // with type 25 and API version 11500.
  const bool r12 = g.name == "R12";
  return "plug-in:      " + plugin_path + "\n" + "generation:   " + g.flag + "\n" +
         "start-up:     1\n"
         "start:        1\n"
         "message 1:    1\n"
         "registered:   type " +
         (r12 ? "16" : "25") +
         ", id 1026826, name \"Quorvan OBJ Sequence\", suffix \"obj\", API version " +
         (r12 ? "12000" : "11500") + ", record 1152 bytes, accepted\n";
}

}  // namespace quortest
