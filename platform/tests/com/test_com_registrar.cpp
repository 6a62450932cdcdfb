// The registrar: registry scripts applied in registering and unregistering mode (the dump of
// a server's scripts against a hand-written one, what unregistering keeps, scripts that do
// not read), and regsvr32 calling a library's registration entries.
#include <gtest/gtest.h>

#include <string>

#include "com_registry.h"
#include "libs/comtest.h"
#include "mfptest/libraries.h"
#include "mfptest/registry_dump.h"
#include "mfptest/root.h"
#include "plat/com.h"
#include "plat/testing/machine.h"
#include "plat/unicode.h"
#include "win/handleapi.h"
#include "win/objbase.h"
#include "win/processthreadsapi.h"
#include "win/synchapi.h"

namespace {

// The application id's and the class's scripts of a local automation server.
constexpr const char* kAppIdScript = R"(HKCR
{
	NoRemove AppID
	{
		'{1524875C-21F7-4B54-8E28-790FCA54C597}' = s 'mfpquery'
		'mfpquery.EXE'
		{
			val AppID = s '{1524875C-21F7-4B54-8E28-790FCA54C597}'
		}
	}
}
)";
// The prefixes decide what happens to existing keys. NoRemove keeps the shared CLSID key when
// unregistering, and ForceRemove empties a key before it is written again. The two ProgID keys
// have no prefix and survive unregistering only if something else lies below them.
constexpr const char* kClassScript = R"(HKCR
{
	mfpquery.SnmpCalls.1 = s 'SnmpCalls Class'
	{
		CLSID = s '{BE49153D-7F26-4ECE-9C49-61FA3D280826}'
	}
	mfpquery.SnmpCalls = s 'SnmpCalls Class'
	{
		CLSID = s '{BE49153D-7F26-4ECE-9C49-61FA3D280826}'
		CurVer = s 'mfpquery.SnmpCalls.1'
	}
	NoRemove CLSID
	{
		ForceRemove {BE49153D-7F26-4ECE-9C49-61FA3D280826} = s 'SnmpCalls Class'
		{
			ProgID = s 'mfpquery.SnmpCalls.1'
			VersionIndependentProgID = s 'mfpquery.SnmpCalls'
			ForceRemove 'Programmable'
			LocalServer32 = s '%MODULE%'
			val AppID = s '%APPID%'
			'TypeLib' = s '{D952BC50-B914-4DB4-9A3E-229854D70FBA}'
		}
	}
}
)";

// Names are matched without regard to case: the script writes %APPID% and the entry is AppId. The
// path contains an apostrophe and a percent sign on purpose, as a replacement must go in as plain
// text and not be read again as script syntax.
const plat::com::RegistrarReplacements kReplacements = {
    {u"MODULE", u"C:\\Program Files\\O'Neil 100%\\mfpquery.exe"},
    {u"AppId", u"{1524875C-21F7-4B54-8E28-790FCA54C597}"},
};

class RegistrarTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    plat::SetMachineSetting("Administrators", u"tester");  // registering writes HKCR
  }
  // Applies a script with the shared replacements. The mode flag selects registering (true) or
  // unregistering (false), and error may stay null when the message is not needed.
  static HRESULT Run(const char* script, bool do_register, std::string* error = nullptr) {
    return plat::com::RunRegistrarScript(script, kReplacements, do_register, error);
  }
};

TEST_F(RegistrarTest, RegisteringWritesTheKeysOfTheScripts) {
  std::string error;
  ASSERT_EQ(Run(kAppIdScript, true, &error), S_OK) << error;
  ASSERT_EQ(Run(kClassScript, true, &error), S_OK) << error;
  // In a dump, "[]" is the key asked for, subkeys are named relative to it, and "@" is the default
  // value.
  EXPECT_EQ(mfptest::DumpRegistry(HKEY_CLASSES_ROOT, u"AppID"),
            "[]\n"
            "[mfpquery.EXE]\n"
            "\"AppID\"=REG_SZ:\"{1524875C-21F7-4B54-8E28-790FCA54C597}\"\n"
            "[{1524875C-21F7-4B54-8E28-790FCA54C597}]\n"
            "@=REG_SZ:\"mfpquery\"\n");
  // Subkeys appear in name order, not in the order of the script. Programmable was given no value,
  // so only its heading shows. The backslashes of the path are doubled by the dump, and the quotes
  // and percent sign of the replacement arrive unchanged.
  EXPECT_EQ(mfptest::DumpRegistry(HKEY_CLASSES_ROOT, u"CLSID\\{BE49153D-7F26-4ECE-9C49-61FA3D280826}"),
            "[]\n"
            "@=REG_SZ:\"SnmpCalls Class\"\n"
            "\"AppID\"=REG_SZ:\"{1524875C-21F7-4B54-8E28-790FCA54C597}\"\n"
            "[LocalServer32]\n"
            "@=REG_SZ:\"C:\\\\Program Files\\\\O'Neil 100%\\\\mfpquery.exe\"\n"
            "[ProgID]\n"
            "@=REG_SZ:\"mfpquery.SnmpCalls.1\"\n"
            "[Programmable]\n"
            "[TypeLib]\n"
            "@=REG_SZ:\"{D952BC50-B914-4DB4-9A3E-229854D70FBA}\"\n"
            "[VersionIndependentProgID]\n"
            "@=REG_SZ:\"mfpquery.SnmpCalls\"\n");
  EXPECT_EQ(mfptest::DumpRegistry(HKEY_CLASSES_ROOT, u"mfpquery.SnmpCalls"),
            "[]\n"
            "@=REG_SZ:\"SnmpCalls Class\"\n"
            "[CLSID]\n"
            "@=REG_SZ:\"{BE49153D-7F26-4ECE-9C49-61FA3D280826}\"\n"
            "[CurVer]\n"
            "@=REG_SZ:\"mfpquery.SnmpCalls.1\"\n");
  EXPECT_EQ(mfptest::DumpRegistry(HKEY_CLASSES_ROOT, u"mfpquery.SnmpCalls.1"),
            "[]\n"
            "@=REG_SZ:\"SnmpCalls Class\"\n"
            "[CLSID]\n"
            "@=REG_SZ:\"{BE49153D-7F26-4ECE-9C49-61FA3D280826}\"\n");
  // The class is found by its ProgID.
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(u"mfpquery.SnmpCalls", &clsid), S_OK);
}

TEST_F(RegistrarTest, ForceRemoveClearsWhatAnEarlierRegistrationLeft) {
  // Leftovers at two depths: one directly below the class key, one below a subkey that the script
  // creates again. Both must vanish while Programmable itself comes back.
  SetClassesRootText(u"CLSID\\{BE49153D-7F26-4ECE-9C49-61FA3D280826}\\InprocServer32", u"C:\\old.dll");
  SetClassesRootText(u"CLSID\\{BE49153D-7F26-4ECE-9C49-61FA3D280826}\\Programmable\\Stale", u"x");
  ASSERT_EQ(Run(kClassScript, true), S_OK);
  const std::string dump = mfptest::DumpRegistry(HKEY_CLASSES_ROOT, u"CLSID\\{BE49153D-7F26-4ECE-9C49-61FA3D280826}");
  EXPECT_EQ(dump.find("InprocServer32"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("Stale"), std::string::npos) << dump;
  EXPECT_NE(dump.find("[Programmable]"), std::string::npos) << dump;
}

TEST_F(RegistrarTest, UnregisteringRemovesTheScriptsKeysAndKeepsOthers) {
  ASSERT_EQ(Run(kAppIdScript, true), S_OK);
  ASSERT_EQ(Run(kClassScript, true), S_OK);
  // Another program's class, and a key another program put below one of the script's.
  SetClassesRootText(u"CLSID\\{11111111-2222-3333-4444-555555555555}", u"Other");
  // This foreign subkey is what keeps the unprefixed ProgID key from being removed below.
  SetClassesRootText(u"mfpquery.SnmpCalls\\Extra", u"theirs");
  ASSERT_EQ(Run(kClassScript, false), S_OK);
  ASSERT_EQ(Run(kAppIdScript, false), S_OK);
  EXPECT_EQ(mfptest::DumpRegistry(HKEY_CLASSES_ROOT, u"CLSID"),
            "[]\n"
            "[{11111111-2222-3333-4444-555555555555}]\n"
            "@=REG_SZ:\"Other\"\n");
  EXPECT_EQ(mfptest::DumpRegistry(HKEY_CLASSES_ROOT, u"AppID"), "[]\n");  // NoRemove: stays, empty
  // The dump of a key that does not exist starts with "error". rfind with position 0 tests for
  // just that prefix, and the same check is used for absent keys in the other tests.
  EXPECT_EQ(mfptest::DumpRegistry(HKEY_CLASSES_ROOT, u"mfpquery.SnmpCalls.1").rfind("error", 0), 0u);
  // The plain key keeps what others put below it.
  EXPECT_EQ(mfptest::DumpRegistry(HKEY_CLASSES_ROOT, u"mfpquery.SnmpCalls"),
            "[]\n"
            "@=REG_SZ:\"SnmpCalls Class\"\n"
            "[Extra]\n"
            "@=REG_SZ:\"theirs\"\n");
  // Unregistering what is not there is no error.
  EXPECT_EQ(Run(kClassScript, false), S_OK);
}

TEST_F(RegistrarTest, ValueKindsDeleteAndEncodings) {
  // Covers the value kinds and escapes in one script: d takes decimal or 0x numbers, b takes hex
  // digits in either case, and e makes an expandable text. A doubled percent sign stands for one
  // and a doubled apostrophe for one, so 'It''s' names the key It's.
  const char* script =
      "HKLM { NoRemove Software { ForceRemove Kinds = d '0x2A' { val Count = d '4294967295' val Raw = b '00fF10' "
      "val Path = e '%%SystemRoot%%\\x' 'It''s' } Delete Gone } }";
  SetClassesRootText(u"Ignored", u"x");  // HKCR is untouched by an HKLM script
  HKEY gone = nullptr;
  // Gone gets a subkey, so Delete has to remove a whole tree and not just an empty key.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Gone\\Below", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &gone,
                            nullptr),
            ERROR_SUCCESS);
  RegCloseKey(gone);
  std::string error;
  ASSERT_EQ(Run(script, true, &error), S_OK) << error;
  // Values are listed in the order the script set them, unlike subkeys. The count 4294967295 is
  // the largest a DWORD holds.
  EXPECT_EQ(mfptest::DumpRegistry(HKEY_LOCAL_MACHINE, u"Software\\Kinds"),
            "[]\n"
            "@=REG_DWORD:0x0000002a\n"
            "\"Count\"=REG_DWORD:0xffffffff\n"
            "\"Raw\"=REG_BINARY:00 ff 10\n"
            "\"Path\"=REG_EXPAND_SZ:\"%SystemRoot%\\\\x\"\n"
            "[It's]\n");
  EXPECT_EQ(mfptest::DumpRegistry(HKEY_LOCAL_MACHINE, u"Software\\Gone").rfind("error", 0), 0u);
  // The same script in UTF-16 with its byte-order mark.
  std::u16string wide = u"\uFEFFHKCU { Wide = s '\u00e9t\u00e9' }";
  // The text is passed as raw bytes, two per unit. The length must be given because UTF-16 text
  // contains zero bytes that would otherwise end the string.
  std::string bytes(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
  ASSERT_EQ(plat::com::RunRegistrarScript(bytes, {}, true), S_OK);
  EXPECT_EQ(mfptest::DumpRegistry(HKEY_CURRENT_USER, u"Wide"), "[]\n@=REG_SZ:\"\xC3\xA9t\xC3\xA9\"\n");
}

TEST_F(RegistrarTest, ScriptsThatDoNotReadWriteNothing) {
  struct Case {
    const char* script;
    const char* error;
  };
  const Case cases[] = {
      {"HKXX { A }", "line 1: unknown root key"},
      {"HKCR { A = s 'x' { B } ", "line 1: '}' expected at the end"},
      {"HKCR\n{\n A = s 'unclosed }\n", "line 3: text without its closing quote"},
      {"HKCR { A = s '%NOPE%' }", "line 1: no replacement for %NOPE%"},
      {"HKCR { A = s '50% off' }", "line 1: '%' without its closing '%'"},
      {"HKCR { A = q 'x' }", "line 1: unknown value kind 'q'"},
      {"HKCR { A = s x }", "line 1: value text must be quoted"},
      {"HKCR { A = d '4294967296' }", "line 1: number out of range"},
      {"HKCR { A = d '12a' }", "line 1: bad number"},
      {"HKCR { A = b 'abc' }", "line 1: odd number of hex digits"},
      {"HKCR { A = b 'zz' }", "line 1: bad hex digit"},
      {"HKCR { 'A\\B' }", "line 1: a key name is one non-empty level"},
      {"HKCR { '' }", "line 1: a key name is one non-empty level"},
      {"HKCR { val X = s 'y' }", "line 1: a value needs a key"},
      {"HKCR { { } }", "line 1: key name expected"},
      {"HKCR { NoRemove }", "line 1: key name expected"},
      {"HKCR A", "line 1: '{' expected"},
      {"HKCR { A = s 'x' } \xff", "script is neither UTF-8 nor UTF-16 text"},
  };
  for (const auto& c : cases) {
    std::string error;
    // The failures share one code, so only the message tells them apart.
    EXPECT_EQ(Run(c.script, true, &error), HRESULT_FROM_WIN32(ERROR_INVALID_DATA)) << c.script;
    EXPECT_EQ(error, c.error) << c.script;
  }
  // Nesting to the limit reads; one level more is refused before anything is written.
  std::string limit = "HKCR { ";
  // Builds exactly the permitted depth: one K fewer than the limit opens a block, and the
  // innermost K has none. The root key does not count as a level.
  for (int i = 1; i < plat::com::kMaxRegistrarDepth; ++i) limit += "K { ";
  limit += "K ";
  for (int i = 1; i < plat::com::kMaxRegistrarDepth; ++i) limit += "} ";
  limit += "}";
  std::string limit_error;
  const auto read = plat::com::ParseRegistrarScript(limit, {}, &limit_error);
  ASSERT_TRUE(read) << limit_error;
  int levels = 0;
  // Walks down the first child of each key and counts until a key has no children.
  for (const auto* k = &read->at(0).keys; !k->empty(); k = &k->front().keys) ++levels;
  EXPECT_EQ(levels, plat::com::kMaxRegistrarDepth);
  std::string deep = "HKCR { First = s 'x' ";
  // One level past the limit. First stands before the nested keys, so it would exist if writing
  // began while the script was still being read.
  for (int i = 0; i < plat::com::kMaxRegistrarDepth + 1; ++i) deep += "K { ";
  for (int i = 0; i < plat::com::kMaxRegistrarDepth + 1; ++i) deep += "} ";
  deep += "}";
  std::string error;
  EXPECT_EQ(Run(deep.c_str(), true, &error), HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
  EXPECT_EQ(error, "line 1: keys nested too deep");
  // Neither this key nor the A of the table's scripts was written, which shows that a script is
  // read to its end before it is applied.
  EXPECT_EQ(mfptest::DumpRegistry(HKEY_CLASSES_ROOT, u"First").rfind("error", 0), 0u);
  EXPECT_EQ(mfptest::DumpRegistry(HKEY_CLASSES_ROOT, u"A").rfind("error", 0), 0u);
}

TEST_F(RegistrarTest, WithoutTheRightToWriteTheRegistryErrorComesBack) {
  // Takes back the right that SetUp granted to the user.
  plat::SetMachineSetting("Administrators", u"");
  EXPECT_EQ(Run(kClassScript, true), E_ACCESSDENIED);
}

// Runs a command line as a new process and gives its exit code.
DWORD RunProgram(const std::u16string& command_line) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into the command line, so it gets a copy it can change.
  std::u16string line = command_line;
  // 1000 means the process did not start and 1001 that it gave no exit code within 30 seconds.
  // Both lie well away from the codes regsvr32 is expected to return here.
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 1000;
  DWORD code = 1001;
  if (WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
  // The caller owns both handles from CreateProcessW, including the thread's, which is not used
  // here.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}

// Adds two installed libraries to the registrar fixture. regsvr32 runs as a separate process, and
// its effect is seen from this one through the registry and by creating an object.
class Regsvr32Test : public RegistrarTest {
 protected:
  void SetUp() override {
    RegistrarTest::SetUp();
    path_ = mfptest::InstallLibrary("comtest", u"C:\\Program Files\\Com Test");
    // Has no registration entries, for the cases where regsvr32 loads a library but cannot call
    // it.
    mfptest::InstallLibrary("ldplain", u"C:\\Program Files\\Com Test");
    // The apartment is needed by CreateAdder in this process, not by regsvr32.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  }
  void TearDown() override {
    CoUninitialize();
    RegistrarTest::TearDown();
  }
  // Tries to create the object and lets it go at once, returning only the result code. The pointer
  // stays null on failure, so Release is skipped then.
  HRESULT CreateAdder() {
    IAdder* a = nullptr;
    const HRESULT hr =
        CoCreateInstance(CLSID_ComTest, nullptr, CLSCTX_INPROC_SERVER, IID_IAdder, reinterpret_cast<void**>(&a));
    if (a) a->Release();
    return hr;
  }
  // The full path returned by the installation. It contains blanks, so tests put it in quotes on
  // the command line.
  std::u16string path_;
};

TEST_F(Regsvr32Test, RegistersAndUnregistersALibrary) {
  // Makes sure that the class is unknown at first, so the later success must come from the
  // registration.
  ASSERT_EQ(CreateAdder(), REGDB_E_CLASSNOTREG);
  ASSERT_EQ(RunProgram(u"regsvr32 /s \"" + path_ + u"\""), 0u);
  EXPECT_EQ(mfptest::DumpRegistry(HKEY_CLASSES_ROOT, u"CLSID\\{6F1A8B20-3C4D-4E5F-8A9B-0C1D2E3F4A5B}"),
            "[]\n"
            "@=REG_SZ:\"Adder Class\"\n"
            "[InprocServer32]\n"
            "@=REG_SZ:\"C:\\\\Program Files\\\\Com Test\\\\comtest.dll\"\n"
            "\"ThreadingModel\"=REG_SZ:\"Apartment\"\n"
            "[ProgID]\n"
            "@=REG_SZ:\"ComTest.Adder.1\"\n");
  EXPECT_EQ(CreateAdder(), S_OK);
  // Switches may follow the library, in either form and case.
  ASSERT_EQ(RunProgram(u"regsvr32.exe \"" + path_ + u"\" -U /S"), 0u);
  EXPECT_EQ(CreateAdder(), REGDB_E_CLASSNOTREG);
  // Unregistering removes the ProgID key along with the class key.
  EXPECT_EQ(mfptest::DumpRegistry(HKEY_CLASSES_ROOT, u"ComTest.Adder.1").rfind("error", 0), 0u);
}

TEST_F(Regsvr32Test, ExitCodesTellWhatFailed) {
  struct Case {
    std::u16string args;
    DWORD exit_code;
  };
  // The codes separate the stages: 1 for a command line that is not accepted, 3 for a library that
  // does not load, and 4 for a missing entry, whichever of the two entries was asked for. A
  // failure inside the entry itself gives 5 and is tested after the loop.
  const Case cases[] = {
      {u"/s", 1},                                                  // no library
      {u"/s /x \"" + path_ + u"\"", 1},                            // unknown switch
      {u"/s \"C:\\Program Files\\Com Test\\missing.dll\"", 3},     // cannot be loaded
      {u"/s \"C:\\Program Files\\Com Test\\ldplain.dll\"", 4},     // no DllRegisterServer
      {u"/u /s \"C:\\Program Files\\Com Test\\ldplain.dll\"", 4},  // no DllUnregisterServer
  };
  for (const auto& c : cases) EXPECT_EQ(RunProgram(u"regsvr32 " + c.args), c.exit_code) << plat::ToUtf8(c.args);
  // The entry's failure: a user who may not write HKCR.
  plat::SetMachineSetting("Administrators", u"");
  // The changed setting also holds in the child process, where the library's own writes are
  // refused.
  EXPECT_EQ(RunProgram(u"regsvr32 /s \"" + path_ + u"\""), 5u);
  // The refused registration left no usable class entry behind.
  EXPECT_EQ(CreateAdder(), REGDB_E_CLASSNOTREG);
}

}  // namespace
