// The IP-address procedure: CIp3Page (142, the method), CIp1Page (140, static address),
// CIp4Page (143, host name) and CIp2Page (141, a confirmation page no transition leads to).
// Every printer action goes through the sheet; the values live in the sheet.
#pragma once

#include <cstdint>

#include "page_base.h"

namespace caredesk {

class CIp3Page : public CMelvoPage {
 public:
  explicit CIp3Page(CMelvoSheet& sheet) : CMelvoPage(kPageIp3, sheet) {}
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardBack() override;
  LRESULT OnWizardNext() override;
};

class CIp1Page : public CMelvoPage {
 public:
  explicit CIp1Page(CMelvoSheet& sheet) : CMelvoPage(kPageIp1, sheet) {}
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardBack() override;
  LRESULT OnWizardNext() override;

  // The three controls' values, first octet in the high byte.
  std::uint32_t Address = 0;
  std::uint32_t Mask = 0;
  std::uint32_t Gateway = 0;
};

class CIp4Page : public CMelvoPage {
 public:
  explicit CIp4Page(CMelvoSheet& sheet) : CMelvoPage(kPageIp4, sheet) {}
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardBack() override;
  LRESULT OnWizardNext() override;
};

class CIp2Page : public CMelvoPage {
 public:
  explicit CIp2Page(CMelvoSheet& sheet) : CMelvoPage(kPageIp2, sheet) {}
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardBack() override;
  LRESULT OnWizardNext() override;
};

}  // namespace caredesk
