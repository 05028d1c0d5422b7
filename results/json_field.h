#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "measure/core_clock.h"
#include "measure/kernel_form.h"
#include "results/quoted.h"
#include "results/results_json.h"
#include "results/run_context.h"

namespace trellion {

// Bounds of what a report may claim, wide enough for any machine.
constexpr std::int64_t MaxProcessors = 1 << 20;
constexpr std::int64_t MaxCacheLevel = 8;
constexpr std::int64_t MaxCacheBytes = std::int64_t{1} << 50;
constexpr std::int64_t MaxWhole = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t MaxExactWhole = std::int64_t{1} << 53;  // a double holds every whole number
constexpr double MaxRunSeconds = 7 * 24 * 3600;
// CPUID's family (base 0xF plus an 8-bit extension), model (8 bits with its extension), stepping
// and hybrid core type.
constexpr std::int64_t MaxCpuidFamily = 0xF + 0xFF;
constexpr std::int64_t MaxCpuidModel = 0xFF;
constexpr std::int64_t MaxCpuidStepping = 0xF;
constexpr std::int64_t MaxCpuidCoreType = 0xFF;
constexpr std::int64_t MaxTlbEntries = 1 << 20;
// The largest tick count a counter holds.
constexpr std::int64_t MaxCount = std::numeric_limits<std::uint32_t>::max();

// A JSON value and where it stands in the document, for messages that name the field.
class TJsonField {
 public:
  TJsonField(QJsonValue value, std::string path)
      : value_(std::move(value)), path_(std::move(path)) {}

  // The path of member `name` of this object.
  std::string PathOf(const char* name) const { return path_.empty() ? name : path_ + "." + name; }
  TJsonField Member(const char* name) const {
    const QJsonObject object = Object();
    const std::string path = PathOf(name);
    if (!object.contains(QLatin1String(name))) throw TJsonError(path + " is missing");
    return {object.value(QLatin1String(name)), path};
  }
  QJsonObject Object() const {
    if (!value_.isObject()) Fail("is not an object");
    return value_.toObject();
  }
  // The elements, of which there must be `count` if it is given.
  std::vector<TJsonField> Elements(std::optional<int> count = std::nullopt) const {
    if (!value_.isArray()) Fail("is not an array");
    const QJsonArray array = value_.toArray();
    if (count && array.size() != *count) {
      Fail("has " + std::to_string(array.size()) + " elements, not " + std::to_string(*count));
    }
    std::vector<TJsonField> elements;
    for (qsizetype i = 0; i < array.size(); ++i) {
      elements.emplace_back(array.at(i), path_ + "[" + std::to_string(i) + "]");
    }
    return elements;
  }
  std::string String() const {
    if (!value_.isString()) Fail("is not a string");
    return value_.toString().toStdString();
  }
  // A whole number from `lowest` to `highest`.
  std::int64_t Whole(std::int64_t lowest, std::int64_t highest) const {
    if (!value_.isDouble()) Fail("is not a number");
    const double number = value_.toDouble();
    if (number != std::floor(number)) Fail("is not a whole number");
    if (number < static_cast<double>(lowest) || number > static_cast<double>(highest)) {
      Fail("is " + Number(number) + ", outside " + std::to_string(lowest) + " to " +
           std::to_string(highest));
    }
    return static_cast<std::int64_t>(number);
  }
  // Nothing where the member is missing (a report from before it) or null, else the member.
  std::optional<TJsonField> OptionalMember(const char* name) const {
    if (!Object().contains(QLatin1String(name))) return std::nullopt;
    return Member(name).UnlessNull();
  }
  // Nothing for null, else this field.
  std::optional<TJsonField> UnlessNull() const {
    if (value_.isNull()) return std::nullopt;
    return *this;
  }
  bool Boolean() const {
    if (!value_.isBool()) Fail("is not true or false");
    return value_.toBool();
  }
  double NonNegative() const {
    if (!value_.isDouble()) Fail("is not a number");
    const double number = value_.toDouble();
    if (!(number >= 0) || !std::isfinite(number)) Fail("is not a number of at least 0");
    return number;
  }
  double Finite() const {
    if (!value_.isDouble() || !std::isfinite(value_.toDouble())) Fail("is not a number");
    return value_.toDouble();
  }
  // Seconds from 0 to a week, more than any run takes.
  double Seconds() const {
    const double number = NonNegative();
    if (number > MaxRunSeconds) Fail("is " + Number(number) + ", outside 0 to a week of seconds");
    return number;
  }
  // A share from 0 to 1.
  double Share() const {
    const double number = NonNegative();
    if (number > 1) Fail("is " + Number(number) + ", outside 0 to 1");
    return number;
  }
  double ClockGHz() const {
    if (!value_.isDouble()) Fail("is not a number");
    const double number = value_.toDouble();
    if (!(number >= MinClockGHz && number <= MaxClockGHz)) {
      Fail("is " + Number(number) + ", outside " + QByteArray::number(MinClockGHz).toStdString() +
           " to " + QByteArray::number(MaxClockGHz).toStdString() + " GHz");
    }
    return number;
  }
  TCacheKind CacheKind() const {
    const std::string name = String();
    if (const auto kind = CacheKindNamed(name)) return *kind;
    Fail("is " + Quoted(name) + ", not Data, Instruction or Unified");
  }
  TKernelFormId Form() const {
    const std::string name = String();
    if (const auto form = KernelFormNamed(name)) return *form;
    Fail("is " + Quoted(name) + ", not " + KernelFormNameList());
  }
  const std::string& Path() const { return path_; }

 private:
  static std::string Number(double number) {
    return QByteArray::number(number, 'g', 17).toStdString();
  }
  [[noreturn]] void Fail(const std::string& what) const { throw TJsonError(path_ + " " + what); }

  QJsonValue value_;
  std::string path_;
};

}  // namespace trellion
