#pragma once

namespace corvane {

// The list separator of the user's regional settings: a semicolon where the
// decimal separator is a comma (so that numbers stay whole), else a comma.
char RegionalListSeparator();

}
