/*
 * Checks the lookups that lead from a printer driver's name to a model bit, and from that bit to a
 * table row and a registry key. The bit is the link between the steps: 0 means no model, and a row
 * or key is found for exactly one known bit. The list of file-output port names is tested apart
 * from the rows. Names are compared exactly, and null input gives the "not found" answer.
 */
#include "hosthelpers/model_table.h"

#include <gtest/gtest.h>

#include <string>

#include "hosthelpers/hostenv.h"

namespace {

using namespace hosthelpers;

TEST(ModelTable, DriverNamesMatchExactly) {
  struct Case {
    const char16_t* name;
    std::uint32_t bit;
  } cases[] = {
      {u"Veltrin KQV-6 Polytint PLVM", 0x010},
      {u"Veltrin KQV-6", 0x008},
      {u"Veltrin KQ-3", 0x001},
      {u"Veltrin KQV300", 0x400},
      {u"Veltrin KQV-6e Polytint PLVM", 0x200},
      {u"Veltrin KQV-6 Ink Server", 0x020},
      {u"Veltrin KQV-6 Polytint PLVM ", 0},
      {u"veltrin KQV-6 Polytint PLVM", 0},
      {u"Veltrin KQV-6 Polytint", 0},
      {u"", 0},
  };
  for (const auto& c : cases) {
    // Narrows the name unit by unit for the trace, which loses nothing because these names are
    // ASCII.
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    EXPECT_EQ(ModelBitOfDriverName(c.name), c.bit);
  }
  EXPECT_EQ(ModelBitOfDriverName(nullptr), 0u);
}

TEST(ModelTable, RowsOfThisEdition) {
  const ModelRow* row = FindModelRow(0x010);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(std::u16string(row->fileOutputPort), u"KQV6PTFPort:");
  EXPECT_EQ(std::u16string(row->uiPluginFile), u"uishim.dll");
  EXPECT_EQ(std::u16string(GetToolsRegistryKey(0x010)), u"SOFTWARE\\Veltrin\\KQV-6 PT Tools");
  // A row may exist and still hold null strings, so callers must test these fields before use.
  const ModelRow* ink = FindModelRow(0x020);
  ASSERT_NE(ink, nullptr);
  EXPECT_EQ(ink->fileOutputPort, nullptr);
  EXPECT_EQ(ink->uiPluginFile, nullptr);
  EXPECT_EQ(std::u16string(GetToolsRegistryKey(0x020)), u"SOFTWARE\\Veltrin\\KQV-6 IS Tools");
  // The rejected values are no bit, two known bits together, the first bit above 0x400, and a
  // known bit with a high bit added.
  for (std::uint32_t notOne : {0u, 0x030u, 0x800u, 0x80000010u}) {
    SCOPED_TRACE(notOne);
    EXPECT_EQ(FindModelRow(notOne), nullptr);
    EXPECT_EQ(GetToolsRegistryKey(notOne), nullptr);
  }
  EXPECT_EQ(kModelCount, 11u);
}

TEST(ModelTable, FileOutputPortNames) {
  EXPECT_EQ(kFileOutputPortCount, 11u);
  EXPECT_TRUE(IsFileOutputPortName(u"FILE:"));
  EXPECT_TRUE(IsFileOutputPortName(u"KQV6PTFPort:"));
  EXPECT_TRUE(IsFileOutputPortName(u"KQV300FPort:"));
  EXPECT_FALSE(IsFileOutputPortName(u"KQV6PLVMFPort"));  // this edition's own port is not listed
  EXPECT_FALSE(IsFileOutputPortName(u"file:"));
  EXPECT_FALSE(IsFileOutputPortName(u"USB001"));
  EXPECT_FALSE(IsFileOutputPortName(nullptr));
}

}  // namespace
