// The text field of a type-2 record for the save-flow tests: the print file, the document name
// and the four message texts, one after another, each with its terminator.
#pragma once

#include <string>

#include "hosthelpers/messenger.h"

namespace notifier::testing {

inline std::string SaveText(const std::string& printFile, const std::string& document) {
  std::string text;
  for (const std::string& s :
       {printFile, document, std::string("Missing KQQuick Dll module."), std::string("Copy failed."),
        std::string("Delete failed."), std::string("Dialog error.")})
    text += s + '\0';
  text.resize(hosthelpers::messenger::kTextBytes, '\0');
  return text;
}

}  // namespace notifier::testing
