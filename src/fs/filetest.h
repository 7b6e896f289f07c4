// File tests in the manner of test(1), directory creation and inherited modes.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace glyfo {

// One-letter tests: z n (no disk access), d f r s w. 1 when true, else 0.
int TestFile(char op, const std::string& path);
int TestFile(char op, const std::optional<std::string>& path);
// 1 when `path` may be written; for a directory a probe file is created and
// removed. On 0, errno tells why (EROFS for a directory whose probe failed).
int TestWritable(const std::string& path);
// Makes `path` a directory with its missing parents, normalising its
// separators in place. The directories made take the mode of the parent of
// the first one, with `extra_bits` added (glyfodir adds the sticky bit under
// "appendonlydir"). 0 on success, else the errno of the failed creation.
int MakeDirs(std::string& path, mode_t extra_bits = 0);
// Sets the bits of `target` to mask & mode of `reference`; -1 when the
// reference's status can't be read, else chmod's result.
int InheritMode(const std::string& target, const std::string& reference, mode_t mask);
// Creates a new file exclusively from `path_template` (ending in XXXXXX,
// replaced in place) with `mode`; returns the open descriptor or -1 (errno).
int MakeTempFile(std::string& path_template, mode_t mode);

}  // namespace glyfo
