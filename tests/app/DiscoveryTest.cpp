// Installation discovery over a test prefix: the product keys the INI text
// names and the fixed key, read in the registry's 32-bit view.

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/udmDek.h"

namespace xxj::testing {
namespace {

using Folders = std::vector<std::string>;

// Every key is written under the 32-bit view path, while the INI names the same keys as
// "\SOFTWARE\...". The tests expect discovery to map one to the other.
const std::string kWow = "Software\\Wow6432Node\\Velmora\\";

class Discovery : public ::testing::Test {
 protected:
  // TempFolder is the Windows form of the prefix's temp/ folder, so the INI written by Ini is the
  // one discovery reads.
  Discovery() { dm.TempFolder = "C:\\temp\\"; }

  void Ini(const std::string& body) {
    // The section header is prepended, so each body supplies only CRLF-terminated lines.
    app.prefix.WriteFile("temp/2006ExeRegPath.ini", "[ExeRegPath]\r\n" + body);
  }
  // A version key with its ExePath in an existing folder below drive C:.
  void Version(const std::string& product, const std::string& version, const std::string& folder) {
    // An empty version puts ExePath on the product key itself. The host file is created because
    // ExePath must point into an existing folder; that folder, with a trailing backslash, is what
    // discovery reports.
    registry.push_back({kWow + product + (version.empty() ? "" : "\\" + version), "ExePath",
                        "C:\\" + folder + "\\host.exe"});
    app.prefix.WriteFile(folder + "/host.exe", "");
  }
  void Value(const std::string& product, const std::string& name, const std::string& version) {
    registry.push_back({kWow + product, name, version});
  }
  void Discover() {
    // The whole registry accumulated so far is rewritten before each discovery, so entries added
    // between two Discover calls are present.
    app.prefix.WriteSystemReg(registry);
    dm.DiscoverInstallations();
  }

  AppPrefix app;
  TdmDek dm{app.machine};
  std::vector<RegistryEntry> registry;
};

TEST_F(Discovery, KeysStartingWithExeRegPathInAnyCaseAreProductKeys) {
  // Each product gets CurVer "v" and a folder named F plus the product name, so every reported
  // folder shows which key produced it.
  for (const char* product : {"P1", "P2", "P3", "P4", "ZKPM2006_SZ"}) {
    Value(product, "CurVer", "v");
    Version(product, "v", std::string("F") + product);
  }
  Ini("ExeRegPath=\\SOFTWARE\\Velmora\\ZKPM2006_SZ\\\r\n"
      "exeregpath16 = \\SOFTWARE\\Velmora\\P1\\\r\n"
      "EXEREGPATHanything=\\SOFTWARE\\Velmora\\P2\\\r\n"
      "MyExeRegPath=\\SOFTWARE\\Velmora\\P3\\\r\n"
      "Remark=\\SOFTWARE\\Velmora\\P4\\\r\n"
      "ExeRegPathEmpty=\r\n");
  Discover();
  // A name counts only if it begins with ExeRegPath, in any case and with spaces around it.
  // MyExeRegPath and Remark are ignored, and the empty value adds nothing. The first key goes to
  // the legacy list, while P1 and P2 go to the ordinary list.
  EXPECT_EQ(dm.LegacyInstallFolders, Folders{"C:\\FZKPM2006_SZ\\"});
  EXPECT_EQ(dm.InstallFolders, (Folders{"C:\\FP1\\", "C:\\FP2\\"}));
}

TEST_F(Discovery, EveryValueAndEveryListingCountsSoFoldersRepeat) {
  Value("ZKPM2016_SZ", "CurVer", "a");
  Value("ZKPM2016_SZ", "CurNetVer", "a");
  Value("ZKPM2016_SZ", "CurNetCloVer", "b");
  Version("ZKPM2016_SZ", "a", "A");
  Version("ZKPM2016_SZ", "b", "B");
  Ini("ExeRegPath16=\\SOFTWARE\\Velmora\\ZKPM2016_SZ\\\r\n"
      "ExeRegPath16=\\SOFTWARE\\Velmora\\Other\\\r\n");
  Discover();
  // The second key of the same name reads the first one's value.
  EXPECT_EQ(dm.InstallFolders,
            (Folders{"C:\\A\\", "C:\\A\\", "C:\\B\\", "C:\\A\\", "C:\\A\\", "C:\\B\\"}));
  EXPECT_TRUE(dm.LegacyInstallFolders.empty());
}

TEST_F(Discovery, FixedKeyComesLastAndAloneWithoutIni) {
  Value("ZKPM2013_SZJSYH", "CurVer", "1");
  Version("ZKPM2013_SZJSYH", "1", "Fixed");
  Value("ZKPM2012_SZ", "CurVer", "1");
  Version("ZKPM2012_SZ", "1", "Named");
  Discover();
  // Without an INI, only the fixed key is probed.
  EXPECT_EQ(dm.InstallFolders, Folders{"C:\\Fixed\\"});

  Ini("ExeRegPath12=\\SOFTWARE\\Velmora\\ZKPM2012_SZ\\\r\n"
      "ExeRegPath13=\\SOFTWARE\\Velmora\\ZKPM2013_SZJSYH\\\r\n");
  Discover();
  // With the INI, the fixed key is probed through its own listing and then again as the fixed key,
  // last, so its folder appears twice.
  EXPECT_EQ(dm.InstallFolders, (Folders{"C:\\Named\\", "C:\\Fixed\\", "C:\\Fixed\\"}));
}

TEST_F(Discovery, KeyWithoutValuesUsesItsOwnExePathSixTimes) {
  Version("Bare", "", "BareHost");
  Ini("ExeRegPathBare=\\SOFTWARE\\Velmora\\Bare\\\r\n");
  Discover();
  // With no version values, every probe falls back to the key's own ExePath, and each of the six
  // probes adds the folder.
  EXPECT_EQ(dm.InstallFolders, Folders(6, "C:\\BareHost\\"));
}

TEST_F(Discovery, WhatCannotBeFoundAddsNothing) {
  // A deleted program folder, a version key that is missing, an empty
  // ExePath, a key only in the 64-bit view.
  Value("Gone", "CurVer", "1");
  registry.push_back({kWow + "Gone\\1", "ExePath", "C:\\Gone\\host.exe"});
  Value("NoVersion", "CurVer", "9");
  Value("Empty", "CurVer", "1");
  registry.push_back({kWow + "Empty\\1", "ExePath", ""});
  // This key lies outside the 32-bit view, so its existing host file is never reached.
  registry.push_back({"Software\\Velmora\\Native\\1", "ExePath", "C:\\Native\\host.exe"});
  registry.push_back({"Software\\Velmora\\Native", "CurVer", "1"});
  app.prefix.WriteFile("Native/host.exe", "");
  Ini("ExeRegPath1=\\SOFTWARE\\Velmora\\Gone\\\r\nExeRegPath2=\\SOFTWARE\\Velmora\\NoVersion\\\r\n"
      "ExeRegPath3=\\SOFTWARE\\Velmora\\Empty\\\r\nExeRegPath4=\\SOFTWARE\\Velmora\\Native\\\r\n"
      "ExeRegPath5=\\SOFTWARE\\Velmora\\Missing\\\r\n");
  // Stale entries are set first to show that discovery empties both lists before filling them.
  dm.InstallFolders = {"C:\\stale\\"};
  dm.LegacyInstallFolders = {"C:\\stale\\"};
  Discover();
  EXPECT_TRUE(dm.InstallFolders.empty());
  EXPECT_TRUE(dm.LegacyInstallFolders.empty());
}

TEST_F(Discovery, TheKeyPathAloneDecidesTheList) {
  Value("zkpm2006_lower", "CurVer", "1");
  Version("zkpm2006_lower", "1", "Lower");
  Value("ZKPM2006_SZ", "CurVer", "1");
  Version("ZKPM2006_SZ", "1", "Program2016");
  Ini("ExeRegPath=\\SOFTWARE\\Velmora\\ZKPM2006_SZ\\\r\n"
      "ExeRegPathL=\\SOFTWARE\\Velmora\\zkpm2006_lower\\\r\n");
  Discover();
  // The folder name plays no part. Only the ZKPM2006_SZ key path sends a folder to the legacy
  // list, even lower-case "zkpm2006" does not.
  EXPECT_EQ(dm.LegacyInstallFolders, Folders{"C:\\Program2016\\"});
  EXPECT_EQ(dm.InstallFolders, Folders{"C:\\Lower\\"});
}

TEST_F(Discovery, ProbeReadsTheValueOfItsIndex) {
  Value("P", "CurProVer", "pro");
  Value("P", "CurCloVer", "clo");
  Version("P", "pro", "Pro");
  Version("P", "clo", "Clo");
  // ProbeProductKey is called directly, without an INI or Discover, so the registry must be
  // written here.
  app.prefix.WriteSystemReg(registry);
  dm.ProbeProductKey(2, "\\SOFTWARE\\Velmora\\P\\");
  dm.ProbeProductKey(4, "\\SOFTWARE\\Velmora\\P\\");
  // Index 2 reads CurProVer and index 4 reads CurCloVer. Each probe appends one folder, in call
  // order.
  EXPECT_EQ(dm.InstallFolders, (Folders{"C:\\Pro\\", "C:\\Clo\\"}));
}

}  // namespace
}  // namespace xxj::testing
