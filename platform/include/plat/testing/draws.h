// Scripting the layer's draws (plat/draws.h). While a script lasts, every draw on any thread of
// the process takes its next number, whatever the threads seeded; once it is used up the
// generators go on as before. The script passes to child processes through the environment
// variable MFP_SCRIPTED_DRAWS (decimal numbers separated by commas), which each child reads at
// its first draw and uses up by itself.
#pragma once

#include <vector>

namespace plat {

// Numbers outside 0 to 32,767 are taken modulo 32,768.
void ScriptDraws(const std::vector<int>& numbers);
// Drops what is left of the script and removes MFP_SCRIPTED_DRAWS.
void ClearScriptedDraws();

}  // namespace plat
