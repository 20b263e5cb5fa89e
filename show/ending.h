// SPDX-License-Identifier: GPL-2.0-or-later
// How the programs end: the status they exit with once the show (or --help) is done.
#pragma once

namespace flagshow {

// `status`, or 1 when what was written to stdout or stderr did not get there (for stdout, one
// line on stderr says so). The streams are flushed and stay open: their descriptors may since
// belong to the display's connection.
int exit_status(int status);

}  // namespace flagshow
