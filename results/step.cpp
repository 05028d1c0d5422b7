#include "results/step.h"

#include <cmath>

namespace trellion {

const char* FigureUnitWord(TFigureUnit unit) {
  switch (unit) {
    case TFigureUnit::Instructions:
      return "instructions";
    case TFigureUnit::Jumps:
      return "jumps";
    case TFigureUnit::Pages:
      return "pages";
    case TFigureUnit::Bytes:
      break;
  }
  return "bytes";
}

double DeviationPercent(double measured, double figure) {
  // + 0.0 turns a rounded -0.0 into 0.
  return std::round(1000 * (measured / figure - 1)) / 10 + 0.0;
}

}  // namespace trellion
