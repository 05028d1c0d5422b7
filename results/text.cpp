#include "results/text.h"

#include <algorithm>
#include <cstdio>

namespace trellion {

std::string FormatFixed(double value, int decimals) {
  // Measured first, so that no value is cut, however many digits it has.
  const int length = std::snprintf(nullptr, 0, "%.*f", decimals, value);
  std::string text(static_cast<std::size_t>(length), '\0');
  std::snprintf(text.data(), text.size() + 1, "%.*f", decimals, value);
  return text;
}

std::string FormatBodySize(int bytes) {
  return std::to_string(bytes) + " bytes (" + FormatFixed(bytes / 1024.0, 1) + " KiB)";
}

std::string FormatIpc(double ipc) {
  return ipc > 0 ? FormatFixed(ipc, 2) : "n/a";
}

std::string SizeText(std::uint64_t bytes) {
  constexpr std::uint64_t KiB = 1024, MiB = 1024 * KiB, GiB = 1024 * MiB;
  if (bytes != 0 && bytes % GiB == 0) return std::to_string(bytes / GiB) + " GiB";
  if (bytes != 0 && bytes % MiB == 0) return std::to_string(bytes / MiB) + " MiB";
  if (bytes != 0 && bytes % KiB == 0) return std::to_string(bytes / KiB) + " KiB";
  return std::to_string(bytes) + " bytes";
}

std::string ShortSize(std::int64_t bytes) {
  if (bytes >= 1000 * 1024) return FormatFixed(static_cast<double>(bytes) / 1048576.0, 1) + " MiB";
  return FormatFixed(static_cast<double>(bytes) / 1024.0, 1) + " KiB";
}

std::string GroupedCount(std::int64_t count) {
  std::string digits = std::to_string(count < 0 ? -count : count);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
  return (count < 0 ? "-" : "") + digits;
}

std::string ListText(const std::vector<std::string>& items, const char* last) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == items.size() ? last : ", ") + items[i];
  }
  return text;
}

std::string SpacingsText(TJumpFamily family) {
  std::vector<std::string> spacings;
  for (const int spacing : SpacingsOf(family)) spacings.push_back(std::to_string(spacing));
  return ListText(spacings, " or ");
}

std::string JumpFamiliesText() {
  return ListText({JumpFamilyWord(TJumpFamily::Jumps), JumpFamilyWord(TJumpFamily::Pages)}, " or ");
}

std::string ChainOrderText() {
  std::string text;
  for (const int spacing : SpacingsOf(TJumpFamily::Jumps)) text += std::to_string(spacing) + ", ";
  return text.substr(0, text.size() - 2) + " bytes, " + JumpFamilyWord(TJumpFamily::Pages);
}

int Columns(const std::string& text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(), [](char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  }));
}

std::string PadRight(const std::string& text, int width) {
  return text + std::string(std::max(width - Columns(text), 0), ' ');
}

std::string PadLeft(const std::string& text, int width) {
  return std::string(std::max(width - Columns(text), 0), ' ') + text;
}

std::string CountText(std::int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::vector<TKernelFormId> MeasuredForms(const TRunResults& results) {
  std::vector<TKernelFormId> forms;
  for (const TKernelForm* form : AllKernelForms()) {
    for (int k = 0; k < PatternCount; ++k) {
      if (results.measured[k] && results.forms[k] == form->id) {
        forms.push_back(form->id);
        break;
      }
    }
  }
  return forms;
}

std::string KernelFormLabels(const TRunResults& results) {
  const std::vector<TKernelFormId> forms = MeasuredForms(results);
  std::string text;
  for (std::size_t f = 0; f < forms.size(); ++f) {
    text += (f == 0 ? "" : " and ") + std::string(KernelForm(forms[f]).label);
  }
  return text;
}

std::string KernelsOfRun(const TRunResults& results) {
  const std::string forms = KernelFormLabels(results);
  return forms.empty() ? "no kernels" : forms + " kernels";
}

}  // namespace trellion
