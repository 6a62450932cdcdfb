// The converter's command line, built from the dialog's choices.
#pragma once

#include <optional>
#include <string>

namespace abmanager {

struct ConverterChoice {
  std::string source;       // the source file's path
  std::string destination;  // the folder (".tbf") or the file (CSV)
  std::string input_kind;   // "backup" or "export"
  std::string output_kind;  // "restore" or "import"
  std::string machine_type;
};

// The longest command line the converter is started with (its buffer holds 1,024 characters
// with the terminator).
inline constexpr std::size_t kMaxConverterCommand = 1023;

// "java -jar "<system>\abc.jar" -i "<source>" -t <kind> -o "<destination>" -T <kind> -v <type>";
// nullopt when it would be longer than kMaxConverterCommand (it is never cut).
std::optional<std::string> ConverterCommandLine(const std::string& system_directory, const ConverterChoice& c);

// The backup file name proposed for a ".tbf" destination: "BACKUP_ADDR" + yymmdd (UTC) + ".tbf".
std::string ProposedBackupName();

// The folder of a chosen ".tbf" path: the path up to the first occurrence of its file name,
// without the separator before it.
std::string BackupFolder(const std::string& path, const std::string& file_name);

}  // namespace abmanager
