// The debugger trace: every OutputDebugString text of this process, in order, for tests to
// read. Set MFP_DEBUG_TRACE=stderr to see the texts on standard error as they are written.
// The trace keeps the last 10,000 texts.
#pragma once

#include <string>
#include <vector>

namespace plat {

inline constexpr const char* kDebugTraceEnv = "MFP_DEBUG_TRACE";

std::vector<std::u16string> DebugTrace();
void ClearDebugTrace();
// The system text of an error number without its line break, or empty when there is none.
std::u16string SystemMessageText(unsigned code);

}  // namespace plat
