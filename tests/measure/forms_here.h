#pragma once

#include <vector>

#include "measure/kernel_form.h"

namespace trellion {

// The forms this machine runs: the x86-64 form everywhere, the IA-32 form where 32-bit code runs.
inline std::vector<const TKernelForm*> FormsThatRunHere() {
  std::vector<const TKernelForm*> forms;
  for (const TKernelForm* form : AllKernelForms()) {
    if (form->runsHere()) forms.push_back(form);
  }
  return forms;
}

}  // namespace trellion
