#pragma once
// Saving a copy of a take's movie where the user chose: the copy is written to a temporary file in the
// destination's folder and renamed over the destination only once it is whole, so an existing file there is
// replaced in one step and a failed copy (a full disk, a folder that is not writable) leaves it as it was.
// A destination that is the movie itself is refused.
//
// Thread rule: any thread; the work is synchronous (callers run it off the main thread).
#include <QString>
#include <optional>

namespace VideoCopy {

// Copies `source` to `destination`; the reason it could not, as one phrase for people, or none when it did.
[[nodiscard]] std::optional<QString> copy(const QString& source, const QString& destination);

} // namespace VideoCopy
