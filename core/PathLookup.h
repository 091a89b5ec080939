#pragma once

class QString;

// The path to open for a voice file: each component that does not exist as
// written is replaced by the entry in the same place whose name matches it
// ignoring letter case, the first in code-point order when several do. A
// path that cannot be matched comes back as written. The result uses '/'.
// A folder whose name holds bytes that are no UTF-8 comes back as a path
// through a handle held open on it, as Qt cannot name it otherwise.
[[nodiscard]] QString resolvePathIgnoringCase(const QString& path);
