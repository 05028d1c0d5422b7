#pragma once

#include <QString>

namespace trellion {

// Throws std::runtime_error if writing `outputPath` would overwrite the regular file at
// `inputPath`, under whatever name: the same path spelt otherwise, a symbolic or a hard link.
// Standard input ("-") and files that do not exist yet are never in the way.
void RefuseOverwritingInput(const QString& outputPath, const QString& inputPath);

// The same for standard input, open on `inputDescriptor`: whatever file it reads is not to be
// written before it is read. Standard input that is not a regular file is never in the way.
void RefuseOverwritingStandardInput(const QString& outputPath, int inputDescriptor);

// Whether `first` and `second` name one file: the same path spelt otherwise, a symbolic or a hard
// link to it, or, where it does not exist yet, the same name in one folder by any of its names.
bool SameFile(const QString& first, const QString& second);

}  // namespace trellion
