// Fuzzes the ">&n" argument of glyfopk. The handler runs in a child process
// with an invalid font name, so that it reads the argument and then stops;
// the "bad file number" message must appear exactly when the argument breaks
// the rule: ">&", a digit, the rest one whole C integer (0x hexadecimal,
// leading 0 octal) from 0 to 255.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "fontgen/fontgen.h"
#include "fuzz_support.h"
#include "process/progname.h"

using glyfo::fuzz::Require;

namespace {

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// The rule by hand.
bool Accepted(const std::string& arg) {
  if (arg.size() < 3 || arg.compare(0, 2, ">&") != 0 || arg[2] < '0' || arg[2] > '9') {
    return false;
  }
  std::string digits = arg.substr(2);
  int base = 10;
  if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits = digits.substr(2);
    if (digits.empty()) return false;  // "0x" alone reads as 0 followed by junk
  } else if (digits[0] == '0') {
    base = 8;
  }
  long value = 0;
  for (char c : digits) {
    int d = DigitValue(c);
    if (d >= base) return false;
    value = value * base + d;
    if (value > 255) return false;
  }
  return true;
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) text.append(buffer, n);
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  glyfo::fuzz::InitProgram();
  glyfo::progname = "glyfopk";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An argument can hold any byte but NUL.
  std::string arg = glyfo::fuzz::AsText(data, size);
  arg = arg.substr(0, arg.find('\0'));

  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return 0;
  pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    dup2(pipe_fds[1], 2);
    dup2(pipe_fds[1], 1);
    std::vector<std::string> argv{"glyfopk", "-not-a-font-", arg};
    _exit(glyfo::GlyfoPk(argv));
  }
  close(pipe_fds[1]);
  std::string err = ReadAll(pipe_fds[0]);
  close(pipe_fds[0]);
  // libFuzzer's timeout alarm interrupts the wait; a failed fork leaves
  // nothing to judge.
  if (pid < 0) return 0;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  Require(WIFEXITED(status) && WEXITSTATUS(status) == 1, "the invalid name ends the run",
          arg);

  std::string message = "glyfopk: argument '" + arg + "' ignored - bad file number\n";
  bool reported = err.compare(0, message.size(), message) == 0;
  Require(reported == !Accepted(arg), "the bad-file-number rule", arg);
  return 0;
}
