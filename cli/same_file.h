#pragma once

#include <QString>

namespace trellion {

// Throws std::runtime_error if writing `outputPath` would overwrite the regular file at
// `inputPath`, under whatever name: the same path spelt otherwise, a symbolic or a hard link.
// Standard input ("-") and files that do not exist yet are never in the way.
void RefuseOverwritingInput(const QString& outputPath, const QString& inputPath);

}  // namespace trellion
