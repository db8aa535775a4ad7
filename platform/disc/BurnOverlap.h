#pragma once
// Whether a burn would write over what it reads. A drive whose disc is a file writes that file
// from its first byte: burning an image onto itself, or a folder into a file inside it, destroys
// the data while it is being read.

#include <QString>

namespace vidlume {

// True when target (the file a burn writes, which need not exist yet) is the same file as source
// (same device and inode, whatever the names or links), or lies anywhere below source when source
// is a folder. Symbolic links on either side are followed. False when source does not exist.
bool BurnWouldOverwriteSource(const QString& target, const QString& source);

} // namespace vidlume
