// The process-wide table of named text settings, with the environment behind it.
#pragma once

#include <optional>
#include <string>

namespace glyfo {

// Creates the empty table; called once by the entry before any read.
void InitVariableTable();
// The value in force: the table's value, else the environment's (exact case),
// else nullopt. Names are compared without regard to ASCII case.
std::optional<std::string> GetVal(const std::string& name);
// GetVal, with an absent value read as the empty text.
std::string ValueOf(const std::string& name);
// Replaces every entry of `name` by `value`; returns the stored value.
std::string SetVal(const std::string& name, const std::string& value);
// Stores `value` only when `name` has no value in the table or environment;
// returns the value in force afterwards.
std::string SetValDefault(const std::string& name, const std::string& value);

}  // namespace glyfo
