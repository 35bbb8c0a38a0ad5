#pragma once

#include <QString>

namespace nv {

// Where the HTML manual of the given name is: beside the program in a build tree, else in the
// documentation folder of an installed copy (<prefix>/share/doc/zentor beside <prefix>/bin).
// The beside-the-program name when neither exists, so the message names a real place to look.
// programDir: the program's folder when empty.
QString ManualFile(const QString& name, const QString& programDir = QString());

} // namespace nv
