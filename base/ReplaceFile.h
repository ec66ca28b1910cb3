#pragma once
#include <string>
#include <string_view>
#include <sys/types.h>

namespace corvane {

// Replaces File with Content in one step: Content goes to a new file of its
// own beside File (never one that is there already, nor through a link), is
// flushed to disk and renamed over File, so that a failure leaves any earlier
// file as it was and a crash leaves either the old file or the whole new one.
// The new file gets Mode, less the umask unless ExactMode. Returns 0, or the
// errno of the step that failed (the new file is then removed).
int ReplaceFile(const std::string& file, std::string_view content, mode_t mode, bool exactMode);

}
