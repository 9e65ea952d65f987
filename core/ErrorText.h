#pragma once

// The user's words for why the system refused something: the one table that every box and
// the rename dialog take their reasons from.

#include <QString>

#include <system_error>

namespace errors {

/// A Japanese sentence for the reasons a user meets often (a name not found or taken, no room,
/// a read-only volume, a name too long or with characters the volume refuses, no permission,
/// busy, another volume); the system's own text for the rest. Empty for no error.
QString ReasonText(const std::error_code& error);

} // namespace errors
