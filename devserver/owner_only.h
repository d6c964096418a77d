#pragma once
// Files and folders of the local backend hold password verifiers, codes, keys and users' objects:
// only their owner may read them.

#include <QString>

namespace kv::devserver {

// Makes the folder and each missing parent readable by the owner only; the folder itself is made
// so even when it already exists. False when a folder cannot be made.
bool makeOwnerOnlyFolder(const QString& path);

} // namespace kv::devserver
