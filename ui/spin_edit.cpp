#include "ui/spin_edit.h"

#include <QAction>
#include <QFocusEvent>
#include <QKeyEvent>
#include <algorithm>

namespace trellion {
namespace {

// An optional sign and at least one digit. A plain check rather than a regular expression, whose
// compiler would map memory that is writable and executable at once.
bool IsWholeNumber(const QString& text) {
  const bool hasSign = text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-'));
  const auto digits = QStringView(text).sliced(hasSign ? 1 : 0);
  return !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
  });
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

// Only a whole number in range is final; any other text stays as typed until the focus leaves.
QValidator::State TSpinEdit::validate(QString& input, int&) const {
  const QString trimmed = input.trimmed();
  if (!IsWholeNumber(trimmed)) return QValidator::Intermediate;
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

// Qt selects the whole text when the focus arrives by Tab. The focus the field is given at the
// window's start arrives by activation instead, and there the caret would stand before the
// number, so that typing would add to it rather than replace it.
void TSpinEdit::focusInEvent(QFocusEvent* event) {
  QSpinBox::focusInEvent(event);
  if (!focusedBefore_ && event->reason() == Qt::ActiveWindowFocusReason) selectAll();
  focusedBefore_ = true;
}

bool TSpinEdit::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
    const QList<QAction*> actions = window()->findChildren<QAction*>();
    if (std::any_of(actions.begin(), actions.end(), [&](const QAction* action) {
          return action->isEnabled() && action->shortcut() == pressed;
        })) {
      return true;  // left unaccepted: the shortcut fires
    }
  }
  return QSpinBox::event(event);
}

}  // namespace trellion
