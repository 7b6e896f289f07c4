// Extended regular expressions with groups, compiled once per run.
#include "base/grep.h"

#include <regex.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unordered_map>

#include "base/kpse.h"
#include "process/terminate.h"

namespace glyfo {

namespace {

// Compiled patterns, keyed by the pattern text; kept for the rest of the run.
std::unordered_map<std::string, std::unique_ptr<re_pattern_buffer>>& Cache() {
  static auto* cache =
      new std::unordered_map<std::string, std::unique_ptr<re_pattern_buffer>>;
  return *cache;
}

// Compiles with the egrep syntax (leftmost-longest matching, sub-matches kept).
re_pattern_buffer* Compile(const std::string& pattern) {
  auto buffer = std::make_unique<re_pattern_buffer>();
  buffer->fastmap = static_cast<char*>(std::malloc(256));
  re_set_syntax(RE_SYNTAX_POSIX_EGREP);
  if (re_compile_pattern(pattern.data(), pattern.size(), buffer.get()) != nullptr) {
    // A pattern of ours that does not compile is a fault of the program:
    // nothing sensible can follow, so the run ends here.
    Fatal("%s: fatal: Can't compile regex %s\n.", kpse::ProgramName().c_str(),
          pattern.c_str());
  }
  re_pattern_buffer* compiled = buffer.get();
  Cache()[pattern] = std::move(buffer);
  return compiled;
}

}  // namespace

void ResetPatternCache() {
  for (auto& [pattern, compiled] : Cache()) regfree(compiled.get());
  Cache().clear();
}

std::optional<std::vector<std::string>> Grep(const std::string& pattern,
                                             const std::string& text, int count) {
  bool trace = kpse::Debug(1024);
  if (trace)
    std::fprintf(stderr, "Grep\n\t%s\n\tin\n\t%s\n", pattern.c_str(), text.c_str());
  if (text.empty()) return std::nullopt;
  re_pattern_buffer* compiled;
  auto it = Cache().find(pattern);
  if (it != Cache().end()) {
    if (trace) std::fprintf(stderr, "\tAlready compiled\n");
    compiled = it->second.get();
  } else {
    if (trace) std::fprintf(stderr, "\tCompiling the regexp\n");
    compiled = Compile(pattern);
  }
  re_registers regs{};
  compiled->regs_allocated = REGS_UNALLOCATED;
  regoff_t at = re_search(compiled, text.data(), static_cast<regoff_t>(text.size()), 0,
                          static_cast<regoff_t>(text.size()), &regs);
  if (at < 0) {
    std::free(regs.start);
    std::free(regs.end);
    return std::nullopt;
  }
  std::vector<std::string> result;
  for (int i = 0; i <= count; ++i) {
    if (static_cast<unsigned>(i) < regs.num_regs && regs.start[i] >= 0) {
      result.push_back(text.substr(regs.start[i], regs.end[i] - regs.start[i]));
    } else {
      result.emplace_back();
    }
    if (trace) std::fprintf(stderr, "String %d matches %s\n", i, result.back().c_str());
  }
  std::free(regs.start);
  std::free(regs.end);
  return result;
}

std::string EscapePattern(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += "[\n]";  // a bare newline would separate alternatives
    } else if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) {
      // Inside brackets every character but ']' '^' '-' is literal, and a
      // backslash is literal there too; "[x]" is a safe literal for each.
      if (c == '\\') {
        out += "[\\]";
      } else if (c == ']') {
        out += "[]]";
      } else if (c == '^') {
        out += "\\^";
      } else {
        out += '[';
        out += c;
        out += ']';
      }
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace glyfo
