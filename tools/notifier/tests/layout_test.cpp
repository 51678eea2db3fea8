// The layout check over every dialog template of the module in every language it carries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/hostroot.h"
#include "testkit/layout.h"

namespace {

TEST(Layout, EveryDialogTemplateInEveryLanguageKeepsItsControlsAndTextsInside) {
  kq::testkit::TempHostRoot root;
  EXPECT_EQ(kq::testkit::TemplateProblems(nullptr, "notifier"), std::vector<std::string>{});
}

}  // namespace
