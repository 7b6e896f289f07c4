// Whether a PK or TFM file is whole: the cheap structural checks that tell a
// finished font from one cut short or overwritten with something else.
#pragma once

#include <string>

namespace glyfo {

enum class FontKind { kPk, kTfm, kOther };

// Whether the bytes of a PK file are whole: its preamble, then commands and
// character packets of the lengths they give, then its postamble followed
// only by no-ops up to the end.
bool IsWholePk(const std::string& bytes);
// Whether the bytes of a TFM file are whole: its first length word gives the
// file's size in words and the lengths of its parts add up to it.
bool IsWholeTfm(const std::string& bytes);
// Whether the file at `path` is a whole font of `kind` (always for kOther).
// A file that can't be read or is no regular file is not judged: true.
bool IsWholeFont(const std::string& path, FontKind kind);

}  // namespace glyfo
