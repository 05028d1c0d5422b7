#include "ui/spin_edit.h"

#include <QRegularExpression>

namespace trellion {
namespace {

bool IsWholeNumber(const QString& text) {
  static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
  return wholeNumber.match(text).hasMatch();
}

// A sign alone, or nothing, may still become a number.
bool IsNumberSoFar(const QString& text) {
  return text.isEmpty() || text == QLatin1String("+") || text == QLatin1String("-");
}

}  // namespace

int ReadSpinValue(const QString& text, int minimum, int maximum) {
  const QString trimmed = text.trimmed();
  if (!IsWholeNumber(trimmed)) return minimum;
  bool fits = false;
  const qlonglong number = trimmed.toLongLong(&fits);
  // Too many digits for 64 bits: the sign alone says which bound is nearer.
  if (!fits) return trimmed.startsWith(QLatin1Char('-')) ? minimum : maximum;
  if (number < minimum) return minimum;
  if (number > maximum) return maximum;
  return static_cast<int>(number);
}

TSpinEdit::TSpinEdit(QWidget* parent) : QSpinBox(parent) {}

QValidator::State TSpinEdit::validate(QString& input, int&) const {
  const QString trimmed = input.trimmed();
  if (IsNumberSoFar(trimmed)) return QValidator::Intermediate;
  if (!IsWholeNumber(trimmed)) return QValidator::Invalid;
  bool fits = false;
  const qlonglong number = trimmed.toLongLong(&fits);
  return fits && number >= minimum() && number <= maximum() ? QValidator::Acceptable
                                                            : QValidator::Intermediate;
}

// Called by the spin box with text that is not acceptable, when the focus leaves or Enter is
// pressed.
void TSpinEdit::fixup(QString& input) const {
  input = QString::number(ReadSpinValue(input, minimum(), maximum()));
}

int TSpinEdit::valueFromText(const QString& text) const {
  return ReadSpinValue(text, minimum(), maximum());
}

}  // namespace trellion
