// The layout check over every dialog template of the module in every language it carries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/hostroot.h"
#include "testkit/layout.h"

namespace {

TEST(Layout, EveryDialogTemplateInEveryLanguageKeepsItsControlsAndTextsInside) {
  kq::testkit::TempHostRoot root;
  for (const std::string& fault : kq::testkit::TemplateProblems(nullptr, "flashkit")) ADD_FAILURE() << fault;
}

}  // namespace
