#include "ui/window_arguments.h"

#include <QCommandLineParser>

namespace trellion {
namespace {

void DescribeOptions(QCommandLineParser& parser) {
  parser.setApplicationDescription(
      QStringLiteral("Shows how fast this processor runs code as a loop body grows."));
  parser.addOption({QStringLiteral("explore"),
                    QStringLiteral("Open the explorer: sweeps, jump runs and saved runs of every "
                                   "kind, up to eight at once.")});
  parser.addOption(
      {{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and end.")});
  parser.addPositionalArgument(
      QStringLiteral("FILE"),
      QStringLiteral("A run to open (CSV or a JSON run report); sweeps, jump runs and reports of "
                     "several runs open in the explorer."),
      QStringLiteral("[FILE...]"));
}

}  // namespace

TWindowArguments ParseWindowArguments(const QStringList& arguments) {
  QCommandLineParser parser;
  DescribeOptions(parser);
  if (!parser.parse(arguments)) {
    throw TWindowUsageError(parser.errorText().toStdString());
  }
  TWindowArguments result;
  result.explore = parser.isSet(QStringLiteral("explore"));
  result.help = parser.isSet(QStringLiteral("help"));
  result.files = parser.positionalArguments();
  return result;
}

QString WindowUsageText() {
  QCommandLineParser parser;
  DescribeOptions(parser);
  return parser.helpText();
}

}  // namespace trellion
