// The processes of the lab that run one program file (a server the object model started, whose
// process id nobody was given).
#pragma once

#include <filesystem>
#include <vector>

namespace mfpdevice {

// The ids of the processes whose program is `program` (compared after resolving links).
std::vector<int> ProcessesRunning(const std::filesystem::path& program);

}  // namespace mfpdevice
